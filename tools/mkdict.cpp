// SPDX-License-Identifier: Zlib
// mkdict: builds a zamoku dictionary from the IPADIC lexicon.
//
// Reads the EUC-JP CSV files of IPADIC, turns every entry into
// "reading /candidate/.../" lines (reading in hiragana), adds okurigana
// entries such as "かk /書/" and "たべr /食べ/" for verbs and adjectives,
// and writes the result in UTF-8, EUC-JP or Shift_JIS.  Each reading's
// candidates come in the order of how often the words are used, from a
// word counts file (tools/countwords), with the lexicon's cost for words
// the counted text never uses; without counts, by cost alone.  The output
// depends only on the input data, never on input order or the clock, so
// the same lexicon and counts always give the same bytes.
//
//   zamoku-mkdict [--encoding utf8|eucjp|sjis] [--limit N] [--counts FILE]
//                 -o OUT.dict [--ipadic DIR] [CSVFILE...]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "everyday.h"
#include "kana_utf8.h"
#include "mkdict_input.h"
#include "tool_io.h"

namespace {

using mkdict_input::BASE_FORM;
using mkdict_input::CONJ_TYPE;
using mkdict_input::Converter;
using mkdict_input::for_each_line;
using mkdict_input::LexiconLine;
using mkdict_input::LexiconReader;
using mkdict_input::parse_int;
using mkdict_input::POS1;
using mkdict_input::POS2;
using mkdict_input::READING;
using mkdict_input::SURFACE;
using mkdict_input::WordCounts;
using tool_io::errno_text;
using tool_io::Fatal;
using tool_io::read_file;
using tool_io::write_atomically;

// ---------------------------------------------------------------------------
// Kana

using kana::U32;
using kana::is_hiragana;
using kana::is_hiragana_reading;
using kana::is_kana;
using kana::okuri_letter;
using kana::to_hiragana;
using kana::utf8_decode;
using kana::utf8_encode;


// ---------------------------------------------------------------------------
// What may be written.  The loader splits a line at the first space and the
// candidates at "/", and takes ";" as the start of a comment or annotation.

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_writable_reading(std::string_view r)
{
    return !r.empty() && r[0] != ';' && r.find_first_of("/ \n\r\t") == std::string_view::npos;
}

bool is_writable_candidate(const U32 &s)
{
    if (s.empty()) return false;
    return std::none_of(s.begin(), s.end(),
                        [](char32_t c) { return c == '/' || c == ';' || c == ' ' || is_control(c); });
}

// ---------------------------------------------------------------------------
// Lexicon

struct Entry {
    std::string reading;  // UTF-8
    std::string candidate;
    int cost;
    // The word as the text writes it, "surface<TAB>reading<TAB>part of
    // speech": the candidate itself, or for an okurigana entry the inflected
    // form it came from; empty when the entry takes no counts.
    std::string form;
    long count = 0;  // uses of the candidate in the counted text
    // What every lexicon line behind the candidate says of it: a name, a
    // prefix or suffix, a conjugated form of a verb or adjective.
    bool proper = false;
    bool affix = false;
    bool inflected = false;
    everyday::Signal signal;  // the everyday signals of (reading, candidate)
};

struct Stats {
    long lines = 0;
    long malformed = 0;        // wrong field count, bad cost, undecodable
    long bad_reading = 0;      // not hiragana after conversion
    long bad_candidate = 0;    // empty or holding a separator/control
    long same_as_reading = 0;  // kana surface equal to its reading
    long okuri_skipped = 0;    // conjugated form with no usable stem or ending
    long unencodable = 0;      // (reading, candidate) pairs the target lacks
    long empty_readings = 0;   // readings left with no candidate

    long skipped() const
    {
        return malformed + bad_reading + bad_candidate + same_as_reading + okuri_skipped + unencodable;
    }
};

// An inflected form is split in two ways, since people type both: after the
// last kanji (教える as おしe /教/, the okurigana as written) and after the
// part all forms of the word share (食べる as たべr /食べ/).  For 書く or 高い
// the two agree.  The shared part is the longest common prefix of the
// dictionary form and every surface of the word, collected in a group.
struct OkuriGroup {
    U32 base;
    U32 stem;
};

struct OkuriForm {
    size_t group;
    U32 surface;
    U32 reading;  // hiragana
    int cost;
    std::string pos;  // 動詞 or 形容詞
};

class Lexicon {
public:
    explicit Lexicon(Stats &stats) : stats_(stats) {}

