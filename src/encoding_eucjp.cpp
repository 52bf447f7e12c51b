// SPDX-License-Identifier: Zlib
// encoding_eucjp.cpp: EUC-JP, a code being the character's bytes packed
// first byte highest: ASCII, two-byte JIS X 0208, half-width katakana after
// 0x8E and three-byte JIS X 0212 after 0x8F.
#include <iterator>

#include "encoding.h"

namespace zamoku {
namespace {

constexpr LeadRange lead_ranges[] = {
    {0x01, 0x7E, 1},
    {0x8E, 0x8E, 2},  // half-width katakana
    {0x8F, 0x8F, 3},  // JIS X 0212
    {0xA0, 0xFF, 2},  // JIS X 0208 lies in A1A1-FEFE; the rest is read alike
};                    // 0x7F-0x8D and 0x90-0x9F start nothing
constexpr LeadTable lead = lead_table(lead_ranges);

// The plain forms: ASCII without DEL and the two- and three-byte forms of
// bytes A1-FE.
constexpr LeadRange plain_leads[] = {{0x01, 0x7E, 1}, {0x8E, 0x8E, 2}, {0x8F, 0x8F, 3}, {0xA1, 0xFE, 2}};
constexpr LeadRange plain_follow[] = {{0xA1, 0xFE, 0}};
constexpr PlainForms plain = plain_forms(plain_leads, plain_follow);
static_assert(plain_within(plain, lead), "a plain form the reader reads otherwise");

struct Form : PackedForm {
    static constexpr bool del_is_char = false;
    static constexpr const LeadTable &fast = lead;
};

constexpr Reader read = read_by_lead<lead>;
constexpr FieldDecoder field = decode_field<Form, read>;

constexpr KanaRange kana[] = {{0xA4A1, 0xA4F3, 0x100}};  // rows 4 and 5 of JIS X 0208

constexpr ZAMOKU_Char latin[] = {
#include "jisx0208_eucjp_latin_table"
};
static_assert(std::size(latin) == 128);

constexpr uint16_t jisx0208[] = {
#include "jisx0208_eucjp_unicode_table"
};
static_assert(std::size(jisx0208) == jis_table_size);

constexpr uint16_t jisx0212[] = {
#include "jisx0212_eucjp_unicode_table"
};
static_assert(std::size(jisx0212) == jis_table_size);

// Whether the two bytes of a JIS code lie in the grid, A1-FE each.
bool in_grid(unsigned first, unsigned second) { return first - 0xA1 < jis_cells && second - 0xA1 < jis_cells; }

// ASCII is drawn as itself; the three kinds of character through their
// tables or rule; any other code is no character of EUC-JP.
ZAMOKU_Char to_unicode(ZAMOKU_Char c)
{
    unsigned first = c >> 8 & 0xFF, second = c & 0xFF;
    if (c < 0x80) return c;
    if (c <= 0xFFFF) {
        if (first == 0x8E) return is_halfwidth_kana(second) ? halfwidth_kana_unicode(second) : replacement_char;
        if (in_grid(first, second)) return jis_unicode(jisx0208, first - 0xA1, second - 0xA1);
    } else if (c >> 16 == 0x8F && in_grid(first, second)) {
        return jis_unicode(jisx0212, first - 0xA1, second - 0xA1);
    }
    return replacement_char;
}

} // namespace

constinit const Encoding eucjp_encoding = {
    .id = ZAMOKU_EUCJP,
    .name = "EUC-JP",
    .lead = lead,
    .plain = plain,
    .read = read,
    .decode = decode_all<Form, read, true>,
    .decode_field = field,
    .tokenize = tokenize<field>,
    .write = write_packed,
    .size = packed_size,
    .latin = latin,
    .to_katakana = to_katakana<std::size(kana), kana>,
    .to_hiragana = to_hiragana<std::size(kana), kana>,
    .reading_marker = 0xA2A6,
    .candidate_marker = 0xA2A7,
    .to_unicode = to_unicode,
};

} // namespace zamoku
