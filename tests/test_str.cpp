// SPDX-License-Identifier: Zlib
// Strs and growable strings: the in-place edits with their bounds, decoding,
// the tokenizer, and the growth rule of ZAMOKU_XStr.
#include <gtest/gtest.h>

#include "test_util.h"

// Length counts the characters before the terminating 0. Equality needs the same characters and
// the same end, so a Str is unequal to a longer one that starts with it, whichever of the two
// comes first.
TEST(Str, LengthAndEquality)
{
    // The vector from S is a temporary that lives until the end of the full expression, which is
    // long enough for the call. A pointer taken from it must not be kept for a later statement.
    EXPECT_EQ(ZAMOKU_Str_len(S({}).data()), 0);
    EXPECT_EQ(ZAMOKU_Str_len(S({1, 2, 3}).data()), 3);
    struct {
        std::vector<ZAMOKU_Char> a, b;
        int equal;
    } cases[] = {
        {S({}), S({}), 1},
        {S({0x61, 0x62}), S({0x61, 0x62}), 1},
        {S({0x61, 0x62}), S({0x61, 0x62, 0x63}), 0},
        {S({0x61, 0x62, 0x63}), S({0x61, 0x62}), 0},
        {S({0x61, 0x62}), S({0x61, 0x63}), 0},
        {S({0xA4A2}), S({0xA4A3}), 0},
    };
    // Each pair is compared in both orders, so a comparison that stops at the end of its first
    // argument alone would be caught by the prefix pairs.
    for (auto &c : cases) {
        EXPECT_EQ(ZAMOKU_str_equal(c.a.data(), c.b.data()), c.equal);
        EXPECT_EQ(ZAMOKU_str_equal(c.b.data(), c.a.data()), c.equal);
    }
    // A null pointer equals nothing: not the empty Str, and not even another null.
    EXPECT_EQ(ZAMOKU_str_equal(S({}).data(), nullptr), 0);
    EXPECT_EQ(ZAMOKU_str_equal(nullptr, S({}).data()), 0);
    EXPECT_EQ(ZAMOKU_str_equal(nullptr, nullptr), 0);
}

TEST(Str, NewCopiesExactly)
{
    auto src = S({0x61, 0xA4A2, 0x8FB0A1});
    StrPtr copy(ZAMOKU_Str_new(src.data()));
    // The copy must have a buffer of its own, since StrPtr owns it separately from the vector that
    // holds the source.
    EXPECT_NE(copy.get(), src.data());
    EXPECT_EQ(chars(copy.get()), chars(src.data()));
}

TEST(Str, InsertCharBounds)
{
    // max_buf counts elements, the terminator included, so an insertion needs len + 2 <= max_buf.
    // Two characters plus the new one and the 0 take 4 elements: max_buf 4 is accepted and 3 is
    // refused. The valid positions are 0 to len.
    struct {
        std::vector<ZAMOKU_Char> str;
        int pos, max_buf;
        bool ok;
        std::vector<ZAMOKU_Char> result;
    } cases[] = {
        {S({0x61}), 0, 3, true, V({0x7A, 0x61})},
        {S({0x61}), 1, 3, true, V({0x61, 0x7A})},       // pos = len appends
        {S({0x61, 0x62}), 1, 3, false, V({0x61, 0x62})}, // no room left
        {S({0x61, 0x62}), 1, 4, true, V({0x61, 0x7A, 0x62})},
        {S({0x61}), -1, 10, false, V({0x61})},
        {S({0x61}), 2, 10, false, V({0x61})},
        {S({}), 0, 2, true, V({0x7A})},
        {S({}), 0, 1, false, V({})},
    };
    for (auto &c : cases) {
        std::vector<ZAMOKU_Char> buf = c.str;
        // The filler is nonzero, so an insertion that failed to write the terminator would read on
        // into it and give extra characters.
        buf.resize(16, 0xDEAD);  // room beyond max_buf is never touched by a refusal
        // The edit is done in place: success returns the buffer passed in, a refusal returns null
        // and leaves the text alone.
        ZAMOKU_Char *r = ZAMOKU_Str_insert_Char(buf.data(), c.pos, 0x7A, c.max_buf);
        EXPECT_EQ(r != nullptr, c.ok) << "pos " << c.pos << " max " << c.max_buf;
        if (r) {
            EXPECT_EQ(r, buf.data());
        }
        EXPECT_EQ(chars(buf.data()), c.result);
    }
}