    void add_file(const std::string &path);
    // Turns the collected conjugated forms into okuri entries.
    void finish_okuri();
    std::vector<Entry> take_entries() { return std::move(entries_); }

private:
    void add_line(std::string_view line);
    void add_form(std::string_view group_key, std::string_view pos, const U32 &base, const U32 &surface,
                  const U32 &reading, int cost);
    void add_okuri_entries(const OkuriForm &form, size_t word_stem);
    bool add_okuri_split(const OkuriForm &form, size_t stem_len);

    Stats &stats_;
    LexiconReader reader_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> group_index_;
    std::vector<OkuriGroup> groups_;
    std::vector<OkuriForm> forms_;
};

void Lexicon::add_file(const std::string &path)
{
    for_each_line(read_file(path), [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) add_line(line);
    });
}

void Lexicon::add_line(std::string_view raw)
{
    stats_.lines++;
    std::optional<LexiconLine> line = reader_.read(raw);
    if (!line) {
        stats_.malformed++;
        return;
    }
    const std::vector<std::string_view> &f = line->fields;
    int cost = line->cost;
    U32 reading = to_hiragana(utf8_decode(f[READING]));
    if (!is_hiragana_reading(reading)) {
        stats_.bad_reading++;
        return;
    }
    U32 surface = utf8_decode(f[SURFACE]);
    if (!is_writable_candidate(surface)) {
        stats_.bad_candidate++;
        return;
    }
    bool inflects = f[POS1] == "動詞" || f[POS1] == "形容詞";
    if (inflects && !std::all_of(surface.begin(), surface.end(), is_kana)) {
        std::string key = std::string(f[POS1]) + ',' + std::string(f[CONJ_TYPE]) + ',' + std::string(f[BASE_FORM]);
        add_form(key, f[POS1], utf8_decode(f[BASE_FORM]), surface, reading, cost);
    }
    if (surface == reading) {
        stats_.same_as_reading++;
        return;
    }
    // An inflected word is typed with its okurigana, and its uses count for
    // that entry; counted here too, forms such as 取り or 言え would push
    // the nouns read alike (鳥, 家) aside.
    std::string reading_utf8 = utf8_encode(reading);
    std::string form = inflects ? "" : std::string(f[SURFACE]) + '\t' + reading_utf8 + '\t' + std::string(f[POS1]);
    bool proper = f[POS2] == "固有名詞", affix = f[POS1] == "接頭詞" || f[POS2] == "接尾";
    entries_.push_back({reading_utf8, std::string(f[SURFACE]), cost, std::move(form), 0, proper, affix, inflects, {}});
}

