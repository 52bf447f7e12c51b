// SPDX-License-Identifier: Zlib
// encoding_utf8.cpp: UTF-8 in its six-byte form, a code being the code
// point (up to 0x7FFFFFFF); following bytes are taken without examining
// their top bits, and DEL is a character.
#include <bit>
#include <iterator>

#include "encoding.h"

namespace zamoku {
namespace {

// A byte's length is the count of one bits at its top; a lone following
// byte 80-BF is a character of its own, read from its low seven bits.
constexpr LeadRange lead_ranges[] = {
    {0x01, 0x7F, 1}, {0x80, 0xBF, 1}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3},
    {0xF0, 0xF7, 4}, {0xF8, 0xFB, 5}, {0xFC, 0xFD, 6},
};  // FE and FF start nothing
constexpr LeadTable lead = lead_table(lead_ranges);

// The plain forms: the shortest forms of up to three bytes (E0 80-9F would
// be an overlong one).
constexpr LeadRange plain_leads[] = {{0x01, 0x7F, 1}, {0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}};
constexpr LeadRange plain_follow[] = {{0x80, 0xBF, 0}};
constexpr PlainForms plain = plain_forms(plain_leads, plain_follow, 0xE0, 0xA0);
static_assert(plain_within(plain, lead), "a plain form the reader reads otherwise");

ZAMOKU_Char read(const unsigned char *s, int &p)
{
    unsigned b = s[p];
    if (b < 0x80) {
        if (b != 0) p++;
        return b;
    }
    int n = lead[b];
    if (n == 0) return ZAMOKU_BAD_CHAR;
    ZAMOKU_Char v = b & (0xFFu >> std::countl_one(static_cast<unsigned char>(b)));
    for (int i = 1; i < n; i++) {
        unsigned c = s[p + i];
        if (c == 0) {
            p += i;
            return ZAMOKU_BAD_CHAR;
        }
        v = v << 6 | (c & 0x3F);
    }
    p += n;
    return v;
}

// The forms of up to three bytes are the common ones, read by their length;
// the lone following bytes and the long forms go through read().
constexpr LeadTable fast_lengths()
{
    LeadTable t = lead;
    for (unsigned b = 0x80; b < 0xC0; b++) t[b] = 0;
    for (unsigned b = 0xF0; b < 0x100; b++) t[b] = 0;
    return t;
}

struct Form {
    static constexpr bool del_is_char = true;
    static constexpr LeadTable fast = fast_lengths();
    static ZAMOKU_Char one(const unsigned char *c) { return c[0]; }
    static ZAMOKU_Char two(const unsigned char *c) { return ZAMOKU_Char(c[0] & 0x1F) << 6 | (c[1] & 0x3F); }
    static ZAMOKU_Char three(const unsigned char *c)
    {
        return ZAMOKU_Char(c[0] & 0x0F) << 12 | ZAMOKU_Char(c[1] & 0x3F) << 6 | (c[2] & 0x3F);
    }
};

constexpr FieldDecoder field = decode_field<Form, read>;

int length(ZAMOKU_Char c)
{
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    if (c < 0x200000) return 4;
    if (c < 0x4000000) return 5;
    if (c <= 0x7FFFFFFF) return 6;
    return 0;  // not a code point at all
}

unsigned char *write(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    static constexpr unsigned char first[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (size == 0) return nullptr;
    size_t count = 0;
    for (; *str != 0; str++) {
        ZAMOKU_Char c = *str;
        int len = length(c);
        if (len == 0 || count + len >= size) return nullptr;  // whole characters only
        if (len == 1) {
            cstr[count++] = static_cast<unsigned char>(c);
            continue;
        }
        cstr[count++] = static_cast<unsigned char>(first[len] | c >> 6 * (len - 1));
        for (int i = len - 2; i >= 0; i--)
            cstr[count++] = static_cast<unsigned char>(0x80 | (c >> 6 * i & 0x3F));
    }
    cstr[count] = 0;
    return cstr;
}

size_t size(const ZAMOKU_Char *str)
{
    size_t count = 1;
    for (; *str != 0; str++) {
        int len = length(*str);
        if (len == 0) return 0;
        count += static_cast<size_t>(len);
    }
    return count;
}

constexpr KanaRange kana[] = {{0x3041, 0x3096, 0x60}};

constexpr ZAMOKU_Char latin[] = {
#include "jisx0208_utf8_latin_table"
};
static_assert(std::size(latin) == 128);

// A code is its own code point, but for the surrogates and what lies
// beyond Unicode.
ZAMOKU_Char to_unicode(ZAMOKU_Char c) { return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? replacement_char : c; }

} // namespace

constinit const Encoding utf8_encoding = {
    .id = ZAMOKU_UTF8,
    .name = "UTF-8",
    .lead = lead,
    .plain = plain,
    .read = read,
    .decode = decode_all<Form, read, false>,
    .decode_field = field,
    .tokenize = tokenize<field>,
    .write = write,
    .size = size,
    .latin = latin,
    .to_katakana = to_katakana<std::size(kana), kana>,
    .to_hiragana = to_hiragana<std::size(kana), kana>,
    .reading_marker = 0x25BD,
    .candidate_marker = 0x25BC,
    .to_unicode = to_unicode,
};

} // namespace zamoku
