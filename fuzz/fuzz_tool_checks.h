// SPDX-License-Identifier: Zlib
// Plain models the tool readers' fuzz targets check against: whole
// numbers and UTF-8 as they are written, each read one obvious way.
#ifndef ZAMOKU_FUZZ_TOOL_CHECKS_H
#define ZAMOKU_FUZZ_TOOL_CHECKS_H

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value of an optional '-' and decimal digits, when it lies in [lo, hi].
inline std::optional<long long> plain_number(std::string_view s, long long lo, long long hi)
{
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    __int128 v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > static_cast<__int128>(hi) + 1 - lo) return std::nullopt;  // past any bound, and still small
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return static_cast<long long>(v);
}

inline std::optional<long long> plain_int(std::string_view s) { return plain_number(s, INT_MIN, INT_MAX); }

// Well-formed UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
inline bool valid_utf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; k++) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = c << 6 | (t & 0x3F);
        }
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

inline std::string join(const std::vector<std::string_view> &parts, char separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// The lines of data split at '\n' by hand: what every reader must see.
inline std::vector<std::string_view> plain_lines(std::string_view data)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); i++)
        if (data[i] == '\n') {
            lines.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    if (start < data.size()) lines.push_back(data.substr(start));
    return lines;
}

#endif
