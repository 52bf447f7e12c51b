// SPDX-License-Identifier: Zlib
// encoding_check.cpp: the well-formedness of bytes in UTF-8, EUC-JP and
// Shift_JIS, and the choice of a file's encoding from it.
#include "encoding_check.h"

#include <array>

namespace encoding_check {

namespace {

struct Names {
    Encoding e;
    const char *option, *display;
};
// Rows stand in the order of the Encoding values, because option_name and display_name index this
// table with the enum cast to a number.
constexpr Names names[] = {
    {Encoding::utf8, "utf8", "UTF-8"}, {Encoding::eucjp, "eucjp", "EUC-JP"}, {Encoding::sjis, "sjis", "Shift_JIS"}};

// A byte range, both ends included.
struct Range {
    unsigned char lo, hi;
    bool has(unsigned char b) const { return b >= lo && b <= hi; }
};

// A character form: the range of its first byte and of each byte after.
struct Form {
    Range first;
    // Counts the first byte too, so only the first length - 1 entries of rest are used.
    int length;
    std::array<Range, 3> rest;
};

constexpr Range any{0x80, 0xBF};  // a UTF-8 continuation byte
// First bytes found in no row, such as 0x80 to 0xC1 and 0xF5 to 0xFF, cannot start a character.
constexpr Form utf8_forms[] = {
    {{0x00, 0x7F}, 1, {}},
    {{0xC2, 0xDF}, 2, {any}},
    {{0xE0, 0xE0}, 3, {Range{0xA0, 0xBF}, any}},   // no overlong form
    {{0xE1, 0xEC}, 3, {any, any}},
    {{0xED, 0xED}, 3, {Range{0x80, 0x9F}, any}},   // no surrogate
    {{0xEE, 0xEF}, 3, {any, any}},
    {{0xF0, 0xF0}, 4, {Range{0x90, 0xBF}, any, any}},
    {{0xF1, 0xF3}, 4, {any, any, any}},
    {{0xF4, 0xF4}, 4, {Range{0x80, 0x8F}, any, any}},  // up to U+10FFFF
};
constexpr Range jis{0xA1, 0xFE};
constexpr Form eucjp_forms[] = {
    {{0x00, 0x7E}, 1, {}},
    {{0x8E, 0x8E}, 2, {Range{0xA1, 0xDF}}},  // half-width katakana
    {{0x8F, 0x8F}, 3, {jis, jis}},           // JIS X 0212
    {{0xA1, 0xFE}, 2, {jis}},                // JIS X 0208
};
constexpr Form sjis_forms[] = {
    {{0x00, 0x7E}, 1, {}},
    {{0x81, 0x9F}, 2, {Range{0x40, 0xFC}}},
    {{0xE0, 0xEF}, 2, {Range{0x40, 0xFC}}},
};

// A trail byte of Shift_JIS is 0x40 to 0xFC without DEL.
bool trail_ok(Encoding e, unsigned char b) { return e != Encoding::sjis || b != 0x7F; }

// Returns the offset where the first bad character starts, not the byte that spoils it: "a"
// followed by 0xE3 0x41 0x41 gives 1, though 0x41 at offset 2 is what fails.
template <size_t N>
size_t scan(std::string_view bytes, const Form (&forms)[N], Encoding e)
{
    for (size_t p = 0; p < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[p]);
        const Form *form = nullptr;
        // First-byte ranges within a table do not overlap, so at most one form matches and row
        // order does not matter.
        for (const Form &f : forms)
            if (f.first.has(b)) form = &f;
        // The length test comes before any later byte is read, so a character cut off by the end
        // of the text counts as malformed.
        if (form == nullptr || p + static_cast<size_t>(form->length) > bytes.size()) return p;
        for (int i = 1; i < form->length; i++) {
            auto c = static_cast<unsigned char>(bytes[p + static_cast<size_t>(i)]);
            if (!form->rest[static_cast<size_t>(i - 1)].has(c) || !trail_ok(e, c)) return p;
        }
        p += static_cast<size_t>(form->length);
    }
    return well_formed;
}

} // namespace

const char *option_name(Encoding e) { return names[static_cast<size_t>(e)].option; }
const char *display_name(Encoding e) { return names[static_cast<size_t>(e)].display; }

std::optional<Encoding> from_option(std::string_view name)
{
    for (const Names &n : names)
        if (name == n.option) return n.e;
    return std::nullopt;
}

size_t first_malformed(std::string_view bytes, Encoding e)
{
    switch (e) {
    case Encoding::utf8: return scan(bytes, utf8_forms, e);
    case Encoding::eucjp: return scan(bytes, eucjp_forms, e);
    case Encoding::sjis: return scan(bytes, sjis_forms, e);
    }
    // Reached only by a value outside the three enumerators.
    return 0;
}

// Several bits can be set at once: empty text and plain ASCII letters fit all three encodings.
Set well_formed_in(std::string_view bytes)
{
    Set set = 0;
    for (Encoding e : all_encodings)
        if (first_malformed(bytes, e) == well_formed) set |= bit(e);
    return set;
}

// UTF-8 wins whenever it fits; the other two must fit alone. The bytes 0xE0 0xA1 are cut short as
// UTF-8 but whole in both EUC-JP and Shift_JIS, so they give no choice.
std::optional<Encoding> choose(Set set)
{
    if (set & bit(Encoding::utf8)) return Encoding::utf8;
    if (set == bit(Encoding::eucjp)) return Encoding::eucjp;
    if (set == bit(Encoding::sjis)) return Encoding::sjis;
    return std::nullopt;
}

std::string describe(Set set)
{
    std::string s;
    for (Encoding e : all_encodings) {
        if (!(set & bit(e))) continue;
        if (!s.empty()) s += " or ";
        s += display_name(e);
    }
    return s.empty() ? "none of UTF-8, EUC-JP and Shift_JIS" : s;
}

Place place_of(std::string_view bytes, size_t offset)
{
    Place at{1, 1};
    for (size_t i = 0; i < offset && i < bytes.size(); i++) {
        if (bytes[i] == '\n')
            at.line++, at.column = 1;
        else
            at.column++;
    }
    return at;
}

} // namespace encoding_check
