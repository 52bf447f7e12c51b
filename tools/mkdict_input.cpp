// SPDX-License-Identifier: Zlib
// The readers of the dictionary builder's inputs.
#include "mkdict_input.h"

#include <charconv>
#include <utility>

namespace mkdict_input {

// The fields are views into the bytes of line and last no longer than they do. Empty fields are
// kept: "a,,b" gives "a", "" and "b", and an empty line gives one empty field.
std::vector<std::string_view> split_fields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    for (;;) {
        size_t at = line.find(separator);
        // With no separator left, at is npos and substr takes the whole rest as the last field.
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) break;
        line.remove_prefix(at + 1);
    }
    return fields;
}

namespace {

template <class T>
std::optional<T> parse_number(std::string_view s)
{
    T v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops without an error at the first character it cannot use, so "12x" yields 12
    // and only the end pointer tells it from "12".
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<int> parse_int(std::string_view s) { return parse_number<int>(s); }
std::optional<long> parse_long(std::string_view s) { return parse_number<long>(s); }

std::optional<LexiconLine> LexiconReader::read(std::string_view eucjp)
{
    if (!from_eucjp_.convert(eucjp, utf8_)) return std::nullopt;
    std::vector<std::string_view> f = split_fields(utf8_, ',');
    std::optional<int> cost;
    // The size is tested first, as f[COST] must not be read on a short line.
    if (f.size() < 12 || f.size() > 13 || !(cost = parse_int(f[COST]))) return std::nullopt;
    return LexiconLine{std::move(f), *cost};
}

std::optional<CountLine> parse_count_line(std::string_view line)
{
    std::vector<std::string_view> f = split_fields(line, '\t');
    // A wrong number of fields also leaves count empty, so the test below stops at !count before
    // it reaches f[0] or f[1].
    std::optional<long> count = f.size() == 4 ? parse_long(f[2]) : std::nullopt;
    std::string_view pos = f.size() == 4 ? f[3].substr(0, f[3].find(',')) : "";
    // countwords writes no CR: one left is a damaged line, and kept it would
    // make the line ending it look like another word.
    bool has_cr = line.find('\r') != std::string_view::npos;
    if (!count || *count < 0 || f[0].empty() || f[1].empty() || pos.empty() || has_cr) return std::nullopt;
    return CountLine{std::move(f), *count, pos};
}

void WordCounts::add_text(std::string_view data, const std::string &name)
{
    long number = 0;
    for_each_line(data, [&](std::string_view line) {
        // Blank and comment lines are numbered too, so that messages give the line's place in the
        // file.
        number++;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a file saved with CR LF
        if (line.empty() || line[0] == '#') return;
        std::optional<CountLine> c = parse_count_line(line);
        auto fail = [&](const char *what) { throw tool_io::Fatal(name + ":" + std::to_string(number) + ": " + what); };
        if (!c) fail("not a word count line");
        if (__builtin_add_overflow(total_, c->count, &total_)) fail("more uses than a count holds");
        // Lines that differ only in subdivision share a key: counts of 3 and 4 make 7.
        counts_[std::string(c->fields[0]) + '\t' + std::string(c->fields[1]) + '\t' + std::string(c->pos)] += c->count;
    });
}

}  // namespace mkdict_input
