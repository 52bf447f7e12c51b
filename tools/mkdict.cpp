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
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
using kana::to_hiragana;
using kana::utf8_decode;
using kana::utf8_encode;

// The consonant letter typed to start the okurigana whose first kana is c, or
// 0 when no single letter starts it (small kana other than っ, ゔ, ー).
char okuri_letter(char32_t c)
{
    struct Row {
        std::u32string_view kana;
        char letter;
    };
    static constexpr Row rows[] = {
        {U"あ", 'a'}, {U"い", 'i'}, {U"う", 'u'}, {U"え", 'e'}, {U"お", 'o'},
        {U"かきくけこ", 'k'}, {U"がぎぐげご", 'g'}, {U"さしすせそ", 's'},
        {U"ざじずぜぞ", 'z'}, {U"たちつてとっ", 't'}, {U"だぢづでど", 'd'},
        {U"なにぬねの", 'n'}, {U"はひふへほ", 'h'}, {U"ばびぶべぼ", 'b'},
        {U"ぱぴぷぺぽ", 'p'}, {U"まみむめも", 'm'}, {U"やゆよ", 'y'},
        {U"らりるれろ", 'r'}, {U"わゐゑを", 'w'}, {U"ん", 'n'},
    };
    for (const Row &row : rows)
        if (row.kana.find(c) != std::u32string_view::npos) return row.letter;
    return 0;
}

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
    entries_.push_back({reading_utf8, std::string(f[SURFACE]), cost, std::move(form)});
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
         utf8_encode(form.surface) + '\t' + utf8_encode(form.reading) + '\t' + form.pos});
    return true;
}

// ---------------------------------------------------------------------------
// Word counts

void assign_counts(std::vector<Entry> &entries, const WordCounts &counts)
{
    for (Entry &e : entries) e.count = counts.get(e.form);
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

// The lexicon's costs barely tell homophones apart, so they only stand in
// for counts the text lacks: each candidate's count gets a share of
// kPriorUses pretend uses, shared out by cost (a candidate kCostScale
// cheaper gets e times the share).  A word the text uses once thus stays
// behind a cheap word it never uses, and words used a few times come
// before every word it does not use.
constexpr double kPriorUses = 3.0;
constexpr double kCostScale = 1000.0;
// IPADIC lists the katakana spelling of many native words (クルマ, ハシ)
// as cheaper than their kanji; someone who wants katakana types it as
// katakana, so without counts that spelling comes after the kanji.
constexpr int kKatakanaSpellingCost = 10000;

std::string katakana_spelling(std::string_view reading_utf8)
{
    U32 r = utf8_decode(reading_utf8);
    for (char32_t &c : r)
        if (c >= 0x3041 && c <= 0x3096) c += 0x60;
    return utf8_encode(r);
}

// Orders the entries of one reading, first candidate first: by count with
// the pretend uses added, then by cost, then as they came (UTF-8 order).
void rank_candidates(std::vector<const Entry *> &group)
{
    std::string katakana = katakana_spelling(group.front()->reading);
    std::vector<int> cost(group.size());
    for (size_t k = 0; k < group.size(); k++)
        cost[k] = group[k]->cost + (group[k]->candidate == katakana ? kKatakanaSpellingCost : 0);
    int cheapest = *std::min_element(cost.begin(), cost.end());
    std::vector<double> weight(group.size());
    double total = 0;
    for (size_t k = 0; k < group.size(); k++) total += weight[k] = std::exp((cheapest - cost[k]) / kCostScale);
    std::vector<std::pair<double, size_t>> score(group.size());
    for (size_t k = 0; k < group.size(); k++)
        score[k] = {static_cast<double>(group[k]->count) + kPriorUses * weight[k] / total, k};
    std::stable_sort(score.begin(), score.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first) return a.first > b.first;
        return cost[a.second] < cost[b.second];
    });
    std::vector<const Entry *> ranked;
    for (auto &[s, k] : score) ranked.push_back(group[k]);
    group = std::move(ranked);
}

// Groups the merged entries (sorted by reading) into lines in the output
// encoding, dropping what it cannot hold.  The order is settled before
// encoding, so every encoding lists a reading's candidates alike.
std::vector<Line> build_lines(const std::vector<Entry> &entries, Encoding enc, Stats &stats)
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
            rank_candidates(group);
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
// Command line

struct Options {
    Encoding encoding = Encoding::UTF8;
    size_t limit = 0;  // 0: everything
    std::string output;
    std::string counts;  // word counts file; none: order by cost
    std::vector<std::string> inputs;
};

constexpr const char *usage =
    "usage: zamoku-mkdict [--encoding utf8|eucjp|sjis] [--limit N] [--counts FILE] -o OUT.dict [--ipadic DIR] "
    "[CSVFILE...]";

constexpr const char *help_text =
    "Builds a zamoku dictionary from the EUC-JP CSV files of the IPADIC lexicon.\n"
    "\n"
    "  --encoding ENC  encoding of the output: utf8 (default), eucjp or sjis\n"
    "  --limit N       keep only the N readings with the lowest-cost candidates\n"
    "  --counts FILE   order each reading's candidates by the word counts of FILE\n"
    "                  (made by tools/countwords); without it, by the lexicon's cost\n"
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
    if (opt.output.empty() || opt.inputs.empty()) throw Fatal(usage);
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
    assign_counts(entries, counts);
    merge_duplicates(entries);

    std::vector<Line> lines = build_lines(entries, opt.encoding, stats);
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
