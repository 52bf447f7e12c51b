// SPDX-License-Identifier: Zlib
// The everyday signals file and the readers of the sources it is made from.
#include "everyday.h"

#include <algorithm>
#include <vector>

#include "kana_utf8.h"
#include "mkdict_input.h"
#include "tool_io.h"

namespace everyday {

namespace {

using mkdict_input::for_each_line;
using mkdict_input::parse_int;
using mkdict_input::split_fields;

// Readers pass readings through here so that they match the hiragana side of the wanted keys: アイ
// becomes あい, while ー and anything that is not katakana come out unchanged.
std::string hiragana(std::string_view utf8) { return kana::utf8_encode(kana::to_hiragana(kana::utf8_decode(utf8))); }

bool is_hiragana_word(std::string_view utf8)
{
    kana::U32 s = kana::utf8_decode(utf8);
    return kana::is_hiragana_reading(s);
}

// Two outcomes stay distinct: "-" is a valid field that yields kNoCost, while nullopt means
// malformed. The number equal to kNoCost is refused too, since it would read as an absent value.
std::optional<int> parse_field(std::string_view s)
{
    if (s == "-") return kNoCost;
    std::optional<int> v = parse_int(s);
    if (!v || *v == kNoCost) return std::nullopt;
    return v;
}

// kNoCost is INT_MIN, so a plain minimum would never let a real cost in; the first one has to
// replace it outright.
void keep_lowest(int &slot, int cost)
{
    if (slot == kNoCost || cost < slot) slot = cost;
}

// A failed conversion gives an empty string, in which read_edict finds no space and so skips the
// line.
std::string to_utf8(mkdict_input::Converter &from_eucjp, std::string_view eucjp)
{
    std::string out;
    return from_eucjp.convert(eucjp, out) ? out : std::string();
}

}  // namespace

void Signals::add_text(std::string_view data, const std::string &name)
{
    long number = 0;
    for_each_line(data, [&](std::string_view line) {
        // Counted before comments and blanks are skipped, so that the error names the right line.
        number++;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') return;
        std::vector<std::string_view> f = split_fields(line, '\t');
        std::optional<int> rank, cost, affix;
        // The && chain parses a field only once those before it have passed, so the range check
        // can dereference rank. A rank of 0 is refused because Signal keeps 0 for "none".
        bool ok = f.size() == 6 && !f[0].empty() && !f[1].empty() && (f[2] == "P" || f[2] == "-") &&
                  (rank = parse_field(f[3])) && (cost = parse_field(f[4])) && (affix = parse_field(f[5])) &&
                  (*rank == kNoCost || (*rank >= 1 && *rank <= kLowestRank));
        if (!ok) throw tool_io::Fatal(name + ":" + std::to_string(number) + ": not an everyday signals line");
        // A repeated key overwrites all four fields of the earlier line rather than merging with
        // them.
        Signal &s = words_[std::string(f[0]) + '\t' + std::string(f[1])];
        s.common = f[2] == "P";
        s.rank = *rank == kNoCost ? 0 : *rank;
        s.cost = *cost;
        s.affix_cost = *affix;
    });
}

std::string Signals::text() const
{
    // The map's iteration order is unspecified, so pointers to its entries are sorted instead,
    // which avoids copying them.
    std::vector<const std::pair<const std::string, Signal> *> sorted;
    for (const auto &w : words_) sorted.push_back(&w);
    std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->first < b->first; });
    auto field = [](int v) { return v == kNoCost ? std::string("-") : std::to_string(v); };
    std::string out;
    for (auto *w : sorted) {
        const Signal &s = w->second;
        out += w->first + '\t' + (s.common ? "P" : "-") + '\t' + (s.rank ? std::to_string(s.rank) : "-") + '\t' +
               field(s.cost) + '\t' + field(s.affix_cost) + '\n';
    }
    return out;
}