TEST(Str, InsertStrIsOneElementStricter)
{
    // The room needed here is len + inserted len + 1 < max_buf. One character into one takes 3
    // elements with the terminator, so max_buf 3 is refused and 4 accepted, while the
    // single-character insertion above accepts 3 for the same text.
    struct {
        std::vector<ZAMOKU_Char> str, istr;
        int pos, max_buf;
        std::vector<ZAMOKU_Char> result;  // unchanged when refused
    } cases[] = {
        {S({0x61}), S({0x62}), 0, 3, V({0x61})},             // would fill the array exactly
        {S({0x61}), S({0x62}), 0, 4, V({0x62, 0x61})},
        {S({0x61}), S({0x62}), 1, 4, V({0x61, 0x62})},
        {S({0x61, 0x64}), S({0x62, 0x63}), 1, 6, V({0x61, 0x62, 0x63, 0x64})},
        {S({0x61}), S({}), 1, 3, V({0x61})},
        {S({0x61}), S({0x62}), -1, 10, V({0x61})},
        {S({0x61}), S({0x62}), 2, 10, V({0x61})},
    };
    for (auto &c : cases) {
        std::vector<ZAMOKU_Char> buf = c.str;
        buf.resize(16, 0);
        // The result is judged by the text alone, so a refusal shows as an unchanged Str.
        ZAMOKU_Str_insert_Str(buf.data(), c.pos, c.istr.data(), c.max_buf);
        EXPECT_EQ(chars(buf.data()), c.result) << "pos " << c.pos << " max " << c.max_buf;
    }
}

TEST(Str, DeleteClearChop)
{
    auto s = S({0x61, 0x62, 0x63});
    // Only 0 to len - 1 can be deleted. Position 3 of a three-character Str is its terminator, and
    // removing that would leave the text without an end.
    EXPECT_EQ(ZAMOKU_Str_delete_Char(s.data(), 3), nullptr);  // pos = len
    EXPECT_EQ(ZAMOKU_Str_delete_Char(s.data(), -1), nullptr);
    EXPECT_EQ(chars(s.data()), V({0x61, 0x62, 0x63}));
    EXPECT_EQ(ZAMOKU_Str_delete_Char(s.data(), 2), s.data());
    EXPECT_EQ(chars(s.data()), V({0x61, 0x62}));
    EXPECT_EQ(ZAMOKU_Str_delete_Char(s.data(), 0), s.data());
    EXPECT_EQ(chars(s.data()), V({0x62}));

    // Chop drops the last character, here the only one left, which leads to the empty case below.
    ZAMOKU_Str_chop(s.data());
    EXPECT_EQ(chars(s.data()), V({}));
    ZAMOKU_Str_chop(s.data());  // empty: nothing changes
    EXPECT_EQ(chars(s.data()), V({}));

    auto t = S({1, 2});
    ZAMOKU_Str_clear(t.data());
    EXPECT_EQ(ZAMOKU_Str_len(t.data()), 0);
}

TEST(Str, New2DecodesTheCurrentEncoding)
{
    // EUC-JP and Shift_JIS characters keep their bytes packed in order, so A4 A2 becomes 0xA4A2,
    // while UTF-8 gives the code point, E3 81 82 becoming 0x3042. Some literals are split in two
    // because a hex escape would otherwise take a following letter such as A or b as another
    // digit.
    struct {
        ZAMOKU_Encoding enc;
        const char *bytes;
        std::vector<ZAMOKU_Char> result;
    } cases[] = {
        {ZAMOKU_EUCJP, "", V({})},
        {ZAMOKU_EUCJP, "\xA4\xA2" "A", V({0xA4A2, 0x41})},
        {ZAMOKU_EUCJP, "\x8E\xB1\x8F\xB0\xA1", V({0x8EB1, 0x8FB0A1})},
        {ZAMOKU_UTF8, "\xE3\x81\x82" "a", V({0x3042, 0x61})},
        {ZAMOKU_UTF8, "\x61\x80\x62", V({0x61})},        // a lone 0x80 reads as 0 and ends the Str
        {ZAMOKU_UTF8, "\xC0\x80z", V({})},               // so does the overlong 0
        {ZAMOKU_SJIS, "\x82\xA0" "b", V({0x82A0, 0x62})},
        // Bytes that start no character are left out, and decoding goes on.
        {ZAMOKU_EUCJP, "a\x80\x9F" "b", V({0x61, 0x62})},
        {ZAMOKU_SJIS, "a\xB1\xF5" "b", V({0x61, 0x62})},
        {ZAMOKU_UTF8, "a\xFE\xFF" "b", V({0x61, 0x62})},
        // A sequence cut short by the end is left out.
        {ZAMOKU_EUCJP, "a\xA4", V({0x61})},
        {ZAMOKU_EUCJP, "a\x8F\xB0", V({0x61})},
        {ZAMOKU_SJIS, "a\x82", V({0x61})},
        {ZAMOKU_UTF8, "a\xE3\x81", V({0x61})},
        {ZAMOKU_UTF8, "a\xFC\x80\x80\x80\x80", V({0x61})},
    };
    for (auto &c : cases) {
        // The encoding has to be set before the call, because ZAMOKU_Str_new2 is given only the
        // bytes.
        EncodingScope enc(c.enc);
        StrPtr s(ZAMOKU_Str_new2(c.bytes));
        EXPECT_EQ(chars(s.get()), c.result) << "encoding " << c.enc << " bytes " << c.bytes;
    }
}

