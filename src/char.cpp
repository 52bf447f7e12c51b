// SPDX-License-Identifier: Zlib
// char.cpp: the current encoding, the table of the encodings' descriptors,
// and the functions over characters and Strs that dispatch through it; the
// pieces the encoding files share.
#include <cstring>
#include <cstdlib>
#include <iterator>

#include "encoding.h"

namespace {

// Turns calls that name no encoding into calls on one descriptor. A call goes through
// zamoku_encoding_index, which reduces the process-wide setting to a valid index, then
// current_encoding, which picks the descriptor whose function or table does the work. Functions
// with an encoding in their name go straight to that descriptor and ignore the setting. Nothing
// records which encoding a Str was made under, so a Str has to be read, converted and written
// under one setting. The setting is a plain variable shared by all threads, so change it only
// while no other thread is in these functions.
ZAMOKU_Encoding char_encoding = ZAMOKU_EUCJP;

// Each descriptor in the place its ZAMOKU_Encoding names: a slot left
// empty or filled twice does not compile.
struct Slot {
    ZAMOKU_Encoding id;
    const zamoku::Encoding *encoding;
};
constexpr Slot slots[] = {
    {ZAMOKU_EUCJP, &zamoku::eucjp_encoding},
    {ZAMOKU_UTF8, &zamoku::utf8_encoding},
    {ZAMOKU_SJIS, &zamoku::sjis_encoding},
};
static_assert(std::size(slots) == zamoku::encoding_count, "one descriptor for each encoding");

// With the count asserted above, no id out of range and none seen twice, every place must be
// filled, so lookups need no null check.
constexpr bool each_in_its_place(const Slot (&s)[zamoku::encoding_count])
{
    bool seen[zamoku::encoding_count] = {};
    for (const Slot &slot : s) {
        // The range tests come first because slot.id then indexes seen.
        if (slot.id < 0 || slot.id >= zamoku::encoding_count || seen[slot.id]) return false;
        seen[slot.id] = true;
    }
    return true;
}
static_assert(each_in_its_place(slots), "an encoding outside the range, or two in one place");

// Lets slots be listed in any order: each pointer lands at the index its id gives, which the
// assertion above has already checked.
constexpr std::array<const zamoku::Encoding *, zamoku::encoding_count> place(const Slot (&s)[zamoku::encoding_count])
{
    std::array<const zamoku::Encoding *, zamoku::encoding_count> table{};
    for (const Slot &slot : s) table[slot.id] = slot.encoding;
    return table;
}
constexpr auto encodings = place(slots);

const unsigned char *bytes(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// Maps a fresh copy in place, so map must give one character for each one it takes; str is
// untouched. Null when the copy could not be made.
ZAMOKU_Char *map_Str(const ZAMOKU_Char *str, ZAMOKU_Char (*map)(ZAMOKU_Char))
{
    ZAMOKU_Char *copy = ZAMOKU_Str_new(str);
    if (copy == nullptr) return nullptr;
    for (ZAMOKU_Char *c = copy; *c != 0; c++)
        *c = map(*c);
    return copy;
}

// For example, a tab becomes 9, while the byte 0x80 becomes -128 and then a value near the top of
// the unsigned range.
ZAMOKU_Char widened(char delimiter)
{
    // The delimiter is widened with its sign, so a byte above 0x7F never
    // matches a character.
    return static_cast<ZAMOKU_Char>(static_cast<int>(static_cast<signed char>(delimiter)));
}

} // namespace

namespace zamoku {

const Encoding &current_encoding() { return *encodings[zamoku_encoding_index()]; }

// Unlike current_encoding, an id out of range gives null here, not the EUC-JP descriptor.
const Encoding *encoding_of(unsigned id) { return id < encodings.size() ? encodings[id] : nullptr; }

// Decodes one field into a new Str that the caller frees. A negative result from field means the
// buffer was too small, and field must then leave *pos where it was, since the next try starts
// from it again.
ZAMOKU_Char *tokenize_with(FieldDecoder field, const unsigned char *s, ZAMOKU_Char delim, int *pos)
{
    const int start = *pos;
    // Short fields are decoded once on the stack and then copied at their exact size, with the
    // terminator: 5 characters take 6 elements.
    ZAMOKU_Char local[128];
    int n = field(s, delim, pos, local, std::size(local));
    if (n >= 0) {
        auto *copy = static_cast<ZAMOKU_Char *>(ZAMOKU_malloc((size_t(n) + 1) * sizeof(ZAMOKU_Char)));
        // field has already moved *pos past the text, so a failed allocation puts it back and the
        // field is not lost to the caller.
        if (copy != nullptr) std::memcpy(copy, local, (size_t(n) + 1) * sizeof(ZAMOKU_Char));
        else *pos = start;
        return copy;
    }
    for (size_t cap = 1024;; cap *= 2) {  // it ends: no field has more characters than its line has bytes
        auto *out = static_cast<ZAMOKU_Char *>(ZAMOKU_malloc(cap * sizeof(ZAMOKU_Char)));
        if (out == nullptr) return nullptr;
        if ((n = field(s, delim, pos, out, cap)) >= 0) {
            // Plain realloc, not ZAMOKU_realloc: failing to shrink is harmless, as the larger
            // block still holds the field, and must not reach the error handler, which by default
            // ends the process.
            auto *fit = static_cast<ZAMOKU_Char *>(std::realloc(out, (size_t(n) + 1) * sizeof(ZAMOKU_Char)));
            return fit != nullptr ? fit : out;
        }
        // Nothing is kept from a try that did not fit; the field is decoded afresh into twice the
        // room, 1024, then 2048.
        std::free(out);
    }
}

// Writes each character's bytes from the highest down, leaving out the zero ones: 0xA4A2 becomes
// A4 A2. That needs a size of 3; with 2 the result is null and cstr is left filled without a
// terminator.
unsigned char *write_packed(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    if (size == 0) return nullptr;
    size_t count = 0;
    for (; *str != 0; str++) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            unsigned char byte = static_cast<unsigned char>(*str >> shift);
            if (byte == 0) continue;
            cstr[count++] = byte;
            if (count == size) return nullptr;  // no room for the terminator
        }
    }
    cstr[count] = 0;
    return cstr;
}

