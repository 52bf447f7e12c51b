// SPDX-License-Identifier: Zlib
// Every character each encoding defines, checked against glibc's iconv: it
// decodes to its packed bytes (or code point), writes back to the same bytes,
// and the kana and full-width mappings agree with iconv's view of the same
// characters.
#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>

#include "encoding.h"
#include "test_util.h"

namespace {

// Decodes one character's bytes with iconv; 0 when iconv rejects them.
class ToUnicode {
public:
    explicit ToUnicode(const char *charset) : cd_(iconv_open("UTF-32BE", charset)) {}
    ~ToUnicode()
    {
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    uint32_t operator()(const std::string &bytes)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(bytes.data());
        size_t il = bytes.size();
        unsigned char out[8];
        char *op = reinterpret_cast<char *>(out);
        size_t ol = sizeof out;
        if (iconv(cd_, &in, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4) return 0;
        return uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
    }

private:
    iconv_t cd_;
};

std::string bytes_of(ZAMOKU_Char c)
{
    char b[5];
    ZAMOKU_Char_to_char(c, b);
    return b;
}

// Checks one character of a packed encoding: reader, decoder and writer.
void check_packed(const std::string &seq, ZAMOKU_Char expected)
{
    int pos = 0;
    ASSERT_EQ(ZAMOKU_get_sc(seq.c_str(), &pos), expected) << std::hex << expected;
    ASSERT_EQ(pos, static_cast<int>(seq.size()));
    StrPtr s(ZAMOKU_Str_new2(seq.c_str()));
    ASSERT_EQ(chars(s.get()), V({expected}));
    char out[8];
    ASSERT_NE(ZAMOKU_Str_to_cstr(s.get(), out, sizeof out), nullptr);
    ASSERT_EQ(std::string(out), seq);
}

// The kana mappings must move exactly the Unicode hiragana U+3041-U+3093 and
// katakana U+30A1-U+30F3 that the encoding holds, by one row.
void check_kana(ToUnicode &uni, ZAMOKU_Char c, uint32_t u, ZAMOKU_Char (*to_kata)(ZAMOKU_Char),
                ZAMOKU_Char (*to_hira)(ZAMOKU_Char))
{
    uint32_t kata = (u >= 0x3041 && u <= 0x3093) ? u + 0x60 : u;
    uint32_t hira = (u >= 0x30A1 && u <= 0x30F3) ? u - 0x60 : u;
    ASSERT_EQ(uni(bytes_of(to_kata(c))), kata) << std::hex << c;
    ASSERT_EQ(uni(bytes_of(to_hira(c))), hira) << std::hex << c;
}

} // namespace

TEST(Oracle, EucJp)
{
    EncodingScope e(ZAMOKU_EUCJP);
    ToUnicode uni("EUC-JP");
    ASSERT_TRUE(uni.ok());
    int jis0208 = 0, kana = 0, jis0212 = 0;
    for (int b1 = 0xA1; b1 <= 0xFE; b1++)
        for (int b2 = 0xA1; b2 <= 0xFE; b2++) {
            std::string seq{char(b1), char(b2)};
            uint32_t u = uni(seq);
            if (u == 0) continue;
            jis0208++;
            check_packed(seq, ZAMOKU_Char(b1 << 8 | b2));
            check_kana(uni, ZAMOKU_Char(b1 << 8 | b2), u, ZAMOKU_hiragana_to_katakana_eucjp,
                       ZAMOKU_katakana_to_hiragana_eucjp);
        }
    for (int b2 = 0xA1; b2 <= 0xDF; b2++) {
        std::string seq{char(0x8E), char(b2)};
        if (uni(seq) == 0) continue;
        kana++;
        check_packed(seq, ZAMOKU_Char(0x8E00 | b2));
    }
    for (int b2 = 0xA1; b2 <= 0xFE; b2++)
        for (int b3 = 0xA1; b3 <= 0xFE; b3++) {
            std::string seq{char(0x8F), char(b2), char(b3)};
            if (uni(seq) == 0) continue;
            jis0212++;
            check_packed(seq, ZAMOKU_Char(0x8F0000 | b2 << 8 | b3));
        }
    EXPECT_GE(jis0208, 6879);  // the whole of JIS X 0208 was seen
    EXPECT_EQ(kana, 63);
    EXPECT_GE(jis0212, 5801);
}

TEST(Oracle, ShiftJis)
{
    EncodingScope e(ZAMOKU_SJIS);
    ToUnicode uni("SJIS");
    ASSERT_TRUE(uni.ok());
    int defined = 0, outside = 0;
    for (int b1 = 0x81; b1 <= 0xFC; b1++) {
        if (b1 >= 0xA0 && b1 <= 0xDF) continue;
        for (int b2 = 0x40; b2 <= 0xFC; b2++) {
            if (b2 == 0x7F) continue;
            std::string seq{char(b1), char(b2)};
            uint32_t u = uni(seq);
            if (u == 0) continue;
            if (b1 >= 0xF0) {  // iconv's extension rows: no character of this library
                int pos = 0;
                ASSERT_EQ(ZAMOKU_get_sc(seq.c_str(), &pos), ZAMOKU_BAD_CHAR);
                ASSERT_EQ(pos, 0);
                outside++;
                continue;
            }
            defined++;
            check_packed(seq, ZAMOKU_Char(b1 << 8 | b2));
            check_kana(uni, ZAMOKU_Char(b1 << 8 | b2), u, ZAMOKU_hiragana_to_katakana_sjis,
                       ZAMOKU_katakana_to_hiragana_sjis);
        }
    }
    EXPECT_GE(defined, 6879);
    for (int b = 1; b < 0x7F; b++) check_packed(std::string(1, char(b)), ZAMOKU_Char(b));
    (void)outside;
}

TEST(Oracle, Utf8UpToTenFFFF)
{
    EncodingScope e(ZAMOKU_UTF8);
    std::vector<ZAMOKU_Char> cps;
    std::string utf32;
    for (uint32_t cp = 1; cp <= 0x10FFFF; cp++) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;  // not characters
        cps.push_back(cp);
        for (int s = 24; s >= 0; s -= 8) utf32.push_back(char(cp >> s));
    }
    iconv_t cd = iconv_open("UTF-8", "UTF-32BE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string utf8(utf32.size(), '\0');
    char *in = utf32.data(), *out = utf8.data();
    size_t il = utf32.size(), ol = utf8.size();
    ASSERT_NE(iconv(cd, &in, &il, &out, &ol), static_cast<size_t>(-1));
    iconv_close(cd);
    utf8.resize(utf8.size() - ol);

    StrPtr s(ZAMOKU_Str_new2(utf8.c_str()));
    ASSERT_EQ(chars(s.get()), cps);
    std::string back(utf8.size() + 1, '\0');
    ASSERT_NE(ZAMOKU_Str_to_cstr(s.get(), back.data(), back.size()), nullptr);
    ASSERT_EQ(back.c_str(), utf8);

    // Character by character, each read advances by the bytes iconv wrote.
    int pos = 0;
    for (ZAMOKU_Char cp : cps) {
        int before = pos;
        ASSERT_EQ(ZAMOKU_get_sc(utf8.c_str(), &pos), cp);
        int expected_len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        ASSERT_EQ(pos - before, expected_len) << std::hex << cp;
    }
    for (uint32_t u = 0x3000; u <= 0x30FF; u++) {
        uint32_t kata = (u >= 0x3041 && u <= 0x3096) ? u + 0x60 : u;
        uint32_t hira = (u >= 0x30A1 && u <= 0x30F6) ? u - 0x60 : u;
        EXPECT_EQ(ZAMOKU_hiragana_to_katakana_utf8(u), kata);
        EXPECT_EQ(ZAMOKU_katakana_to_hiragana_utf8(u), hira);
    }
}

// The three tables name the same characters: what iconv reads from the
// EUC-JP and Shift_JIS entries is the code point of the UTF-8 entry.
TEST(Oracle, FullWidthTablesAgree)
{
    ToUnicode euc("EUC-JP"), sjis("SJIS");
    for (ZAMOKU_Char c = 0x20; c <= 0x7E; c++) {
        ZAMOKU_Char u, ue, us;
        {
            EncodingScope e(ZAMOKU_UTF8);
            u = ZAMOKU_latin_to_jisx0208_Char(c);
        }
        {
            EncodingScope e(ZAMOKU_EUCJP);
            ue = euc(bytes_of(ZAMOKU_latin_to_jisx0208_Char(c)));
        }
        {
            EncodingScope e(ZAMOKU_SJIS);
            us = sjis(bytes_of(ZAMOKU_latin_to_jisx0208_Char(c)));
        }
        uint32_t expected = c == 0x5C ? 0xFF3C : u;  // UTF-8 keeps the reverse solidus as typed
        EXPECT_EQ(ue, expected) << std::hex << c;
        EXPECT_EQ(us, expected) << std::hex << c;
        EXPECT_GE(expected, 0x2000u) << "not a full-width character: " << std::hex << c;
    }
}

// Drawing takes every code of two bytes, and every three-byte code after
// EUC-JP's 0x8F, to the one character iconv reads from its bytes, and to
// U+FFFD where iconv reads none, or more than one.
TEST(Oracle, DrawnAsIconvReadsEachCode)
{
    struct {
        const zamoku::Encoding &encoding;
        const char *charset;
        ZAMOKU_Char first, last;
        int least;  // characters the range holds at the least
    } cases[] = {
        {zamoku::eucjp_encoding, "EUC-JP", 0x0101, 0xFFFF, 6879 + 63},  // JIS X 0208 and half-width katakana
        {zamoku::eucjp_encoding, "EUC-JP", 0x8F0101, 0x8FFFFF, 5801},     // JIS X 0212
        {zamoku::sjis_encoding, "SJIS", 0x0101, 0xFFFF, 6879},
    };
    for (const auto &c : cases) {
        ToUnicode uni(c.charset);
        ASSERT_TRUE(uni.ok());
        int characters = 0;
        for (ZAMOKU_Char code = c.first; code <= c.last; code++) {
            if ((code & 0xFF) == 0 || (code >> 8 & 0xFF) == 0) continue;  // a zero byte: fewer bytes
            uint32_t u = uni(bytes_of(code));
            characters += u != 0;
            ASSERT_EQ(c.encoding.to_unicode(code), u != 0 ? u : 0xFFFDu) << c.charset << " " << std::hex << code;
        }
        EXPECT_GE(characters, c.least) << c.charset;
    }
    // One byte: ASCII as itself, Shift_JIS's half-width katakana as iconv reads them.
    ToUnicode sjis("SJIS");
    for (ZAMOKU_Char b = 0xA1; b <= 0xDF; b++) EXPECT_EQ(zamoku::sjis_encoding.to_unicode(b), sjis(bytes_of(b)));
    for (ZAMOKU_Char b = 1; b < 0x80; b++) {
        EXPECT_EQ(zamoku::eucjp_encoding.to_unicode(b), b);
        EXPECT_EQ(zamoku::sjis_encoding.to_unicode(b), b);
    }
}