TEST(Str, TokenizeSplitsFields)
{
    EncodingScope enc(ZAMOKU_EUCJP);
    // The space is at index 3 and the newline at 7. The first call stops just past the space, at
    // 4, and the second just past the newline, at 8, which is the end. Further calls give empty
    // fields and stay at 8.
    const char *line = "abc def\n";
    int pos = 0;
    struct {
        std::vector<ZAMOKU_Char> field;
        int pos;
    } expected[] = {{V({0x61, 0x62, 0x63}), 4}, {V({0x64, 0x65, 0x66}), 8}, {V({}), 8}, {V({}), 8}};
    for (auto &e : expected) {
        StrPtr f(ZAMOKU_cstr_tokenize(line, ' ', &pos));
        EXPECT_EQ(chars(f.get()), e.field);
        EXPECT_EQ(pos, e.pos);
    }

    // Delimiters are matched against whole decoded characters, not bytes: in Shift_JIS 83 5C is
    // one character, so its second byte does not split the field at a backslash. Two delimiters in
    // a row give an empty field between them.
    struct {
        ZAMOKU_Encoding enc;
        const char *line;
        char delim;
        std::vector<std::vector<ZAMOKU_Char>> fields;
    } cases[] = {
        {ZAMOKU_EUCJP, "a//b", '/', {V({0x61}), V({}), V({0x62}), V({})}},
        {ZAMOKU_EUCJP, "a/\n", '/', {V({0x61}), V({}), V({})}},
        {ZAMOKU_EUCJP, "a b\r\n", ' ', {V({0x61}), V({0x62, 0x0D}), V({})}},  // CR stays in the field
        {ZAMOKU_SJIS, "\x83\x5C/x", '\\', {V({0x835C, 0x2F, 0x78})}},     // 5C inside a character
        {ZAMOKU_SJIS, "\x83\x5C\\x", '\\', {V({0x835C}), V({0x78})}},
        {ZAMOKU_UTF8, "\xE3\x81\x82\t\xE3\x81\x84", '\t', {V({0x3042}), V({0x3044})}},
        {ZAMOKU_EUCJP, "a\x80" "b c", ' ', {V({0x61, 0x62}), V({0x63})}},  // bad byte left out
        {ZAMOKU_EUCJP, "ab\xA4", ' ', {V({0x61, 0x62}), V({})}},           // cut short at the end
        {ZAMOKU_EUCJP, "x\xFF", '\xFF', {V({0x78}), V({})}},               // non-ASCII delimiter never matches
    };
    for (auto &c : cases) {
        EncodingScope e(c.enc);
        // One position is carried through all the fields of a case, as each call resumes where the
        // last one stopped.
        int p = 0;
        for (auto &field : c.fields) {
            StrPtr f(ZAMOKU_cstr_tokenize(c.line, c.delim, &p));
            EXPECT_EQ(chars(f.get()), field) << c.line;
            // Even a character cut short by the end must not carry the position past the
            // terminator, or the next call would start outside the line.
            EXPECT_LE(p, static_cast<int>(strlen(c.line)));
        }
    }
}

TEST(Str, TokenizeOutsideTheLineGivesTheEmptyField)
{
    // In "abc" index 3 is the end, so 4 is the first position outside it. Such positions come back
    // unchanged instead of being clamped.
    for (int start : {-5, 4, 1000}) {
        int pos = start;
        StrPtr f(ZAMOKU_cstr_tokenize("abc", ' ', &pos));
        EXPECT_EQ(chars(f.get()), V({}));
        EXPECT_EQ(pos, start);
    }
}

