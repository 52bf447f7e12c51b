// SPDX-License-Identifier: Zlib
// encoding_sjis.cpp: Shift_JIS, a code being the character's bytes packed
// first byte highest: ASCII and two-byte JIS X 0208.  One-byte half-width
// katakana are not read, though drawn when a Str holds them.
#include <iterator>

#include "encoding.h"

namespace zamoku {
namespace {

constexpr LeadRange lead_ranges[] = {
    {0x01, 0x7E, 1},
    {0x81, 0x9F, 2},
    {0xE0, 0xEF, 2},
};  // 0x7F-0x80, the half-width katakana A0-DF and F0-FF start nothing
constexpr LeadTable lead = lead_table(lead_ranges);

// The plain forms: ASCII without DEL and the two-byte forms whose second
// byte is one Shift_JIS gives.
constexpr LeadRange plain_leads[] = {{0x01, 0x7E, 1}, {0x81, 0x9F, 2}, {0xE0, 0xEF, 2}};
constexpr LeadRange plain_follow[] = {{0x40, 0x7E, 0}, {0x80, 0xFC, 0}};
constexpr PlainForms plain = plain_forms(plain_leads, plain_follow);
static_assert(plain_within(plain, lead), "a plain form the reader reads otherwise");

struct Form : PackedForm {
    static constexpr bool del_is_char = false;
    static constexpr const LeadTable &fast = lead;
};

constexpr Reader read = read_by_lead<lead>;
constexpr FieldDecoder field = decode_field<Form, read>;

// Row 5 skips the second byte 0x7F, so the offset changes at mu.
constexpr KanaRange kana[] = {{0x829F, 0x82DD, 0xA1}, {0x82DE, 0x82F1, 0xA2}};

constexpr ZAMOKU_Char latin[] = {
#include "jisx0208_sjis_latin_table"
};
static_assert(std::size(latin) == 128);

constexpr uint16_t jisx0208[] = {
#include "jisx0208_sjis_unicode_table"
};
static_assert(std::size(jisx0208) == jis_table_size);

// ASCII is drawn as itself, so a backslash stays one where Shift_JIS fonts
// would draw a yen sign; two-byte codes through the table, by the row and
// cell their bytes name (two rows share a first byte).
ZAMOKU_Char to_unicode(ZAMOKU_Char c)
{
    if (c < 0x80) return c;
    if (c <= 0xFF) return is_halfwidth_kana(c) ? halfwidth_kana_unicode(c) : replacement_char;
    if (c > 0xFFFF || lead[c >> 8] != 2) return replacement_char;
    unsigned first = c >> 8, second = c & 0xFF;
    if (second < 0x40 || second == 0x7F || second > 0xFC) return replacement_char;
    unsigned row = (first < 0xA0 ? first - 0x81 : first - 0xC1) * 2 + (second >= 0x9F);
    unsigned cell = second >= 0x9F ? second - 0x9F : second - 0x40 - (second > 0x7F);
    return jis_unicode(jisx0208, row, cell);
}

} // namespace

constinit const Encoding sjis_encoding = {
    .id = ZAMOKU_SJIS,
    .name = "Shift_JIS",
    .lead = lead,
    .plain = plain,
    .read = read,
    .decode = decode_all<Form, read, false>,
    .decode_field = field,
    .tokenize = tokenize<field>,
    .write = write_packed,
    .size = packed_size,
    .latin = latin,
    .to_katakana = to_katakana<std::size(kana), kana>,
    .to_hiragana = to_hiragana<std::size(kana), kana>,
    .reading_marker = 0x81A4,
    .candidate_marker = 0x81A5,
    .to_unicode = to_unicode,
};

} // namespace zamoku
