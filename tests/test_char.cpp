// SPDX-License-Identifier: Zlib
// The readers, writers and mappings of each encoding, case by case; the
// exhaustive comparison with iconv is in test_encoding_oracle.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "encoding.h"
#include "test_util.h"

namespace {

using Enc = ZAMOKU_Encoding;
constexpr ZAMOKU_Char BAD = ZAMOKU_BAD_CHAR;

std::string hex(const unsigned char *p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) std::snprintf(b, sizeof b, "%02X ", p[i]), s += b;
    return s;
}

} // namespace

TEST(Encoding, StartsAsEucJpAndIsStoredAsGiven)
{
    EXPECT_EQ(ZAMOKU_get_encoding(), ZAMOKU_EUCJP);
    EncodingScope e(static_cast<Enc>(7));
    EXPECT_EQ(static_cast<int>(ZAMOKU_get_encoding()), 7);
}

TEST(Reader, OneCharacterAtATime)
{
    struct {
        Enc enc;
        const char *bytes;
        ZAMOKU_Char code;
        int advance;
    } cases[] = {
        {ZAMOKU_EUCJP, "", 0, 0},
        {ZAMOKU_UTF8, "", 0, 0},
        {ZAMOKU_SJIS, "", 0, 0},
        {ZAMOKU_EUCJP, "\xA4\xA2", 0xA4A2, 2},
        {ZAMOKU_EUCJP, "\x8E\xB1", 0x8EB1, 2},
        {ZAMOKU_EUCJP, "\x8F\xB0\xA1", 0x8FB0A1, 3},
        {ZAMOKU_EUCJP, "\xA0\x01", 0xA001, 2},   // lower bytes are not examined
        {ZAMOKU_EUCJP, "\x7F", BAD, 0},
        {ZAMOKU_EUCJP, "\x80", BAD, 0},
        {ZAMOKU_EUCJP, "\x8D", BAD, 0},
        {ZAMOKU_EUCJP, "\x9F", BAD, 0},
        {ZAMOKU_EUCJP, "A", 0x41, 1},
        {ZAMOKU_SJIS, "\x82\xA0", 0x82A0, 2},
        {ZAMOKU_SJIS, "\xE0\x40", 0xE040, 2},
        {ZAMOKU_SJIS, "\xB1", BAD, 0},
        {ZAMOKU_SJIS, "\x7F", BAD, 0},
        {ZAMOKU_SJIS, "\x80", BAD, 0},
        {ZAMOKU_SJIS, "\xF0\x40", BAD, 0},
        {ZAMOKU_UTF8, "\xE3\x81\x82", 0x3042, 3},
        {ZAMOKU_UTF8, "\xC3\xA9", 0xE9, 2},
        {ZAMOKU_UTF8, "\x7F", 0x7F, 1},
        {ZAMOKU_UTF8, "\xFE", BAD, 0},
        {ZAMOKU_UTF8, "\xFF", BAD, 0},
        {ZAMOKU_UTF8, "\x80", 0, 1},
        {ZAMOKU_UTF8, "\xBF", 0x3F, 1},
        {ZAMOKU_UTF8, "\xC0\x80", 0, 2},
        {ZAMOKU_UTF8, "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {ZAMOKU_UTF8, "\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF, 6},
        // Cut short by the terminator: the mark, and the offset on the terminator.
        {ZAMOKU_EUCJP, "\xA4", BAD, 1},
        {ZAMOKU_EUCJP, "\x8E", BAD, 1},
        {ZAMOKU_EUCJP, "\x8F\xB0", BAD, 2},
        {ZAMOKU_SJIS, "\x82", BAD, 1},
        {ZAMOKU_UTF8, "\xE3\x81", BAD, 2},
        {ZAMOKU_UTF8, "\xFC", BAD, 1},
    };
    for (auto &c : cases) {
        EncodingScope e(c.enc);
        int pos = 0;
        EXPECT_EQ(ZAMOKU_get_sc(c.bytes, &pos), c.code) << "enc " << c.enc << ": " << c.bytes;
        EXPECT_EQ(pos, c.advance) << "enc " << c.enc << ": " << c.bytes;
        EXPECT_LE(pos, static_cast<int>(std::strlen(c.bytes)));
    }
    // At the end the offset never moves, however often the reader is asked.
    int pos = 0;
    for (int i = 0; i < 3; i++) EXPECT_EQ(ZAMOKU_get_sc("", &pos), 0u);
    EXPECT_EQ(pos, 0);
}