TEST(XStr, ConstructorsSetLengthAndCapacity)
{
    auto abc = S({0x61, 0x62, 0x63});
    // The capacity counts the terminator and is the larger of len + 1 and the size asked for:
    // "abc" with 2 or -7 gets 4, and with 100 gets 100.
    struct {
        const char *what;
        XStrPtr x;
        int len, max;
    } cases[] = {
        {"new1", XStrPtr(ZAMOKU_XStr_new1(abc.data())), 3, 4},
        {"new1 empty", XStrPtr(ZAMOKU_XStr_new1(S({}).data())), 0, 1},
        {"new2 small", XStrPtr(ZAMOKU_XStr_new2(abc.data(), 2)), 3, 4},
        {"new2 large", XStrPtr(ZAMOKU_XStr_new2(abc.data(), 100)), 3, 100},
        {"new2 negative", XStrPtr(ZAMOKU_XStr_new2(abc.data(), -7)), 3, 4},
        {"new3", XStrPtr(ZAMOKU_XStr_new3("abc")), 3, 4},
        {"new4 empty", XStrPtr(ZAMOKU_XStr_new4("", 2048)), 0, 2048},
        {"new4 small", XStrPtr(ZAMOKU_XStr_new4("abcd", 2)), 4, 5},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.x->len, c.len) << c.what;
        EXPECT_EQ(c.x->max, c.max) << c.what;
        // The stored len must agree with where the terminator really is in buf.
        EXPECT_EQ(ZAMOKU_Str_len(c.x->buf), c.len) << c.what;
    }
    XStrPtr big(ZAMOKU_XStr_new2(abc.data(), 50));
    XStrPtr copy(ZAMOKU_XStr_new5(big.get()));
    // The copy keeps the source's capacity of 50 and is not cut down to the 4 elements its text
    // needs.
    EXPECT_EQ(copy->max, 50);
    EXPECT_EQ(copy->len, 3);
    EXPECT_NE(copy->buf, big->buf);
    EXPECT_EQ(chars(copy->buf), chars(abc.data()));
}

TEST(XStr, GrowthDoublesTheNeededSize)
{
    XStrPtr x(ZAMOKU_XStr_new1(S({0x61, 0x62, 0x63}).data()));
    ZAMOKU_XStr_insert_Char(x.get(), 3, 0x64);
    // Four characters and a terminator need 5 elements, more than the 4 there are, so the new
    // capacity is twice 5.
    EXPECT_EQ(x->max, 10);

    XStrPtr e(ZAMOKU_XStr_new1(S({}).data()));
    // Growth comes as soon as the needed size reaches max, not only when it passes it. The third
    // append needs 4 elements with max at 4, so max becomes 8; the seventh needs 8 with max at 8,
    // so it becomes 16.
    int expected_max[] = {4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 7; i++) {
        ZAMOKU_XStr_insert_Char(e.get(), e->len, 0x30 + i);
        EXPECT_EQ(e->max, expected_max[i]) << "after append " << i + 1;
        EXPECT_EQ(e->len, i + 1);
        EXPECT_GE(e->max, e->len + 2);  // a spare element beyond the terminator
    }
    EXPECT_EQ(chars(e->buf), V({0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36}));

    // Many appends reallocate only a logarithmic number of times.
    XStrPtr l(ZAMOKU_XStr_new4("", 1));
    int grows = 0, last = l->max;
    for (int i = 0; i < 100000; i++) {
        ZAMOKU_XStr_insert_Char(l.get(), l->len, 0x61);
        // The comma makes both the count and the update of last part of the if.
        if (l->max != last) grows++, last = l->max;
    }
    EXPECT_EQ(l->len, 100000);
    // From 1 the capacity goes to 4 and then doubles up to 131072, which makes 16 growths; the
    // limit leaves some slack.
    EXPECT_LE(grows, 20);
}

