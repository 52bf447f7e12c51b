// SPDX-License-Identifier: Zlib
// The readers of the dictionary builder's inputs: the lines of the IPADIC
// lexicon and the word counts file.  Apart from the builder so that a fuzz
// target reaches the same code.
#ifndef ZAMOKU_TOOLS_MKDICT_INPUT_H
#define ZAMOKU_TOOLS_MKDICT_INPUT_H

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tool_io.h"

namespace mkdict_input {

// One iconv descriptor, reset before each string so no shift state leaks
// from one item into the next.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw tool_io::Fatal(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // False when in holds a sequence the target cannot represent.
    bool convert(std::string_view in, std::string &out)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 8);
        char *src = const_cast<char *>(in.data());
        size_t src_left = in.size();
        size_t used = 0;
        for (;;) {
            char *dst = out.data() + used;
            size_t dst_left = out.size() - used;
            size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
            used = out.size() - dst_left;
            if (rc != static_cast<size_t>(-1)) break;
            if (errno != E2BIG) return false;
            out.resize(out.size() * 2);
        }
        out.resize(used);
        return true;
    }

private:
    iconv_t cd_;
};

// Calls f with each line of data, without its '\n'.
template <class F>
void for_each_line(std::string_view data, F f)
{
    while (!data.empty()) {
        size_t nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
        f(line);
    }
}

// The fields of line between each separator; n separators make n + 1 fields.
std::vector<std::string_view> split_fields(std::string_view line, char separator);

// A whole decimal number that fits the type, or nothing.
std::optional<int> parse_int(std::string_view s);
std::optional<long> parse_long(std::string_view s);

// ---------------------------------------------------------------------------
// Lexicon

enum Field { SURFACE = 0, COST = 3, POS1 = 4, POS2 = 5, CONJ_TYPE = 8, BASE_FORM = 10, READING = 11 };

struct LexiconLine {
    std::vector<std::string_view> fields;  // UTF-8, inside the reader
    int cost;
};

// Reads the lines of the lexicon's CSV files, which are in EUC-JP.
class LexiconReader {
public:
    // The fields of one line and its cost, valid until the next line is
    // read; nothing when the line is not EUC-JP, has other than 12 or 13
    // fields (the 13th, the pronunciation, is not needed) or no whole cost.
    std::optional<LexiconLine> read(std::string_view eucjp);

private:
    Converter from_eucjp_{"UTF-8", "EUC-JP"};
    std::string utf8_;  // reused line buffer
};

// ---------------------------------------------------------------------------
// Word counts

// One line "surface<TAB>reading<TAB>count<TAB>part of speech".  A part of
// speech with its subdivision (名詞,一般) counts for the main one (名詞).
// The count is as wide as the word counter writes it.
struct CountLine {
    std::vector<std::string_view> fields;  // the four, as written
    long count;
    std::string_view pos;  // the main part of speech
};

// The line's fields, or nothing when it is not a word count line (which
// holds no CR either).
std::optional<CountLine> parse_count_line(std::string_view line);

// How often each word, "surface<TAB>reading<TAB>part of speech", is used in
// the counted text.  The part of speech tells homographs apart: 生み the
// noun is not 生み the verb form, nor 取り the suffix 取り the verb.
class WordCounts {
public:
    void add_file(const std::string &path) { add_text(tool_io::read_file(path), path); }
    // Adds the lines of a counts file, which may end in CR LF; "#" starts a comment.  A line that is
    // not a count ends the run with name and line number, and so does one
    // that brings the uses of all words past what a count holds: sums of
    // them (a word's forms) are then never too large either.
    void add_text(std::string_view data, const std::string &name);
    long get(const std::string &form) const
    {
        auto it = counts_.find(form);
        return it == counts_.end() ? 0 : it->second;
    }
    const std::unordered_map<std::string, long> &all() const { return counts_; }

private:
    std::unordered_map<std::string, long> counts_;
    long total_ = 0;
};

}  // namespace mkdict_input

#endif