size_t common_prefix(const U32 &a, const U32 &b)
{
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

void Lexicon::add_form(std::string_view group_key, std::string_view pos, const U32 &base, const U32 &surface,
                       const U32 &reading, int cost)
{
    auto [it, fresh] = group_index_.try_emplace(std::string(group_key), groups_.size());
    if (fresh) groups_.push_back({base, base});
    OkuriGroup &g = groups_[it->second];
    g.stem.resize(common_prefix(g.stem, surface));
    forms_.push_back({it->second, surface, reading, cost, std::string(pos)});
}

void Lexicon::finish_okuri()
{
    for (const OkuriForm &form : forms_) {
        const OkuriGroup &g = groups_[form.group];
        // The dictionary form always keeps at least its last kana as ending,
        // even when it is the only form listed.
        add_okuri_entries(form, std::min(g.stem.size(), g.base.empty() ? 0 : g.base.size() - 1));
    }
    forms_.clear();
    groups_.clear();
    group_index_.clear();
}

// The length of the hiragana tail that surface and reading have in common.
size_t common_kana_suffix(const U32 &surface, const U32 &reading)
{
    size_t n = 0;
    while (n < surface.size() && n < reading.size() && is_hiragana(surface[surface.size() - 1 - n]) &&
           surface[surface.size() - 1 - n] == reading[reading.size() - 1 - n])
        n++;
    return n;
}

void Lexicon::add_okuri_entries(const OkuriForm &form, size_t word_stem)
{
    size_t kanji_stem = form.surface.size() - common_kana_suffix(form.surface, form.reading);
    bool kanji_split = kanji_stem < form.surface.size() && kanji_stem > 0 && !is_kana(form.surface[kanji_stem - 1]);
    bool word_split = word_stem < form.surface.size() && word_stem != kanji_stem;
    bool added = false;
    if (kanji_split) added = add_okuri_split(form, kanji_stem);
    if (word_split) added = add_okuri_split(form, word_stem) || added;
    // A bare stem (来 read き, 高 as in 高がる) has nothing to split.
    if (!added && (kanji_split || word_split)) stats_.okuri_skipped++;
}

// Adds "<reading stem><letter> /<surface stem>/" for the split of form after
// stem_len characters, or returns false when the split makes no entry.
bool Lexicon::add_okuri_split(const OkuriForm &form, size_t stem_len)
{
    U32 stem = form.surface.substr(0, stem_len);
    U32 ending = form.surface.substr(stem_len);
    bool ok = !stem.empty() && !std::all_of(stem.begin(), stem.end(), is_kana) &&
              std::all_of(ending.begin(), ending.end(), is_hiragana) && form.reading.size() > ending.size() &&
              form.reading.ends_with(ending);
    char letter = ok ? okuri_letter(ending[0]) : 0;
    if (letter == 0) return false;
    std::string reading = utf8_encode(form.reading.substr(0, form.reading.size() - ending.size()));
    reading.push_back(letter);
    entries_.push_back(
        {std::move(reading), utf8_encode(stem), form.cost,
         utf8_encode(form.surface) + '\t' + utf8_encode(form.reading) + '\t' + form.pos, 0, false, false, false, {}});
    return true;
}

// ---------------------------------------------------------------------------
// Word counts

using CountMap = std::unordered_map<std::string, long>;

// A prefix or suffix is typed as part of the longer word it makes, which
// the dictionary holds, so its uses as an affix count for its reading alone
// at affix_percent of their number.
void assign_counts(std::vector<Entry> &entries, const CountMap &counts, int affix_percent)
{
    for (Entry &e : entries) {
        auto it = counts.find(e.form);
        e.count = it == counts.end() ? 0 : it->second;
        if (e.affix) e.count = e.count * affix_percent / 100;
    }
}

void assign_signals(std::vector<Entry> &entries, const everyday::Signals &signals)
{
    for (Entry &e : entries)
        if (const everyday::Signal *s = signals.get(e.reading + '\t' + e.candidate)) e.signal = *s;
}

// Keeps one entry per (reading, candidate), with its lowest cost and the
// uses of every distinct form behind it: 書か, 書き, 書く... all count for
// "かk /書/", a word listed twice in the lexicon counts once.
void merge_duplicates(std::vector<Entry> &entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (int c = a.reading.compare(b.reading)) return c < 0;
        if (int c = a.candidate.compare(b.candidate)) return c < 0;
        if (int c = a.form.compare(b.form)) return c < 0;
        return a.cost < b.cost;
    });
    std::vector<Entry> merged;
    for (Entry &e : entries) {
        bool same_word = !merged.empty() && merged.back().reading == e.reading && merged.back().candidate == e.candidate;
        if (!same_word) {
            merged.push_back(std::move(e));
            continue;
        }
        Entry &m = merged.back();
        m.cost = std::min(m.cost, e.cost);
        m.proper = m.proper && e.proper;  // a name only if every line is one
        m.affix = m.affix && e.affix;
        m.inflected = m.inflected && e.inflected;
        if (e.form != m.form) {  // forms come sorted, so a new one is a new word form
            m.count += e.count;
            m.form = std::move(e.form);
        }
    }
    entries = std::move(merged);
}

// ---------------------------------------------------------------------------
// Output encoding

enum class Encoding { UTF8, EUCJP, SJIS };

// Encodes items for the chosen output.  EUC-JP and Shift_JIS keep only
// ASCII and JIS X 0208: the loader's Shift_JIS reader has no half-width
// katakana, and JIS X 0212 has no Shift_JIS form at all.
class Encoder {
public:
    explicit Encoder(Encoding enc) : enc_(enc)
    {
        if (enc_ == Encoding::UTF8) return;
        to_eucjp_.emplace("EUC-JP", "UTF-8");
        if (enc_ == Encoding::SJIS) {
            to_sjis_.emplace("SJIS", "UTF-8");
            from_sjis_.emplace("UTF-8", "SJIS");
        } else {
            from_eucjp_.emplace("UTF-8", "EUC-JP");
        }
    }

