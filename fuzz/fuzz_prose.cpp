// SPDX-License-Identifier: Zlib
// Arbitrary pages, manual pages and plain texts, as the word counter reads
// them: the prose taken out is paragraphs of one trimmed line each, made of
// the text's own bytes in their order (and of what entities stand for);
// no '<' of a tag and no roff escape is left in it, and well-formed UTF-8
// stays well formed.  Each paragraph cut into sentences gives it back
// whole, in pieces the analyser can take, none splitting a character.
//
// Input: byte 0 picks HTML, roff or plain text; the rest is the text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_tool_checks.h"
#include "prose.h"

using namespace prose_reader;

namespace {

enum Kind { HTML, ROFF, PLAIN };

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string without_spaces(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (!is_space(c)) out.push_back(c);
    return out;
}

bool is_subsequence(std::string_view part, std::string_view whole)
{
    size_t at = 0;
    for (char c : part) {
        at = whole.find(c, at);
        if (at == std::string_view::npos) return false;
        at++;
    }
    return true;
}

size_t count(std::string_view s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

// Backslashes that may print one: those of \e and \\.
size_t printing_backslashes(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < s.size(); i++)
        if (s[i] == '\\' && (s[i + 1] == 'e' || s[i + 1] == '\\')) n++;
    return n;
}

void check_sentences(const std::string &para)
{
    std::vector<std::string_view> pieces = sentences(para);
    std::string whole;
    for (std::string_view s : pieces) {
        CHECK(!s.empty() && s.size() <= 4096);
        // A stop ends a sentence: none stands inside one.
        for (std::string_view stop : {"。", "！", "？"}) {
            size_t at = s.find(stop);
            CHECK(at == std::string_view::npos || at + stop.size() == s.size());
        }
        whole.append(s);
    }
    CHECK(whole == para);
    if (valid_utf8(para))
        for (std::string_view s : pieces) CHECK(valid_utf8(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    Kind kind = static_cast<Kind>(data[0] % 3);
    std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    Paragraphs paras = kind == HTML ? html_prose(text) : kind == ROFF ? roff_prose(text) : plain_prose(text);

    std::string all;
    for (const std::string &p : paras) {
        CHECK(!p.empty() && !is_space(p.front()) && !is_space(p.back()));
        CHECK(p.find('\n') == std::string::npos);
        all += p;
        check_sentences(p);
    }
    if (valid_utf8(text)) CHECK(valid_utf8(all));
    std::string kept = without_spaces(all), source = without_spaces(text);
    switch (kind) {
    case PLAIN:  // only the spaces around and between lines change
        CHECK(kept == source);
        break;
    case ROFF:
        CHECK(is_subsequence(kept, source));
        CHECK(count(all, '\\') <= printing_backslashes(text));
        break;
    case HTML:
        // Only an entity brings what the text does not hold.
        if (text.find('&') == std::string_view::npos) CHECK(is_subsequence(kept, source));
        CHECK(count(all, '<') <= count(text, '&'));
        break;
    }
    return 0;
}
