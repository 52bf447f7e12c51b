// SPDX-License-Identifier: Zlib
// UTF-8 and kana helpers shared by the dictionary builder, the word
// counter and the ranking benchmark, so all read a reading the same way.
#ifndef ZAMOKU_TOOLS_KANA_UTF8_H
#define ZAMOKU_TOOLS_KANA_UTF8_H

#include <algorithm>
#include <string>
#include <string_view>

namespace kana {

using U32 = std::u32string;

// Decodes UTF-8; a malformed or cut sequence still decodes to something
// rather than being read past.
inline U32 utf8_decode(std::string_view s)
{
    U32 out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len && i + k < s.size(); k++)
            c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

inline void utf8_append(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

inline std::string utf8_encode(const U32 &s)
{
    std::string out;
    out.reserve(s.size() * 3);
    for (char32_t c : s) utf8_append(out, c);
    return out;
}

constexpr char32_t CHOONPU = 0x30FC;  // ー

inline bool is_hiragana(char32_t c) { return c >= 0x3041 && c <= 0x3096; }

inline bool is_kana(char32_t c)
{
    return is_hiragana(c) || (c >= 0x309D && c <= 0x309E)  // ゝゞ
           || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FE);
}

// ァ..ヶ sit 0x60 above ぁ..ゖ; ー and everything else stay as they are.
inline U32 to_hiragana(U32 s)
{
    for (char32_t &c : s)
        if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
    return s;
}

inline bool is_hiragana_reading(const U32 &s)
{
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return is_hiragana(c) || c == CHOONPU; });
}

// The consonant letter typed to start the okurigana whose first kana is c, or
// 0 when no single letter starts it (small kana other than っ, ゔ, ー).
inline char okuri_letter(char32_t c)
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

}  // namespace kana

#endif