TEST(Reader, SevenFIsACharacterOnlyInUtf8)
{
    const unsigned char del[] = {0x7F, 0};
    int p = 0;
    EXPECT_EQ(ZAMOKU_get_sc_utf8(del, &p), 0x7Fu);
    p = 0;
    EXPECT_EQ(ZAMOKU_get_sc_eucjp(del, &p), BAD);
    p = 0;
    EXPECT_EQ(ZAMOKU_get_sc_sjis(del, &p), BAD);
}

// Each encoding's descriptor is the one in force for its number, and every
// other number gets EUC-JP's.
TEST(Encoding, EachNumberHasItsDescriptor)
{
    for (int e : {0, 1, 2, 3, -1}) {
        EncodingScope scope(static_cast<Enc>(e));
        const zamoku::Encoding &in_force = zamoku::current_encoding();
        EXPECT_EQ(in_force.id, e >= 0 && e <= 2 ? e : ZAMOKU_EUCJP) << e;
    }
}

// An encoding number other than the three reads and writes as EUC-JP.
TEST(Reader, UnknownEncodingBehavesAsEucJp)
{
    for (int e : {3, -1, 1000}) {
        EncodingScope scope(static_cast<Enc>(e));
        int pos = 0;
        EXPECT_EQ(ZAMOKU_get_sc("\xA4\xA2", &pos), 0xA4A2u);
        char out[8];
        auto s = S({0xA4A2});
        ASSERT_NE(ZAMOKU_Str_to_cstr(s.data(), out, sizeof out), nullptr);
        EXPECT_STREQ(out, "\xA4\xA2");
        EXPECT_EQ(ZAMOKU_hiragana_to_katakana(0xA4A2), 0xA5A2u);
        EXPECT_EQ(ZAMOKU_latin_to_jisx0208_Char(0x41), 0xA3C1u);
    }
}

TEST(Writer, FitsOrReturnsNull)
{
    struct {
        Enc enc;
        std::vector<ZAMOKU_Char> str;
        size_t size;
        const char *bytes;  // what the buffer holds (its first bytes when refused)
        bool fits;
    } cases[] = {
        {ZAMOKU_EUCJP, S({}), 1, "", true},
        {ZAMOKU_UTF8, S({}), 1, "", true},
        {ZAMOKU_EUCJP, S({0xA4A2, 0x41}), 4, "\xA4\xA2" "A", true},
        {ZAMOKU_EUCJP, S({0xA4A2, 0x41}), 3, "\xA4\xA2" "A", false},
        {ZAMOKU_EUCJP, S({0x41}), 1, "A", false},
        {ZAMOKU_EUCJP, S({0x8F00A1}), 3, "\x8F\xA1", true},  // zero bytes are skipped
        {ZAMOKU_EUCJP, S({0x8FB0A1}), 4, "\x8F\xB0\xA1", true},
        {ZAMOKU_EUCJP, S({BAD}), 5, "\xFF\xFF\xFF\xFF", true},
        {ZAMOKU_SJIS, S({0x82A0, 0x5C}), 4, "\x82\xA0\\", true},
        {ZAMOKU_UTF8, S({0x3042, 0x41}), 5, "\xE3\x81\x82" "A", true},
        {ZAMOKU_UTF8, S({0x3042, 0x41}), 4, "\xE3\x81\x82", false},
        {ZAMOKU_UTF8, S({0x3042}), 3, "", false},         // nothing of a character that does not fit
        {ZAMOKU_UTF8, S({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x1FFFFF, 0x200000, 0x3FFFFFF,
                         0x4000000, 0x7FFFFFFF}),
         64,
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF7\xBF\xBF\xBF\xF8\x88\x80\x80\x80"
         "\xFB\xBF\xBF\xBF\xBF\xFC\x84\x80\x80\x80\x80\xFD\xBF\xBF\xBF\xBF\xBF",
         true},
        {ZAMOKU_UTF8, S({0x41, 0x80000000}), 64, "A", false},
        {ZAMOKU_UTF8, S({0x41, BAD}), 64, "A", false},
        {ZAMOKU_UTF8, S({0xD800}), 8, "\xED\xA0\x80", true},  // surrogates are written like others
    };
    for (auto &c : cases) {
        EncodingScope e(c.enc);
        unsigned char buf[80];
        std::memset(buf, 0xEE, sizeof buf);
        char *r = ZAMOKU_Str_to_cstr(c.str.data(), reinterpret_cast<char *>(buf), c.size);
        size_t n = std::strlen(c.bytes);
        EXPECT_EQ(r != nullptr, c.fits) << "enc " << c.enc << " size " << c.size;
        EXPECT_EQ(hex(buf, n), hex(reinterpret_cast<const unsigned char *>(c.bytes), n));
        if (c.fits) {
            EXPECT_EQ(buf[n], 0);
        }
        for (size_t i = c.size; i < sizeof buf; i++) ASSERT_EQ(buf[i], 0xEE) << "wrote past size";
    }
}