    std::optional<std::string> encode(const std::string &utf8)
    {
        if (enc_ == Encoding::UTF8) return utf8;
        std::string eucjp;
        if (!to_eucjp_->convert(utf8, eucjp) || !is_jisx0208(eucjp)) return std::nullopt;
        std::string out;
        if (enc_ == Encoding::SJIS && !to_sjis_->convert(utf8, out)) return std::nullopt;
        if (enc_ == Encoding::EUCJP) out = std::move(eucjp);
        // iconv folds a few characters (¥ to 0x5C and the like); only keep
        // what reads back as itself.
        std::string back;
        Converter &decoder = enc_ == Encoding::SJIS ? *from_sjis_ : *from_eucjp_;
        if (!decoder.convert(out, back) || back != utf8) return std::nullopt;
        return out;
    }

private:
    // ASCII bytes and pairs of 0xA1-0xFE; 0x8E (half-width kana) and 0x8F
    // (JIS X 0212) leads are what is refused.
    static bool is_jisx0208(std::string_view eucjp)
    {
        for (size_t i = 0; i < eucjp.size(); i++) {
            unsigned char b = static_cast<unsigned char>(eucjp[i]);
            if (b < 0x80) continue;
            if (b < 0xA1 || b == 0xFF || i + 1 >= eucjp.size()) return false;
            unsigned char t = static_cast<unsigned char>(eucjp[++i]);
            if (t < 0xA1 || t == 0xFF) return false;
        }
        return true;
    }

    Encoding enc_;
    std::optional<Converter> to_eucjp_, from_eucjp_, to_sjis_, from_sjis_;
};

// ---------------------------------------------------------------------------
// Lines

struct Line {
    std::string reading;  // in the output encoding
    bool okuri;
    int best;  // the lowest cost of its candidates
    std::vector<std::string> candidates;  // in the output encoding, in order
};

bool is_okuri_reading(std::string_view utf8) { return !utf8.empty() && utf8.back() >= 'a' && utf8.back() <= 'z'; }

// ---------------------------------------------------------------------------
// Candidate order

// The counted text is technical documentation, so its counts decide only
// between words it uses often; elsewhere the signals of everyday use do.
// Each candidate's count gets a share of prior_uses pretend uses, shared out
// by an everyday cost (a candidate cost_scale cheaper gets e times the
// share): a word the documentation uses a few times stays behind a common
// word it never uses, and words it uses often come first.
//
// The everyday cost of a word is, in this order of trust: its cost in the
// lexicon trained on balanced contemporary text, or else its IPADIC cost
// moved by ipadic_offset onto that scale; less common_bonus when it is
// marked as a common word, less up to rank_bonus for a single kanji by its
// newspaper frequency rank (the first gets all of it, the last none); more
// for a spelling people would not mean when they type the reading: a name,
// a conjugated verb form standing alone, or the katakana spelling of the
// reading itself (someone who wants katakana types it as katakana).
// A prefix or suffix is costed as the affix it is, not as a noun.
// Readings with okurigana keep the IPADIC cost alone, which orders them well.
// The constants were chosen on the counted text alone, never on text kept
// for judging the order: they give the best sum of two held-out shares
// (--held-out, seeds 1 to 4), one where half the words go uncounted, as in
// everyday text, and one where half of each word's uses do, as in another
// text of the same kind (--held-out-uses).  More pretend uses win the first
// and lose the second.
struct Model {
    double prior_uses = 20;
    double cost_scale = 500;
    int ipadic_offset = 2000;
    int common_bonus = 5000;
    int rank_bonus = 1500;
    int proper_cost = 3000;
    int inflected_cost = 6000;
    int katakana_cost = 10000;
    int affix_count_percent = 10;
    // Readings with okurigana: IPADIC's costs, with fewer pretend uses.
    double okuri_prior_uses = 3;
    double okuri_cost_scale = 1000;
};

// The model's constants by name, for --model NAME=VALUE while tuning.
void set_model_constant(Model &m, std::string_view assignment)
{
    size_t eq = assignment.find('=');
    std::string name(assignment.substr(0, eq));
    std::optional<int> v = eq == std::string_view::npos ? std::nullopt : parse_int(assignment.substr(eq + 1));
    if (!v) throw Fatal("--model needs NAME=INTEGER, not " + std::string(assignment));
    if (name == "prior_uses") m.prior_uses = *v;
    else if (name == "cost_scale") m.cost_scale = *v;
    else if (name == "ipadic_offset") m.ipadic_offset = *v;
    else if (name == "common_bonus") m.common_bonus = *v;
    else if (name == "rank_bonus") m.rank_bonus = *v;
    else if (name == "proper_cost") m.proper_cost = *v;
    else if (name == "inflected_cost") m.inflected_cost = *v;
    else if (name == "katakana_cost") m.katakana_cost = *v;
    else if (name == "affix_count_percent") m.affix_count_percent = *v;
    else if (name == "okuri_prior_uses") m.okuri_prior_uses = *v;
    else if (name == "okuri_cost_scale") m.okuri_cost_scale = *v;
    else throw Fatal("--model: no constant " + name);
}

