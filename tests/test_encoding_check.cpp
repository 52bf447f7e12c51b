// SPDX-License-Identifier: Zlib
// The tools' check of a file's encoding: where each encoding's bytes stop
// being well formed, and the encoding chosen for a set of files.
#include <gtest/gtest.h>

#include <string>

#include "encoding_check.h"

namespace {

using encoding_check::bit;
using encoding_check::Encoding;
using encoding_check::well_formed;

// Table-driven tests pin down how raw bytes are judged against UTF-8, EUC-JP and Shift_JIS, and
// how that judgement becomes one encoding or none. One table feeds both the per-encoding offset
// check and the check of the set of encodings that fit. The choice test then starts from such
// sets, built by hand. Option names and the turning of an offset into a line and column are tested
// apart; the tests share no mutable state.
constexpr size_t ok = well_formed;

struct MalformedCase {
    const char *what;
    // A std::string keeps its own length, so a row can hold a NUL; that row passes the length 4,
    // as a bare literal would end at the NUL.
    std::string bytes;
    // Offsets count from 0 and point at the start of the bad character, not at the byte that
    // spoils it. The UTF-8 kanji row has 4 for EUC-JP: E6 BC and A2 E5 pass as pairs, then AD 97
    // fails on its second byte. `ok` means no malformed byte was found.
    size_t utf8, eucjp, sjis;  // the first malformed offset in each
};

// 漢字 is E6 BC A2 E5 AD 97 in UTF-8, B4 C1 BB FA in EUC-JP, 8A BF 8E 9A in
// Shift_JIS; あ is E3 81 82, A4 A2 and 82 A0.
const MalformedCase malformed_cases[] = {
    {"empty", "", ok, ok, ok},
    {"ASCII", "kanji /k/\n", ok, ok, ok},
    {"DEL is a character in UTF-8 only", "a\x7F", ok, 1, 1},
    {"NUL and CR are ASCII", std::string("a\0\r\n", 4), ok, ok, ok},
    {"UTF-8 kanji", "\xE6\xBC\xA2\xE5\xAD\x97", ok, 4, 2},
    {"UTF-8 two-byte form", "\xC3\xA9", ok, ok, 0},
    {"UTF-8 four-byte form", "\xF0\x9F\x98\x80", ok, 0, 0},
    {"UTF-8 overlong two-byte form", "\xC0\xAF", 0, ok, 0},
    {"UTF-8 overlong three-byte form", "\xE0\x80\xAF", 0, 0, 2},
    {"UTF-8 surrogate", "a\xED\xA0\x80", 1, 1, 3},
    {"UTF-8 past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 0},
    {"UTF-8 cut short at the end", "a\xE3\x81", 1, 1, ok},
    {"UTF-8 continuation without a start", "\x81" "a", 0, 0, ok},
    {"EUC-JP kanji", "\xB4\xC1\xBB\xFA", 0, ok, 0},
    {"EUC-JP hiragana", "\xA4\xA2", 0, ok, 0},
    {"EUC-JP half-width katakana, also a Shift_JIS kanji", "\x8E\xB1", 0, ok, ok},
    {"EUC-JP half-width katakana out of range", "\x8E\xE0", 0, 0, ok},
    {"EUC-JP JIS X 0212", "\x8F\xB0\xA1", 0, ok, 2},
    {"EUC-JP JIS X 0212 cut short", "\x8F\xB0", 0, 0, ok},
    {"EUC-JP second byte below A1", "\xB4\x41", 0, 0, 0},
    {"EUC-JP lead byte A0", "\xA0\xA1", 0, 0, 0},
    {"Shift_JIS kanji", "\x8A\xBF\x8E\x9A", 0, 0, ok},
    {"Shift_JIS hiragana", "\x82\xA0", 0, 0, ok},
    {"Shift_JIS trail byte DEL", "\x82\x7F", 0, 0, 0},
    {"Shift_JIS trail byte past FC", "\x82\xFD", 0, 0, 0},
    {"Shift_JIS half-width katakana, which zamoku does not read", "\xB1", 0, 0, 0},
    {"Shift_JIS cut short", "a\x82", 1, 1, 1},
    {"bytes of both EUC-JP and Shift_JIS", "\xE0\xA1\xE0\xA2", 0, ok, ok},
    {"a later line out of form", "a /b/\n\xA4\xA2 /\x82\xA0/\n", 6, 10, 6},
};

TEST(EncodingCheck, FirstMalformedByte)
{
    for (const MalformedCase &c : malformed_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encoding_check::first_malformed(c.bytes, Encoding::utf8), c.utf8);
        EXPECT_EQ(encoding_check::first_malformed(c.bytes, Encoding::eucjp), c.eucjp);
        EXPECT_EQ(encoding_check::first_malformed(c.bytes, Encoding::sjis), c.sjis);
        // The expected set is derived from the same three offsets, so a row cannot contradict
        // itself: 1, 1, ok gives the Shift_JIS bit alone.
        encoding_check::Set want = (c.utf8 == ok ? bit(Encoding::utf8) : 0) |
                                   (c.eucjp == ok ? bit(Encoding::eucjp) : 0) | (c.sjis == ok ? bit(Encoding::sjis) : 0);
        EXPECT_EQ(encoding_check::well_formed_in(c.bytes), want);
    }
}

TEST(EncodingCheck, Choice)
{
    const encoding_check::Set utf8 = bit(Encoding::utf8), eucjp = bit(Encoding::eucjp), sjis = bit(Encoding::sjis);
    struct {
        encoding_check::Set set;
        // Empty when the set does not settle on one encoding. UTF-8 wins wherever its bit is set;
        // the others win only alone.
        std::optional<Encoding> want;
    } cases[] = {
        {utf8 | eucjp | sjis, Encoding::utf8},  // ASCII: UTF-8, as every tool reads it by default
        {utf8 | sjis, Encoding::utf8},
        {utf8, Encoding::utf8},
        {eucjp, Encoding::eucjp},
        {sjis, Encoding::sjis},
        {eucjp | sjis, std::nullopt},  // no telling
        {0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(encoding_check::choose(c.set), c.want);
    }
    EXPECT_EQ(encoding_check::describe(eucjp | sjis), "EUC-JP or Shift_JIS");
    EXPECT_EQ(encoding_check::describe(0), "none of UTF-8, EUC-JP and Shift_JIS");
}

TEST(EncodingCheck, OptionNames)
{
    // A round trip: names may change freely as long as each still reads back to its own encoding.
    for (Encoding e : encoding_check::all_encodings)
        EXPECT_EQ(encoding_check::from_option(encoding_check::option_name(e)), e);
    EXPECT_FALSE(encoding_check::from_option("latin1"));
    EXPECT_FALSE(encoding_check::from_option(""));
}

TEST(EncodingCheck, PlaceOfAnOffset)
{
    const std::string text = "ab\ncd\n\nef";
    struct {
        size_t offset, line, column;
    } cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {3, 2, 1}, {4, 2, 2}, {6, 3, 1}, {7, 4, 1}, {8, 4, 2}};
    for (const auto &c : cases) {
        encoding_check::Place at = encoding_check::place_of(text, c.offset);
        // The offset is printed on failure because this loop sets no trace.
        EXPECT_EQ(at.line, c.line) << c.offset;
        EXPECT_EQ(at.column, c.column) << c.offset;
    }
}

} // namespace