TEST(Writer, SizeZeroWritesNothing)
{
    auto s = S({0x41});
    for (Enc e : {ZAMOKU_EUCJP, ZAMOKU_UTF8, ZAMOKU_SJIS}) {
        EncodingScope scope(e);
        char buf[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(ZAMOKU_Str_to_cstr(S({}).data(), buf, 0), nullptr);
        EXPECT_EQ(ZAMOKU_Str_to_cstr(s.data(), buf, 0), nullptr);
        EXPECT_EQ(buf[0], 'x');
    }
}

TEST(Writer, CharToChar)
{
    struct {
        Enc enc;
        ZAMOKU_Char c;
        const char *bytes;
    } cases[] = {
        {ZAMOKU_EUCJP, 0x8FB0A1, "\x8F\xB0\xA1"},
        {ZAMOKU_EUCJP, 0x41, "A"},
        {ZAMOKU_UTF8, 0x3042, "\x30\x42"},  // packed bytes, not UTF-8
        {ZAMOKU_SJIS, 0x8F00A1, "\x8F\xA1"},
        {ZAMOKU_EUCJP, 0xFFFFFFFF, "\xFF\xFF\xFF\xFF"},
    };
    for (auto &c : cases) {
        EncodingScope e(c.enc);
        char out[5];
        std::memset(out, 0x11, sizeof out);
        ZAMOKU_Char_to_char(c.c, out);
        EXPECT_STREQ(out, c.bytes);
    }
}

TEST(FullWidth, LatinTable)
{
    struct {
        Enc enc;
        ZAMOKU_Char ascii, full;
    } cases[] = {
        {ZAMOKU_EUCJP, 0x41, 0xA3C1}, {ZAMOKU_EUCJP, 0x20, 0xA1A1}, {ZAMOKU_EUCJP, 0x5C, 0xA1C0},
        {ZAMOKU_EUCJP, 0x30, 0xA3B0}, {ZAMOKU_EUCJP, 0x7A, 0xA3FA}, {ZAMOKU_EUCJP, 0x7E, 0xA1C1},
        {ZAMOKU_UTF8, 0x41, 0xFF21},  {ZAMOKU_UTF8, 0x5C, 0x5C},    {ZAMOKU_UTF8, 0x20, 0x3000},
        {ZAMOKU_UTF8, 0x2D, 0x2212},  {ZAMOKU_UTF8, 0x22, 0x201D},  {ZAMOKU_UTF8, 0x7E, 0x301C},
        {ZAMOKU_SJIS, 0x7E, 0x8160},  {ZAMOKU_SJIS, 0x30, 0x824F},  {ZAMOKU_SJIS, 0x61, 0x8281},
        {ZAMOKU_SJIS, 0x5C, 0x815F},  {ZAMOKU_SJIS, 0x60, 0x8165},  {ZAMOKU_SJIS, 0x7C, 0x8162},
    };
    for (auto &c : cases) {
        EncodingScope e(c.enc);
        EXPECT_EQ(ZAMOKU_latin_to_jisx0208_Char(c.ascii), c.full) << "enc " << c.enc << " " << c.ascii;
    }
    for (Enc enc : {ZAMOKU_EUCJP, ZAMOKU_UTF8, ZAMOKU_SJIS}) {
        EncodingScope e(enc);
        for (ZAMOKU_Char c : {0x00u, 0x0Au, 0x1Fu, 0x7Fu, 0x80u, 0xFFu, 0xFFFFFFFFu, 0xFFFFFF80u})
            EXPECT_EQ(ZAMOKU_latin_to_jisx0208_Char(c), ZAMOKU_NO_JISX0208) << c;
    }
}

TEST(Kana, ConversionBothWays)
{
    struct {
        Enc enc;
        ZAMOKU_Char hira, kata;
    } pairs[] = {
        {ZAMOKU_EUCJP, 0xA4A2, 0xA5A2}, {ZAMOKU_EUCJP, 0xA4A1, 0xA5A1}, {ZAMOKU_EUCJP, 0xA4F3, 0xA5F3},
        {ZAMOKU_UTF8, 0x3042, 0x30A2},  {ZAMOKU_UTF8, 0x3094, 0x30F4},  {ZAMOKU_UTF8, 0x3096, 0x30F6},
        {ZAMOKU_SJIS, 0x82A0, 0x8341},  {ZAMOKU_SJIS, 0x829F, 0x8340},  {ZAMOKU_SJIS, 0x82DD, 0x837E},
        {ZAMOKU_SJIS, 0x82DE, 0x8380},  {ZAMOKU_SJIS, 0x82F1, 0x8393},
    };
    for (auto &p : pairs) {
        EncodingScope e(p.enc);
        EXPECT_EQ(ZAMOKU_hiragana_to_katakana(p.hira), p.kata) << std::hex << p.hira;
        EXPECT_EQ(ZAMOKU_katakana_to_hiragana(p.kata), p.hira) << std::hex << p.kata;
    }
    struct {
        Enc enc;
        ZAMOKU_Char c;
    } unchanged[] = {
        {ZAMOKU_EUCJP, 0xA5F4}, {ZAMOKU_EUCJP, 0xA5F6}, {ZAMOKU_EUCJP, 0xA1BC}, {ZAMOKU_EUCJP, 0x61},
        {ZAMOKU_EUCJP, 0xA4F4}, {ZAMOKU_UTF8, 0x30FC},  {ZAMOKU_UTF8, 0x30FB},  {ZAMOKU_UTF8, 0x309D},
        {ZAMOKU_UTF8, 0x30FD},  {ZAMOKU_UTF8, 0x3040},  {ZAMOKU_UTF8, 0x30F7},  {ZAMOKU_SJIS, 0x8394},
        {ZAMOKU_SJIS, 0x837F},  {ZAMOKU_SJIS, 0x815B},  {ZAMOKU_SJIS, 0x41},
    };
    for (auto &u : unchanged) {
        EncodingScope e(u.enc);
        EXPECT_EQ(ZAMOKU_hiragana_to_katakana(u.c), u.c) << std::hex << u.c;
        EXPECT_EQ(ZAMOKU_katakana_to_hiragana(u.c), u.c) << std::hex << u.c;
    }
}

TEST(Kana, StrFormsCopy)
{
    EncodingScope e(ZAMOKU_UTF8);
    auto mixed = S({0x3042, 0x61, 0x304B, 0x30FC, 0x20});
    StrPtr kata(ZAMOKU_Str_hiragana_to_katakana(mixed.data()));
    EXPECT_EQ(chars(kata.get()), V({0x30A2, 0x61, 0x30AB, 0x30FC, 0x20}));
    EXPECT_EQ(chars(mixed.data()), V({0x3042, 0x61, 0x304B, 0x30FC, 0x20}));
    StrPtr hira(ZAMOKU_Str_katakana_to_hiragana(kata.get()));
    EXPECT_EQ(chars(hira.get()), chars(mixed.data()));
}

// The whole-string decoder takes runs of eight ASCII bytes, and in EUC-JP
// runs of four two-byte characters, a word at a time, and the common forms
// by a length table; the last bytes go through the one-character reader.
// Each case holds a byte at an edge of one of those paths, and is decoded
// at every offset within a word, with and without eight ASCII bytes after
// it, so that each of the paths meets it.
TEST(Decoder, EdgesOfTheFastPaths)
{
    struct {
        Enc enc;
        const char *bytes;
        std::vector<ZAMOKU_Char> chars;
    } cases[] = {
        // ASCII runs: DEL is a character in UTF-8 only; a high byte ends a run.
        {ZAMOKU_EUCJP, "abcdefg\x7F", {'a', 'b', 'c', 'd', 'e', 'f', 'g'}},
        {ZAMOKU_SJIS, "abcdefg\x7F", {'a', 'b', 'c', 'd', 'e', 'f', 'g'}},
        {ZAMOKU_UTF8, "abcdefg\x7F", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x7F}},
        {ZAMOKU_EUCJP, "\x01" "bcdefg~", {0x01, 'b', 'c', 'd', 'e', 'f', 'g', '~'}},
        {ZAMOKU_UTF8, "abc\xFE" "defg", {'a', 'b', 'c', 'd', 'e', 'f', 'g'}},
        // EUC-JP pairs: both bytes 0xA0 or above, up to 0xFF.
        {ZAMOKU_EUCJP, "\xA0\xA0\xFF\xFF\xFE\xA1\xA4\xA2", {0xA0A0, 0xFFFF, 0xFEA1, 0xA4A2}},
        {ZAMOKU_EUCJP, "\xA4\xA2\xA4\xA2\xA4\xA2\xA4\x9F", {0xA4A2, 0xA4A2, 0xA4A2, 0xA49F}},
        // Bytes just below the pairs' range start no character, or another form.
        {ZAMOKU_EUCJP, "\xA4\xA2\xA4\xA2\xA4\xA2\x9F" "a", {0xA4A2, 0xA4A2, 0xA4A2, 'a'}},
        {ZAMOKU_EUCJP, "\xA4\xA2\x9F\x9F\x80\x80\xA4\xA2", {0xA4A2, 0xA4A2}},
        {ZAMOKU_EUCJP, "\xA4\xA2\xA4\xA2\x90\x90\xA4\xA2", {0xA4A2, 0xA4A2, 0xA4A2}},
        {ZAMOKU_EUCJP, "\xA4\xA2\xA4\xA2\xA4\xA2\x8E\xB1", {0xA4A2, 0xA4A2, 0xA4A2, 0x8EB1}},
        {ZAMOKU_EUCJP, "\x8F\xB0\xA1\xA4\xA2\xA4\xA2\xA4\xA2", {0x8FB0A1, 0xA4A2, 0xA4A2, 0xA4A2}},
        {ZAMOKU_EUCJP, "\xA4\xA2\x7F\xA4\xA2\xA4\xA2" "a", {0xA4A2, 0xA4A2, 0xA4A2, 'a'}},
        // Shift_JIS lead bytes at the ends of both ranges; those between start nothing.
        {ZAMOKU_SJIS, "\x81\x40\x9F\xFC\xE0\x40\xEF\xFC", {0x8140, 0x9FFC, 0xE040, 0xEFFC}},
        {ZAMOKU_SJIS, "\x80" "a\xA0" "b\xDF" "c\xF0" "d", {'a', 'b', 'c', 'd'}},
        // UTF-8 two- and three-byte forms at their ends; four bytes through the reader.
        {ZAMOKU_UTF8, "\xC2\xA9\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", {0xA9, 0x7FF, 0x800, 0xFFFF}},
        {ZAMOKU_UTF8, "\xF0\x9F\x98\x80" "ab\xFE" "c", {0x1F600, 'a', 'b', 'c'}},
    };
    for (const auto &c : cases) {
        EncodingScope e(c.enc);
        for (int offset = 0; offset < 8; offset++) {
            for (const char *after : {"", "ABCDEFGH"}) {
                std::string bytes = std::string(offset, 'x') + c.bytes + after;
                std::vector<ZAMOKU_Char> want(offset, 'x');
                want.insert(want.end(), c.chars.begin(), c.chars.end());
                for (const char *a = after; *a != 0; a++) want.push_back(static_cast<unsigned char>(*a));
                StrPtr s(ZAMOKU_Str_new2(bytes.c_str()));
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(chars(s.get()), want) << c.enc << " " << hex(reinterpret_cast<const unsigned char *>(
                                                                   bytes.c_str()), bytes.size());
            }
        }
    }
}