std::string katakana_spelling(std::string_view reading_utf8)
{
    U32 r = utf8_decode(reading_utf8);
    for (char32_t &c : r)
        if (c >= 0x3041 && c <= 0x3096) c += 0x60;
    return utf8_encode(r);
}

double everyday_cost(const Entry &e, const std::string &katakana, bool okuri, const Model &m)
{
    double cost = e.cost;
    if (!okuri) {
        int balanced = e.affix ? e.signal.affix_cost : e.signal.cost;
        cost = balanced != everyday::kNoCost ? balanced : e.cost + m.ipadic_offset;
        if (e.signal.common) cost -= m.common_bonus;
        if (e.signal.rank)
            cost -= m.rank_bonus * (1.0 - std::log(e.signal.rank) / std::log(everyday::kLowestRank));
        if (e.proper) cost += m.proper_cost;
        if (e.inflected) cost += m.inflected_cost;
    }
    if (e.candidate == katakana) cost += m.katakana_cost;
    return cost;
}

size_t kana_in(const std::string &utf8)
{
    U32 s = utf8_decode(utf8);
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), is_kana));
}

// Orders the entries of one reading, first candidate first: by count with
// the pretend uses added, then by everyday cost, then the spelling with
// fewer kana (the all-kanji one first), then as they came (UTF-8 order).
void rank_candidates(std::vector<const Entry *> &group, bool okuri, const Model &m)
{
    std::string katakana = katakana_spelling(group.front()->reading);
    std::vector<double> cost(group.size());
    for (size_t k = 0; k < group.size(); k++) cost[k] = everyday_cost(*group[k], katakana, okuri, m);
    double cheapest = *std::min_element(cost.begin(), cost.end());
    double scale = okuri ? m.okuri_cost_scale : m.cost_scale, prior = okuri ? m.okuri_prior_uses : m.prior_uses;
    std::vector<double> weight(group.size());
    double total = 0;
    for (size_t k = 0; k < group.size(); k++) total += weight[k] = std::exp((cheapest - cost[k]) / scale);
    std::vector<std::pair<double, size_t>> score(group.size());
    for (size_t k = 0; k < group.size(); k++)
        score[k] = {static_cast<double>(group[k]->count) + prior * weight[k] / total, k};
    std::vector<size_t> kana(group.size());
    for (size_t k = 0; k < group.size(); k++) kana[k] = kana_in(group[k]->candidate);
    std::stable_sort(score.begin(), score.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first) return a.first > b.first;
        if (cost[a.second] != cost[b.second]) return cost[a.second] < cost[b.second];
        return kana[a.second] < kana[b.second];
    });
    std::vector<const Entry *> ranked;
    for (auto &[s, k] : score) ranked.push_back(group[k]);
    group = std::move(ranked);
}

// Groups the merged entries (sorted by reading) into lines in the output
// encoding, dropping what it cannot hold.  The order is settled before
// encoding, so every encoding lists a reading's candidates alike.
std::vector<Line> build_lines(const std::vector<Entry> &entries, Encoding enc, const Model &model, Stats &stats)
{
    Encoder encoder(enc);
    std::vector<Line> lines;
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        while (end < entries.size() && entries[end].reading == entries[i].reading) end++;
        std::optional<std::string> reading = encoder.encode(entries[i].reading);
        Line line{reading.value_or(""), is_okuri_reading(entries[i].reading), 0, {}};
        if (reading && is_writable_reading(*reading)) {
            std::vector<const Entry *> group;
            for (size_t k = i; k < end; k++) group.push_back(&entries[k]);
            rank_candidates(group, line.okuri, model);
            bool first = true;
            for (const Entry *e : group) {
                std::optional<std::string> cand = encoder.encode(e->candidate);
                if (!cand) {
                    stats.unencodable++;
                    continue;
                }
                line.best = first ? e->cost : std::min(line.best, e->cost);
                first = false;
                line.candidates.push_back(std::move(*cand));
            }
        } else {
            stats.unencodable += static_cast<long>(end - i);
        }
        if (line.candidates.empty())
            stats.empty_readings++;
        else
            lines.push_back(std::move(line));
        i = end;
    }
    std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.reading < b.reading; });
    return lines;
}