void read_edict(std::string_view eucjp, const Wanted &wanted, Signals &out)
{
    mkdict_input::Converter from_eucjp("UTF-8", "EUC-JP");
    for_each_line(eucjp, [&](std::string_view raw) {
        std::string line = to_utf8(from_eucjp, raw);
        size_t space = line.find(' ');
        if (space == std::string::npos) return;
        // A line without a bracketed part has its spelling as its own reading.
        std::string spelling = line.substr(0, space), reading = spelling;
        if (line.compare(space, 2, " [") == 0) {
            size_t close = line.find(']', space);
            if (close == std::string::npos) return;
            // With a three-byte spelling and a three-byte reading, space is 3 and close is 8, so
            // this takes 3 bytes from offset 5.
            reading = line.substr(space + 2, close - space - 2);
        }
        std::string key = hiragana(reading) + '\t' + spelling;
        // Signals::at creates a missing entry, so wanted is tested first to keep other words out.
        if (line.find("/(P)/") != std::string::npos && wanted.count(key)) out.at(key).common = true;
    });
}

void read_kanjidic(std::string_view eucjp, const Wanted &wanted, Signals &out)
{
    mkdict_input::Converter from_eucjp("UTF-8", "EUC-JP");
    for_each_line(eucjp, [&](std::string_view raw) {
        if (raw.empty() || raw[0] == '#') return;
        std::string line = to_utf8(from_eucjp, raw);
        std::vector<std::string_view> f = split_fields(line, ' ');
        if (f.size() < 2) return;
        // The rank is found in a pass of its own, because every reading handled below needs it.
        int rank = 0;
        for (std::string_view t : f)
            if (t.size() > 1 && t[0] == 'F')
                if (std::optional<int> r = parse_int(t.substr(1)); r && *r > 0 && *r <= kLowestRank) rank = *r;
        if (rank == 0) return;
        for (size_t i = 1; i < f.size(); i++) {
            std::string_view t = f[i];
            if (t == "T1" || t == "T2" || t.starts_with("{")) break;  // names, then the meanings
            if (t.find('.') != std::string_view::npos) continue;       // the kanji with okurigana
            while (!t.empty() && t.front() == '-') t.remove_prefix(1);
            while (!t.empty() && t.back() == '-') t.remove_suffix(1);
            std::string reading = hiragana(t);
            // Codes among the fields are dropped here: Latin letters and digits survive hiragana()
            // unchanged and fail the test.
            if (reading.empty() || !is_hiragana_word(reading)) continue;
            std::string key = reading + '\t' + std::string(f[0]);
            if (wanted.count(key)) {
                int &slot = out.at(key).rank;
                // Several kanji lines or an earlier signals file may have set the slot; 120
                // replaces 500, and 0 gives way to any rank.
                if (slot == 0 || rank < slot) slot = rank;
            }
        }
    });
}

namespace {

// The fields of a CSV line, where a field in double quotes may hold commas.
std::vector<std::string_view> csv_fields(std::string_view line)
{
    std::vector<std::string_view> f;
    size_t at = 0;
    // The test is <= so that a trailing comma still yields its last, empty field: "a," gives "a"
    // and "". The fields are views into line, which must outlive them.
    while (at <= line.size()) {
        size_t end;
        if (at < line.size() && line[at] == '"') {
            size_t close = line.find('"', at + 1);
            // The search for the comma starts at the closing quote, so a,"b,c",d splits into a,
            // b,c and d. An unclosed quote takes the rest of the line.
            end = close == std::string_view::npos ? line.size() : line.find(',', close);
            f.push_back(line.substr(at + 1, (close == std::string_view::npos ? line.size() : close) - at - 1));
        } else {
            end = line.find(',', at);
            f.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        }
        if (end == std::string_view::npos || end >= line.size()) break;
        at = end + 1;
    }
    return f;
}

}  // namespace

void read_unidic_line(std::string_view line, const Wanted &wanted, Signals &out)
{
    std::vector<std::string_view> f = csv_fields(line);
    // The reading is f[24], so a shorter line cannot be used.
    if (f.size() < 25) return;
    std::optional<int> cost = parse_int(f[3]);
    if (!cost || *cost == kNoCost) return;
    std::string key = hiragana(f[24]) + '\t' + std::string(f[0]);
    if (!wanted.count(key)) return;
    bool affix = f[4] == "接頭辞" || f[4] == "接尾辞";
    Signal &s = out.at(key);
    // The conditional yields a reference to one of the two members, so keep_lowest updates the
    // Signal itself. Affix costs stay apart from the costs of whole words.
    keep_lowest(affix ? s.affix_cost : s.cost, *cost);
}

}  // namespace everyday