// Counts the same nonzero bytes that write_packed stores, starting from 1 for the terminator, so a
// buffer of this size is just enough: 3 for the single character 0xA4A2. The two must skip bytes
// by the same rule.
size_t packed_size(const ZAMOKU_Char *str)
{
    size_t count = 1;
    for (; *str != 0; str++)
        for (int shift = 24; shift >= 0; shift -= 8) count += (*str >> shift & 0xFF) != 0;
    return count;
}

} // namespace zamoku

using zamoku::current_encoding;

ZAMOKU_Encoding zamoku_encoding_index(void)
{
    // The cast turns a negative setting into a huge number, so one comparison catches both ends
    // and either falls back to EUC-JP.
    unsigned e = static_cast<unsigned>(char_encoding);
    return e < zamoku::encoding_count ? char_encoding : ZAMOKU_EUCJP;
}

ZAMOKU_Char *zamoku_tokenize(const char *line, char delimiter, int *pos)
{
    return current_encoding().tokenize(bytes(line), widened(delimiter), pos);
}

int zamoku_decode_field(const char *line, char delimiter, int *pos, ZAMOKU_Char *out, size_t cap)
{
    return current_encoding().decode_field(bytes(line), widened(delimiter), pos, out, cap);
}

int zamoku_decode(const char *s, ZAMOKU_Char *out) { return current_encoding().decode(bytes(s), out); }

void ZAMOKU_set_encoding(ZAMOKU_Encoding encoding) { char_encoding = encoding; }
// Returns the value as it was set, even one out of range that zamoku_encoding_index would replace.
ZAMOKU_Encoding ZAMOKU_get_encoding(void) { return char_encoding; }

ZAMOKU_Char ZAMOKU_get_sc(const char *line, int *pos) { return current_encoding().read(bytes(line), *pos); }
ZAMOKU_Char ZAMOKU_get_sc_eucjp(const unsigned char *line, int *pos) { return zamoku::eucjp_encoding.read(line, *pos); }
ZAMOKU_Char ZAMOKU_get_sc_utf8(const unsigned char *line, int *pos) { return zamoku::utf8_encoding.read(line, *pos); }
ZAMOKU_Char ZAMOKU_get_sc_sjis(const unsigned char *line, int *pos) { return zamoku::sjis_encoding.read(line, *pos); }