// Keeps the n readings with the lowest best cost, still in reading order.
void apply_limit(std::vector<Line> &lines, size_t n)
{
    if (lines.size() <= n) return;
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Lines are already in reading order, so the index breaks cost ties.
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(), [&](size_t a, size_t b) {
        return lines[a].best != lines[b].best ? lines[a].best < lines[b].best : a < b;
    });
    order.resize(n);
    std::sort(order.begin(), order.end());
    std::vector<Line> kept;
    kept.reserve(n);
    for (size_t i : order) kept.push_back(std::move(lines[i]));
    lines = std::move(kept);
}

std::string render(const std::vector<Line> &lines)
{
    std::string out = "; zamoku dictionary generated from IPADIC by mkdict\n";
    for (const Line &line : lines) {
        out += line.reading;
        out += " /";
        for (const std::string &c : line.candidates) {
            out += c;
            out += '/';
        }
        out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------
// Everyday signals and tuning

struct Options;
void write_signals(const std::vector<Entry> &entries, const Options &opt);
void report_held_out(std::vector<Entry> entries, const CountMap &counts, unsigned seed, bool split_uses,
                     const Model &model);

// ---------------------------------------------------------------------------
// Command line

struct Options {
    Encoding encoding = Encoding::UTF8;
    size_t limit = 0;  // 0: everything
    std::string output;
    std::string counts;  // word counts file; none: order by cost
    std::string signals;  // everyday signals file; none: IPADIC's cost alone
    Model model;
    std::vector<std::string> inputs;
    // Making the signals file instead of a dictionary: its sources.
    std::string write_signals, edict, kanjidic, unidic;
    // Tuning: rank by the counts of a random half of the words and report
    // how often the first candidate is a word of the other half.
    std::optional<unsigned> held_out_seed;
    bool held_out_uses = false;  // split each word's uses instead of the words
};

constexpr const char *usage =
    "usage: zamoku-mkdict [--encoding utf8|eucjp|sjis] [--limit N] [--counts FILE] [--signals FILE] -o OUT.dict "
    "[--ipadic DIR] [CSVFILE...]\n"
    "       zamoku-mkdict --write-signals OUT --edict FILE --kanjidic FILE --unidic FILE [--ipadic DIR] [CSVFILE...]\n"
    "       zamoku-mkdict --held-out SEED --counts FILE [--signals FILE] [--model NAME=VALUE]... [--ipadic DIR]";

constexpr const char *help_text =
    "Builds a zamoku dictionary from the EUC-JP CSV files of the IPADIC lexicon.\n"
    "\n"
    "  --encoding ENC  encoding of the output: utf8 (default), eucjp or sjis\n"
    "  --limit N       keep only the N readings with the lowest-cost candidates\n"
    "  --counts FILE   order each reading's candidates by the word counts of FILE\n"
    "                  (made by tools/countwords); without it, by the lexicon's cost\n"
    "  --signals FILE  where the counts are silent, order by the everyday signals of\n"
    "                  FILE (made by --write-signals) before the lexicon's cost\n"
    "  --write-signals OUT  extract the everyday signals of the lexicon's words from\n"
    "                  --edict, --kanjidic (EUC-JP) and --unidic (UniDic's lex.csv)\n"
    "  --held-out SEED rank by the counts of a random half of the words, report the\n"
    "                  share of the other half's nouns offered first; write nothing\n"
    "  --held-out-uses split each word's uses in two instead, as another text of the\n"
    "                  same kind would use the same words\n"
    "  --model NAME=VALUE  set a constant of the ranking model (tuning)\n"
    "  -o OUT.dict     the dictionary to write (replaced only when complete)\n"
    "  --ipadic DIR    read every .csv file of DIR (Debian's mecab-ipadic:\n"
    "                  /usr/share/mecab/dic/ipadic)\n"
    "  CSVFILE...      further lexicon files\n"
    "  -h, --help      show this help\n";

// DIR/*.csv in name order, so the run does not depend on directory order.
std::vector<std::string> csv_files_in(const std::string &dir)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".csv" && it->is_regular_file(ec)) files.push_back(it->path().string());
    if (ec) throw Fatal("cannot read " + dir + ": " + ec.message());
    if (files.empty()) throw Fatal("no .csv files in " + dir);
    std::sort(files.begin(), files.end());
    return files;
}

