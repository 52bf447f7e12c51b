// SPDX-License-Identifier: Zlib
// Arbitrary word counts files, as the dictionary builder reads them: a line
// read (less a CR ending it) has four fields that rejoin to it, with the
// count its field says; the file is refused at its first line that is
// neither a count nor a comment, or that brings the uses of all words past
// what a count holds, and read otherwise, with each word's uses summed.
// Counts read, written back as lines and read again are the same, and a
// file that lists each word once, as countwords writes it, is those very
// lines.
//
// Input: the file.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_tool_checks.h"
#include "mkdict_input.h"

using namespace mkdict_input;

namespace {

using Model = std::map<std::string, long>;

std::optional<long long> plain_count(std::string_view s) { return plain_number(s, LONG_MIN, LONG_MAX); }

// The line's fields when it is a count line, checked against the line.
std::optional<CountLine> check_line(std::string_view line)
{
    std::optional<CountLine> c = parse_count_line(line);
    size_t tabs = static_cast<size_t>(std::count(line.begin(), line.end(), '\t'));
    if (!c) {
        std::vector<std::string_view> f = split_fields(line, '\t');
        std::optional<long long> n = tabs == 3 ? plain_count(f[2]) : std::nullopt;
        bool has_cr = line.find('\r') != std::string_view::npos;
        CHECK(tabs != 3 || f[0].empty() || f[1].empty() || f[3].empty() || f[3][0] == ',' || !n || *n < 0 || has_cr);
        return c;
    }
    CHECK(tabs == 3 && c->fields.size() == 4 && line.find('\r') == std::string_view::npos);
    CHECK(join(c->fields, '\t') == line);
    std::optional<long long> n = plain_count(c->fields[2]);
    CHECK(n && *n == c->count && c->count >= 0);
    CHECK(!c->fields[0].empty() && !c->fields[1].empty() && !c->pos.empty());
    CHECK(c->fields[3].substr(0, c->fields[3].find(',')) == c->pos);
    return c;
}

std::string key(std::string_view surface, std::string_view reading, std::string_view pos)
{
    return std::string(surface) + '\t' + std::string(reading) + '\t' + std::string(pos);
}

// The counts as countwords writes them: a line per word, sorted.
std::vector<std::string> written_lines(const WordCounts &counts)
{
    std::vector<std::string> lines;
    for (const auto &[word, n] : counts.all()) {
        std::vector<std::string_view> f = split_fields(word, '\t');
        CHECK(f.size() == 3);
        lines.push_back(key(f[0], f[1], std::to_string(n)) + '\t' + std::string(f[2]));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view file(reinterpret_cast<const char *>(data), size);
    Model model;
    std::vector<std::string> content;  // the count lines, as written
    bool canonical = true;             // each word once, its count written plainly
    long number = 0;
    std::string refusal;  // the first line's error, when one is refused
    __int128 total = 0;
    for (std::string_view line : plain_lines(file)) {
        number++;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::optional<CountLine> c = check_line(line);
        if (!refusal.empty()) continue;  // the reader stops there
        if (!c || (total += c->count) > LONG_MAX) {
            refusal = "counts:" + std::to_string(number) +
                      (c ? ": more uses than a count holds" : ": not a word count line");
            continue;
        }
        std::string word = key(c->fields[0], c->fields[1], c->pos);
        canonical = canonical && model.find(word) == model.end() && c->fields[3] == c->pos &&
                    c->fields[2] == std::to_string(c->count);
        model[word] += c->count;
        content.emplace_back(line);
    }

    WordCounts counts;
    try {
        counts.add_text(file, "counts");
        CHECK(refusal.empty());
    } catch (const tool_io::Fatal &e) {
        CHECK(e.what() == refusal);
        return 0;
    }
    CHECK(Model(counts.all().begin(), counts.all().end()) == model);

    std::vector<std::string> lines = written_lines(counts);
    std::string text;
    for (const std::string &l : lines) text += l + '\n';
    WordCounts again;
    again.add_text(text, "written");
    CHECK(again.all() == counts.all());
    if (canonical) {
        std::sort(content.begin(), content.end());
        CHECK(lines == content);
    }
    return 0;
}
