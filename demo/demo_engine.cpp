// SPDX-License-Identifier: Zlib
// demo_engine.cpp: opening and saving a demo's data, and its texts in UTF-8.
#include "demo_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace demo {

// Nothing is saved here, so save_user_dict has to run while the Engine still exists. The context
// goes first because it was made over the other three objects.
Engine::~Engine()
{
    ZAMOKU_Context_delete(context);
    ZAMOKU_Keybind_delete(keybind);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    ZAMOKU_Dict_delete(dict);
}

namespace {

// The demo's own words, then the library's: which file failed and why.
std::string with_reason(const std::string &message) { return message + ": " + ZAMOKU_GetError(); }

// Lines skipped in a file that loaded are worth a word, not an exit.
void load_dict(ZAMOKU_Dictionary *dict, const std::string &path, int users, const char *what)
{
    // An error left by an earlier call would otherwise be taken for a warning about this file.
    ZAMOKU_ClearError();
    // fatal exits the process, so the check below sees only a load that succeeded.
    if (!ZAMOKU_Dict_load(dict, path.c_str(), users)) fatal(with_reason(std::string("cannot read ") + what + path));
    if (*ZAMOKU_GetError() != 0) warn(ZAMOKU_GetError());
}

// A user dictionary that does not exist yet is created on save; one that
// exists but cannot be read must not be overwritten by that save.
void load_user_dict(ZAMOKU_Dictionary *dict, const std::string &path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    load_dict(dict, path, 1, "user dictionary ");
}

// Appends cp as one to four UTF-8 bytes: 0x3042 takes the three-byte branch and gives E3 81 82. A
// value past 0x10FFFF becomes U+FFFD.
void append_code_point(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += "\xEF\xBF\xBD";
    }
}

// A byte-string getter of the library, called with a buffer that grows
// until the text fits.
template <class Get>
std::vector<ZAMOKU_Char> fetch_str(Get get)
{
    // A null return is read as "too small", so the sizes go 256, 512, 1024 and on. The getter must
    // return null for no other reason, since the loop has no other way out.
    std::string buf(256, '\0');
    while (get(buf.data(), buf.size()) == nullptr) buf.assign(buf.size() * 2, '\0');
    ZAMOKU_Char *s = ZAMOKU_Str_new2(buf.c_str());
    // The + 1 copies the terminating zero too, which str_head and Utf8 count on.
    std::vector<ZAMOKU_Char> out(s, s + ZAMOKU_Str_len(s) + 1);
    std::free(s);
    return out;
}

// A null Str becomes a lone terminator, so callers get a zero-terminated vector either way.
std::vector<ZAMOKU_Char> copy_str(const ZAMOKU_Char *s)
{
    if (s == nullptr) return {0};
    return std::vector<ZAMOKU_Char>(s, s + ZAMOKU_Str_len(s) + 1);
}

} // namespace

void open_engine(const DataOptions &o, Engine &e)
{
    // This has to come before the loads below.
    ZAMOKU_set_encoding(o.encoding->code);  // files are read in the encoding current when loaded
    e.dict = ZAMOKU_Dict_new();
    if (!o.user_dict.empty()) load_user_dict(e.dict, o.user_dict);
    for (const std::string &path : o.dicts) load_dict(e.dict, path, 0, "dictionary ");
    // load_dict may have left a message about skipped lines, already shown; without this it would
    // be shown again as if the rules had caused it.
    ZAMOKU_ClearError();
    e.rules = ZAMOKU_RomKanaRuleTable_new(o.rules.c_str());
    if (e.rules == nullptr) fatal(with_reason("cannot read rule file " + o.rules));
    if (*ZAMOKU_GetError() != 0) warn(ZAMOKU_GetError());
    e.keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(e.keybind);
    // Made last, since it takes the three objects above; the final 1 asks for the minibuffer.
    e.context = ZAMOKU_Context_new(e.dict, e.rules, e.keybind, 1);
}

bool save_user_dict(const DataOptions &o, const Engine &e)
{
    // With no user dictionary named there is nothing to save, which counts as success.
    if (o.user_dict.empty() || ZAMOKU_Dict_save_user_dict(e.dict, o.user_dict.c_str())) return true;
    warn(with_reason("cannot save user dictionary " + o.user_dict));
    return false;
}

ZAMOKU_Context *innermost(ZAMOKU_Context *c)
{
    while (ZAMOKU_Context *child = ZAMOKU_Context_get_registration_context(c)) c = child;
    return c;
}

Utf8::Utf8(const Encoding &encoding)
{
    // A null charset means the characters are already Unicode code points; cd_ stays at no_cd()
    // and append encodes them directly.
    if (encoding.charset == nullptr) return;
#ifdef _WIN32
    fatal(std::string("no converter from ") + encoding.charset + " on Windows: use --encoding utf8");
#else
    cd_ = iconv_open("UTF-8", encoding.charset);
    if (cd_ == no_cd()) fatal(std::string("iconv cannot convert from ") + encoding.charset);
#endif
}

Utf8::~Utf8()
{
#ifndef _WIN32
    if (cd_ != no_cd()) iconv_close(cd_);
#endif
}

void Utf8::append(std::string &out, ZAMOKU_Char c) const
{
    if (c < 0x80 || cd_ == no_cd()) return append_code_point(out, c);
#ifndef _WIN32
    char bytes[8];
    // Gives the character's bytes in the library's encoding, zero-terminated, as the strlen below
    // needs.
    ZAMOKU_Char_to_char(c, bytes);
    char converted[16];
    char *src = bytes, *dst = converted;
    size_t src_left = std::strlen(bytes), dst_left = sizeof converted;
    bool ok = iconv(cd_, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && src_left == 0;
    // Puts the descriptor back in its initial state, so a failed character cannot affect the next.
    // That state is shared by all calls on this object, const or not, so threads must not use one
    // Utf8 at once.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // dst_left counts the unused bytes: a three-byte result leaves 13 of 16, and 3 are appended.
    if (ok)
        out.append(converted, sizeof converted - dst_left);
    else
        out += "\xEF\xBF\xBD";
#endif
}

std::string Utf8::operator()(const ZAMOKU_Char *s) const
{
    std::string out;
    for (; s != nullptr && *s != 0; s++) append(out, *s);
    return out;
}

// Only the pointer is passed on, so the vector must carry its own terminating zero.
std::string Utf8::operator()(const std::vector<ZAMOKU_Char> &s) const { return (*this)(s.data()); }

// This text comes from the library as bytes, hence fetch_str; the two lines below start from a Str
// and are copied directly.
std::vector<ZAMOKU_Char> committed_line(ZAMOKU_Context *c)
{
    return fetch_str([c](char *b, size_t n) { return ZAMOKU_Context_get_str(c, b, n); });
}

std::vector<ZAMOKU_Char> display_line(ZAMOKU_Context *c) { return copy_str(ZAMOKU_Context_get_display_Str(c)); }

std::vector<ZAMOKU_Char> minibuffer_line(ZAMOKU_Context *c) { return copy_str(ZAMOKU_Context_get_minibuffer_Str(c)); }

std::vector<ZAMOKU_Char> str_head(const std::vector<ZAMOKU_Char> &s, int n)
{
    // The terminator is not counted: {0x3042, 0x3044, 0} has length 2, so n = 5 takes 2 and a
    // negative n takes none.
    size_t len = s.empty() ? 0 : s.size() - 1;
    size_t take = n < 0 ? 0 : std::min(len, static_cast<size_t>(n));
    std::vector<ZAMOKU_Char> head(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(take));
    head.push_back(0);
    return head;
}

} // namespace demo