Options parse_args(int argc, char **argv)
{
    Options opt;
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc) throw Fatal(std::string(argv[i]) + " needs a value; " + usage);
        return argv[++i];
    };
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--encoding") {
            std::string e = value(i);
            if (e == "utf8")
                opt.encoding = Encoding::UTF8;
            else if (e == "eucjp")
                opt.encoding = Encoding::EUCJP;
            else if (e == "sjis")
                opt.encoding = Encoding::SJIS;
            else
                throw Fatal("unknown encoding " + e + " (utf8, eucjp or sjis)");
        } else if (arg == "--limit") {
            std::string n = value(i);
            std::optional<int> v = parse_int(n);
            if (!v || *v <= 0) throw Fatal("--limit needs a positive number, not " + n);
            opt.limit = static_cast<size_t>(*v);
        } else if (arg == "-o") {
            opt.output = value(i);
        } else if (arg == "--counts") {
            opt.counts = value(i);
        } else if (arg == "--signals") {
            opt.signals = value(i);
        } else if (arg == "--write-signals") {
            opt.write_signals = value(i);
        } else if (arg == "--edict") {
            opt.edict = value(i);
        } else if (arg == "--kanjidic") {
            opt.kanjidic = value(i);
        } else if (arg == "--unidic") {
            opt.unidic = value(i);
        } else if (arg == "--model") {
            set_model_constant(opt.model, value(i));
        } else if (arg == "--held-out-uses") {
            opt.held_out_uses = true;
        } else if (arg == "--held-out") {
            std::string n = value(i);
            std::optional<int> v = parse_int(n);
            if (!v || *v < 0) throw Fatal("--held-out needs a seed, a number from 0, not " + n);
            opt.held_out_seed = static_cast<unsigned>(*v);
        } else if (arg == "--ipadic") {
            for (std::string &f : csv_files_in(value(i))) opt.inputs.push_back(std::move(f));
        } else if (arg == "-h" || arg == "--help") {
            std::printf("%s\n\n%s", usage, help_text);
            std::exit(0);
        } else if (arg.starts_with("-")) {
            throw Fatal("unknown option " + std::string(arg) + "; " + usage);
        } else {
            opt.inputs.emplace_back(arg);
        }
    }
    if (opt.inputs.empty()) throw Fatal(usage);
    if (!opt.write_signals.empty() && (opt.edict.empty() || opt.kanjidic.empty() || opt.unidic.empty()))
        throw Fatal("--write-signals needs --edict, --kanjidic and --unidic");
    if (opt.held_out_seed && opt.counts.empty()) throw Fatal("--held-out needs --counts");
    if (opt.output.empty() && opt.write_signals.empty() && !opt.held_out_seed) throw Fatal(usage);
    return opt;
}

int run(int argc, char **argv)
{
    Options opt = parse_args(argc, argv);
    Stats stats;
    Lexicon lexicon(stats);
    for (const std::string &path : opt.inputs) lexicon.add_file(path);
    lexicon.finish_okuri();
    std::vector<Entry> entries = lexicon.take_entries();
    WordCounts counts;
    if (!opt.counts.empty()) counts.add_file(opt.counts);
    if (!opt.write_signals.empty()) {
        merge_duplicates(entries);
        write_signals(entries, opt);
        return 0;
    }
    everyday::Signals signals;
    if (!opt.signals.empty()) signals.add_text(read_file(opt.signals), opt.signals);
    assign_signals(entries, signals);
    if (opt.held_out_seed) {
        report_held_out(entries, counts.all(), *opt.held_out_seed, opt.held_out_uses, opt.model);
        return 0;
    }
    assign_counts(entries, counts.all(), opt.model.affix_count_percent);
    merge_duplicates(entries);

    std::vector<Line> lines = build_lines(entries, opt.encoding, opt.model, stats);
    if (opt.limit != 0) apply_limit(lines, opt.limit);
    write_atomically(opt.output, render(lines));

    size_t candidates = 0, okuri = 0;
    for (const Line &line : lines) {
        candidates += line.candidates.size();
        okuri += line.okuri;
    }
    std::fprintf(stderr,
                 "mkdict: %s: %zu readings (%zu okuri), %zu candidates from %ld lines; skipped %ld "
                 "(malformed %ld, reading %ld, candidate %ld, same as reading %ld, okuri %ld, unencodable %ld); "
                 "%ld readings left empty\n",
                 opt.output.c_str(), lines.size(), okuri, candidates, stats.lines, stats.skipped(), stats.malformed,
                 stats.bad_reading, stats.bad_candidate, stats.same_as_reading, stats.okuri_skipped,
                 stats.unencodable, stats.empty_readings);
    return 0;
}