TEST(XStr, Edits)
{
    XStrPtr x(ZAMOKU_XStr_new3("ac"));
    ZAMOKU_XStr_insert_Char(x.get(), 1, 0x62);
    EXPECT_EQ(chars(x->buf), V({0x61, 0x62, 0x63}));
    // With three characters the last valid position is 3, where the insertion would append.
    ZAMOKU_XStr_insert_Char(x.get(), 5, 0x7A);  // refused position, text unchanged
    ZAMOKU_XStr_insert_Char(x.get(), -1, 0x7A);
    EXPECT_EQ(x->len, 3);
    ZAMOKU_XStr_insert_Str(x.get(), 0, S({0x31, 0x32}).data());
    EXPECT_EQ(chars(x->buf), V({0x31, 0x32, 0x61, 0x62, 0x63}));
    ZAMOKU_XStr_insert_Str(x.get(), 9, S({0x39}).data());
    EXPECT_EQ(x->len, 5);
    // Insertion accepts a position equal to len, but deletion does not, as no character stands
    // there.
    ZAMOKU_XStr_delete_Char(x.get(), 5);  // refused
    EXPECT_EQ(x->len, 5);
    ZAMOKU_XStr_delete_Char(x.get(), 0);
    EXPECT_EQ(chars(x->buf), V({0x32, 0x61, 0x62, 0x63}));
    EXPECT_EQ(x->len, 4);
    ZAMOKU_XStr_concat_Str(x.get(), S({0x64}).data());
    EXPECT_EQ(chars(x->buf), V({0x32, 0x61, 0x62, 0x63, 0x64}));
    int max = x->max;
    ZAMOKU_XStr_clear(x.get());
    EXPECT_EQ(x->len, 0);
    // Clearing empties the text but keeps the allocated room for later edits.
    EXPECT_EQ(x->max, max);
    EXPECT_EQ(chars(x->buf), V({}));
    ZAMOKU_XStr_copy_Str(x.get(), S({0x78, 0x79}).data());
    EXPECT_EQ(chars(x->buf), V({0x78, 0x79}));
    EXPECT_EQ(x->len, 2);
}

TEST(XStr, Slice)
{
    // Both ends of a slice are inclusive, so 1..3 gives three characters. The last valid end is
    // len - 1, here 4, and start must not exceed end.
    auto src = S({0x30, 0x31, 0x32, 0x33, 0x34});
    struct {
        int start, end;
        std::vector<ZAMOKU_Char> result;
    } cases[] = {
        {1, 3, V({0x31, 0x32, 0x33})},
        {4, 4, V({0x34})},
        {0, 4, V({0x30, 0x31, 0x32, 0x33, 0x34})},
        {0, -1, V({0x7A})},  // refusals leave dest as it was
        {-1, 2, V({0x7A})},
        {2, 5, V({0x7A})},
        {3, 2, V({0x7A})},
    };
    for (auto &c : cases) {
        // The "z" is a marker: a successful slice replaces it, and a refused one leaves it with
        // length 1.
        XStrPtr dest(ZAMOKU_XStr_new3("z"));
        ZAMOKU_XStr_slice_Str(dest.get(), src.data(), c.start, c.end);
        EXPECT_EQ(chars(dest->buf), c.result) << c.start << ".." << c.end;
        EXPECT_EQ(dest->len, static_cast<int>(c.result.size()));
    }
}

// Inserting a string's own text into it works as if the text were copied first.
TEST(XStr, EditsWithTheirOwnText)
{
    XStrPtr x(ZAMOKU_XStr_new3("abc"));  // no spare room: the insertion must grow
    // Growing may move the buffer while the argument still points into the old one. The whole
    // "abc" goes in after the first a, giving a + abc + bc.
    ZAMOKU_XStr_insert_Str(x.get(), 1, x->buf);
    EXPECT_EQ(chars(x->buf), chars(ascii("aabcbc").data()));
    // x->buf is read anew for each call, since an earlier growth may have moved it. Offset 4 of
    // "aabcbc" is "bc", which is added at the end.
    ZAMOKU_XStr_concat_Str(x.get(), x->buf + 4);
    EXPECT_EQ(chars(x->buf), chars(ascii("aabcbcbc").data()));
    // Source and destination overlap here: the text from offset 2 moves to the front of the same
    // buffer.
    ZAMOKU_XStr_copy_Str(x.get(), x->buf + 2);
    EXPECT_EQ(chars(x->buf), chars(ascii("bcbcbc").data()));
    // Positions 1 to 2 of "bcbcbc" are "cb", taken from the very buffer that receives them.
    ZAMOKU_XStr_slice_Str(x.get(), x->buf, 1, 2);
    EXPECT_EQ(chars(x->buf), chars(ascii("cb").data()));
    EXPECT_EQ(x->len, 2);
}
