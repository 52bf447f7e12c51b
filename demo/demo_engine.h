// SPDX-License-Identifier: Zlib
// demo_engine.h: the input context a demo runs, the data under it, and its
// texts in UTF-8, all through the public API.
#ifndef ZAMOKU_DEMO_ENGINE_H
#define ZAMOKU_DEMO_ENGINE_H

#ifndef _WIN32
#include <iconv.h>
#endif

#include <string>
#include <vector>

#include "demo_options.h"

namespace demo {

// The context and the three objects it runs over, freed context first.
struct Engine {
    ZAMOKU_Dictionary *dict = nullptr;
    ZAMOKU_RomKanaRuleTable *rules = nullptr;
    ZAMOKU_Keybind *keybind = nullptr;
    ZAMOKU_Context *context = nullptr;

    Engine() = default;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    ~Engine();
};

// Sets the encoding, loads the user dictionary (when it exists), the
// dictionaries and the rules, and makes a context with a minibuffer.
// Exits with a one-line message when a file cannot be read.
void open_engine(const DataOptions &o, Engine &e);

// Saves the user dictionary, when there is one; false (with a message) on failure.
bool save_user_dict(const DataOptions &o, const Engine &e);

// The innermost registration open over c, or c: the context keys go to.
ZAMOKU_Context *innermost(ZAMOKU_Context *c);

// Writes the library's characters as UTF-8.  ASCII is written as itself in
// every encoding, since that is how the library reads it (a Shift_JIS 0x5C
// is a backslash, not a yen sign); other EUC-JP and Shift_JIS characters go
// through iconv, and one that does not convert becomes U+FFFD.
class Utf8 {
public:
    explicit Utf8(const Encoding &encoding);
    Utf8(const Utf8 &) = delete;
    Utf8 &operator=(const Utf8 &) = delete;
    ~Utf8();

    std::string operator()(const ZAMOKU_Char *s) const;
    std::string operator()(const std::vector<ZAMOKU_Char> &s) const;

private:
    void append(std::string &out, ZAMOKU_Char c) const;
#ifdef _WIN32
    // Windows has no iconv, and its code pages draw other characters for
    // some codes: the demo there runs in UTF-8 alone.
    using iconv_t = void *;
#endif
    static iconv_t no_cd() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_ = no_cd();
};

// Copies of the context's texts, zero-terminated.
std::vector<ZAMOKU_Char> committed_line(ZAMOKU_Context *c);
std::vector<ZAMOKU_Char> display_line(ZAMOKU_Context *c);
std::vector<ZAMOKU_Char> minibuffer_line(ZAMOKU_Context *c);  // empty Str when there is none

// The first n characters of s (all when n is past its end), zero-terminated.
std::vector<ZAMOKU_Char> str_head(const std::vector<ZAMOKU_Char> &s, int n);

} // namespace demo

#endif