// The words whose order the signals can change: the candidates of readings
// without okurigana that have more than one.
everyday::Wanted ranked_words(const std::vector<Entry> &entries)
{
    everyday::Wanted wanted;
    for (size_t i = 0; i < entries.size();) {
        size_t end = i;
        while (end < entries.size() && entries[end].reading == entries[i].reading) end++;
        if (end - i > 1 && !is_okuri_reading(entries[i].reading))
            for (size_t k = i; k < end; k++) wanted.insert(entries[k].reading + '\t' + entries[k].candidate);
        i = end;
    }
    return wanted;
}

void write_signals(const std::vector<Entry> &entries, const Options &opt)
{
    everyday::Wanted wanted = ranked_words(entries);
    everyday::Signals signals;
    everyday::read_edict(read_file(opt.edict), wanted, signals);
    everyday::read_kanjidic(read_file(opt.kanjidic), wanted, signals);
    for_each_line(read_file(opt.unidic), [&](std::string_view line) { everyday::read_unidic_line(line, wanted, signals); });
    write_atomically(opt.write_signals,
                     "# zamoku everyday signals: reading, spelling, common-word mark, kanji frequency rank,\n"
                     "# balanced cost, balanced cost as an affix; made by zamoku-mkdict --write-signals\n" +
                         signals.text());
    std::fprintf(stderr, "mkdict: %s: signals for %zu of %zu words\n", opt.write_signals.c_str(), signals.size(),
                 wanted.size());
}

bool has_kanji(const std::string &utf8)
{
    U32 s = utf8_decode(utf8);
    return std::any_of(s.begin(), s.end(), [](char32_t c) {
        return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || c == 0x3005;
    });
}

// Splits the counted words at random in two halves, ranks by the counts of
// the first and reports, over the second half's kanji nouns whose reading
// offers more than one candidate, how often the word used comes first: for
// them the counts are silent, as for every word the counted text never
// uses, and the model alone orders them.  Over the uses of both halves, the
// share tells whether the model's guesses push counted words aside.
void report_held_out(std::vector<Entry> entries, const CountMap &counts, unsigned seed, bool split_uses,
                     const Model &model)
{
    std::vector<std::pair<std::string, long>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end());
    std::mt19937_64 random(seed);
    CountMap train, held;
    for (auto &[form, n] : sorted) {
        if (!split_uses) {
            (random() & 1 ? train : held)[form] = n;
            continue;
        }
        long half = std::binomial_distribution<long>(n, 0.5)(random);
        if (half) train[form] = half;
        if (n - half) held[form] = n - half;
    }
    assign_counts(entries, train, model.affix_count_percent);
    merge_duplicates(entries);
    Stats stats;
    std::vector<Line> lines = build_lines(entries, Encoding::UTF8, model, stats);
    // Nor are the uses of a word that is only an affix judged here.
    everyday::Wanted affixes;
    for (const Entry &e : entries)
        if (e.affix) affixes.insert(e.reading + '\t' + e.candidate);
    std::unordered_map<std::string, const Line *> by_reading;
    for (const Line &l : lines)
        if (!l.okuri && l.candidates.size() > 1) by_reading[l.reading] = &l;
    long uses = 0, first = 0, words = 0, words_first = 0, all = 0, all_first = 0;
    for (auto &[form, n] : sorted) {
        bool held_out = held.count(form);
        std::vector<std::string_view> f = mkdict_input::split_fields(form, '\t');
        if (f.size() != 3 || f[2] != "名詞" || !has_kanji(std::string(f[0]))) continue;
        auto it = by_reading.find(std::string(f[1]));
        if (it == by_reading.end()) continue;
        const std::vector<std::string> &c = it->second->candidates;
        if (std::find(c.begin(), c.end(), f[0]) == c.end()) continue;
        if (affixes.count(std::string(f[1]) + '\t' + std::string(f[0]))) continue;
        bool hit = c.front() == f[0];
        all += n;
        all_first += hit ? n : 0;
        if (!held_out) continue;
        uses += n;
        first += hit ? n : 0;
        words++;
        words_first += hit;
    }
    auto share = [](long part, long whole) { return whole ? 100.0 * part / whole : 0.0; };
    std::printf("held-out nouns: %.2f%% of %ld uses, %.2f%% of %ld words offered first; "
                "with the counted half: %.2f%% of %ld uses\n",
                share(first, uses), uses, share(words_first, words), words, share(all_first, all), all);
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mkdict: %s\n", e.what());
    }
    return 1;
}