char *ZAMOKU_Str_to_cstr(const ZAMOKU_Char *str, char *cstr, size_t size)
{
    return reinterpret_cast<char *>(current_encoding().write(str, reinterpret_cast<unsigned char *>(cstr), size));
}
unsigned char *ZAMOKU_Str_to_cstr_eucjp(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    return zamoku::eucjp_encoding.write(str, cstr, size);
}
unsigned char *ZAMOKU_Str_to_cstr_utf8(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    return zamoku::utf8_encoding.write(str, cstr, size);
}
unsigned char *ZAMOKU_Str_to_cstr_sjis(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    return zamoku::sjis_encoding.write(str, cstr, size);
}

// The answer holds for the encoding current now; changing it before ZAMOKU_Str_to_cstr may make
// the size wrong.
size_t zamoku_cstr_size(const ZAMOKU_Char *str) { return current_encoding().size(str); }

// result needs room for 5 bytes, up to four and the terminator. A c of 0 gives an empty string.
void ZAMOKU_Char_to_char(ZAMOKU_Char c, char *result)
{
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (char byte = static_cast<char>(c >> shift & 0xFF)) result[n++] = byte;
    result[n] = 0;
}

// Codes outside 0-127, such as a negative key character widened to a
// ZAMOKU_Char, have no full-width form either.
ZAMOKU_Char ZAMOKU_latin_to_jisx0208_Char(ZAMOKU_Char ch)
{
    return ch < 128 ? current_encoding().latin[ch] : ZAMOKU_NO_JISX0208;
}

// An empty str counts as blank.
int zamoku_str_is_blank(const ZAMOKU_Char *str)
{
    const ZAMOKU_Char ideographic = ZAMOKU_latin_to_jisx0208_Char(' ');  // a space's full-width form
    for (; *str != 0; str++)
        if (*str != ' ' && *str != '\t' && *str != ideographic) return 0;
    return 1;
}

ZAMOKU_Char ZAMOKU_hiragana_to_katakana_eucjp(ZAMOKU_Char ch) { return zamoku::eucjp_encoding.to_katakana(ch); }
ZAMOKU_Char ZAMOKU_hiragana_to_katakana_utf8(ZAMOKU_Char ch) { return zamoku::utf8_encoding.to_katakana(ch); }
ZAMOKU_Char ZAMOKU_hiragana_to_katakana_sjis(ZAMOKU_Char ch) { return zamoku::sjis_encoding.to_katakana(ch); }
ZAMOKU_Char ZAMOKU_katakana_to_hiragana_eucjp(ZAMOKU_Char ch) { return zamoku::eucjp_encoding.to_hiragana(ch); }
ZAMOKU_Char ZAMOKU_katakana_to_hiragana_utf8(ZAMOKU_Char ch) { return zamoku::utf8_encoding.to_hiragana(ch); }
ZAMOKU_Char ZAMOKU_katakana_to_hiragana_sjis(ZAMOKU_Char ch) { return zamoku::sjis_encoding.to_hiragana(ch); }

ZAMOKU_Char ZAMOKU_hiragana_to_katakana(ZAMOKU_Char ch) { return current_encoding().to_katakana(ch); }
ZAMOKU_Char ZAMOKU_katakana_to_hiragana(ZAMOKU_Char ch) { return current_encoding().to_hiragana(ch); }

// Leaves str alone and returns a converted copy, or null when none could be made.
ZAMOKU_Char *ZAMOKU_Str_hiragana_to_katakana(const ZAMOKU_Char *str)
{
    return map_Str(str, ZAMOKU_hiragana_to_katakana);
}

ZAMOKU_Char *ZAMOKU_Str_katakana_to_hiragana(const ZAMOKU_Char *str)
{
    return map_Str(str, ZAMOKU_katakana_to_hiragana);
}

ZAMOKU_Char *zamoku_convert_hiragana_katakana(const ZAMOKU_Char *str, int katakana)
{
    return katakana ? ZAMOKU_Str_hiragana_to_katakana(str) : ZAMOKU_Str_katakana_to_hiragana(str);
}
