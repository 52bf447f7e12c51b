// SPDX-License-Identifier: Zlib
// char.cpp: the character code in each encoding, the readers and writers that
// move between byte strings and Strs, and the kana and full-width mappings.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "text.h"

namespace {

ZAMOKU_Encoding char_encoding = ZAMOKU_EUCJP;

constexpr ZAMOKU_Char BAD = ZAMOKU_BAD_CHAR;

// Packs the n bytes of a character starting at s[p], first byte highest.
// A character cut short by the terminator reads as BAD and leaves p on the
// terminator, so no caller reads past the end of the string.
ZAMOKU_Char read_packed(const unsigned char *s, int &p, int n)
{
    ZAMOKU_Char v = 0;
    for (int i = 0; i < n; i++) {
        if (s[p + i] == 0) {
            p += i;
            return BAD;
        }
        v = v << 8 | s[p + i];
    }
    p += n;
    return v;
}

ZAMOKU_Char read_eucjp(const unsigned char *s, int &p)
{
    unsigned b = s[p];
    if (b < 0x7F) {
        if (b != 0) p++;
        return b;
    }
    if (b == 0x8F) return read_packed(s, p, 3);    // JIS X 0212
    if (b == 0x8E || b >= 0xA0) return read_packed(s, p, 2);
    return BAD;                                    // 0x7F-0x8D, 0x90-0x9F
}

ZAMOKU_Char read_sjis(const unsigned char *s, int &p)
{
    unsigned b = s[p];
    if (b < 0x7F) {
        if (b != 0) p++;
        return b;
    }
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF))
        return read_packed(s, p, 2);
    return BAD;                       // half-width katakana are not supported
}

// UTF-8 in its six-byte form; following bytes are taken without examining
// their top bits, as the character code is defined.
ZAMOKU_Char read_utf8(const unsigned char *s, int &p)
{
    unsigned b = s[p];
    if (b < 0x80) {
        if (b != 0) p++;
        return b;
    }
    int n = std::countl_one(static_cast<unsigned char>(b));
    if (n > 6) return BAD;
    ZAMOKU_Char v = b & (0xFFu >> n);
    for (int i = 1; i < n; i++) {
        unsigned c = s[p + i];
        if (c == 0) {
            p += i;
            return BAD;
        }
        v = v << 6 | (c & 0x3F);
    }
    p += n;
    return v;
}

using Reader = ZAMOKU_Char (*)(const unsigned char *, int &);
constexpr Reader readers[] = {read_eucjp, read_utf8, read_sjis};

// One step of a reader through a whole string: true with the character in
// c (0 at the terminator), or false after leaving out a byte that starts no
// character or a sequence cut short by the end.
template <Reader read>
bool step(const unsigned char *s, int &p, ZAMOKU_Char &c)
{
    int before = p;
    c = read(s, p);
    if (c != BAD) return true;
    if (p == before) p++;  // skip the byte that starts nothing
    return false;
}

// Bytes taken by a character, by its first byte; 0 for a byte that the
// decoding loop leaves to the one-character reader (it starts no character,
// or a rare long form).
constexpr std::array<uint8_t, 256> length_table(ZAMOKU_Encoding enc)
{
    std::array<uint8_t, 256> t{};
    for (unsigned b = 1; b < 256; b++) {
        if (b < 0x7F) t[b] = 1;
        else if (enc == ZAMOKU_EUCJP) t[b] = b >= 0xA0 ? 2 : 0;
        else if (enc == ZAMOKU_SJIS) t[b] = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) ? 2 : 0;
        else t[b] = b == 0x7F ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 0;
    }
    return t;
}

struct PackedForm {
    static constexpr bool del_is_char = false;
    static constexpr auto eucjp = length_table(ZAMOKU_EUCJP);
    static constexpr auto sjis = length_table(ZAMOKU_SJIS);
    static ZAMOKU_Char two(const unsigned char *c) { return ZAMOKU_Char(c[0]) << 8 | c[1]; }
    static ZAMOKU_Char three(const unsigned char *) { return BAD; }  // no three-byte common form
};

struct Utf8Form {
    static constexpr bool del_is_char = true;
    static constexpr auto utf8 = length_table(ZAMOKU_UTF8);
    static ZAMOKU_Char two(const unsigned char *c) { return ZAMOKU_Char(c[0] & 0x1F) << 6 | (c[1] & 0x3F); }
    static ZAMOKU_Char three(const unsigned char *c)
    {
        return ZAMOKU_Char(c[0] & 0x0F) << 12 | ZAMOKU_Char(c[1] & 0x3F) << 6 | (c[2] & 0x3F);
    }
};

constexpr uint64_t byte_ones = 0x0101010101010101ull, byte_highs = 0x8080808080808080ull;

// Whether some byte of w equals b.
bool has_byte(uint64_t w, uint8_t b)
{
    uint64_t x = w ^ (byte_ones * b);
    return ((x - byte_ones) & ~x & byte_highs) != 0;
}

// Eight bytes that are eight characters of their own: ASCII without DEL,
// which only UTF-8 reads as a character.  (No byte of the run is 0.)
bool ascii_run(uint64_t w, bool del_is_char) { return (w & byte_highs) == 0 && (del_is_char || !has_byte(w, 0x7F)); }

// Eight bytes that are four EUC-JP two-byte characters: each 0xA0 or above.
bool eucjp_pairs(uint64_t w) { return (w & byte_highs) == byte_highs && !has_byte(w & (byte_ones * 0xE0), 0x80); }

// One character at p, which is not near the end: the common forms with a
// single test of their length, the rest through the careful reader.
template <class Form, const std::array<uint8_t, 256> &lengths, Reader read>
void decode_one(const unsigned char *s, int &p, ZAMOKU_Char *out, int &n)
{
    const unsigned char *c = s + p;
    switch (lengths[c[0]]) {
    case 1: out[n++] = c[0]; p += 1; return;
    case 2: out[n++] = Form::two(c); p += 2; return;
    case 3: out[n++] = Form::three(c); p += 3; return;
    }
    ZAMOKU_Char ch;
    if (step<read>(s, p, ch)) out[n++] = ch;
}

// Decodes a whole byte string; bytes that form no character are left out.
// Away from the end, runs of eight ASCII bytes (and, in EUC-JP, of four
// two-byte characters) are taken a word at a time; other characters one at
// a time; the last bytes through the reader that watches the terminator.
template <class Form, const std::array<uint8_t, 256> &lengths, Reader read, bool pairs>
int decode_all(const unsigned char *s, ZAMOKU_Char *out)
{
    const int len = static_cast<int>(std::strlen(reinterpret_cast<const char *>(s)));
    int p = 0, n = 0;
    while (p + 8 <= len) {
        uint64_t w;
        std::memcpy(&w, s + p, sizeof w);
        if (ascii_run(w, Form::del_is_char)) {
            for (int i = 0; i < 8; i++) out[n + i] = s[p + i];
            n += 8;
            p += 8;
        } else if (pairs && eucjp_pairs(w)) {
            for (int i = 0; i < 4; i++) out[n + i] = ZAMOKU_Char(s[p + 2 * i]) << 8 | s[p + 2 * i + 1];
            n += 4;
            p += 8;
        } else {
            decode_one<Form, lengths, read>(s, p, out, n);
        }
    }
    while (p + 3 <= len) decode_one<Form, lengths, read>(s, p, out, n);
    for (ZAMOKU_Char ch; s[p] != 0;)
        if (step<read>(s, p, ch)) out[n++] = ch;
    out[n] = 0;
    return n;
}

using Decoder = int (*)(const unsigned char *, ZAMOKU_Char *);
constexpr Decoder decoders[] = {decode_all<PackedForm, PackedForm::eucjp, read_eucjp, true>,
                                decode_all<Utf8Form, Utf8Form::utf8, read_utf8, false>,
                                decode_all<PackedForm, PackedForm::sjis, read_sjis, false>};

// EUC-JP and Shift_JIS: every non-zero byte of the code, highest first.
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

int utf8_length(ZAMOKU_Char c)
{
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    if (c < 0x200000) return 4;
    if (c < 0x4000000) return 5;
    if (c <= 0x7FFFFFFF) return 6;
    return 0;                                   // not a code point at all
}

unsigned char *write_utf8(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    static constexpr unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (size == 0) return nullptr;
    size_t count = 0;
    for (; *str != 0; str++) {
        ZAMOKU_Char c = *str;
        int len = utf8_length(c);
        if (len == 0 || count + len >= size) return nullptr;  // whole characters only
        if (len == 1) {
            cstr[count++] = static_cast<unsigned char>(c);
            continue;
        }
        cstr[count++] = static_cast<unsigned char>(lead[len] | c >> 6 * (len - 1));
        for (int i = len - 2; i >= 0; i--)
            cstr[count++] = static_cast<unsigned char>(0x80 | (c >> 6 * i & 0x3F));
    }
    cstr[count] = 0;
    return cstr;
}

using Writer = unsigned char *(*)(const ZAMOKU_Char *, unsigned char *, size_t);
constexpr Writer writers[] = {write_packed, write_utf8, write_packed};

// What the writers above need, counted the way they write.
size_t packed_size(const ZAMOKU_Char *str)
{
    size_t count = 1;
    for (; *str != 0; str++)
        for (int shift = 24; shift >= 0; shift -= 8) count += (*str >> shift & 0xFF) != 0;
    return count;
}

size_t utf8_size(const ZAMOKU_Char *str)
{
    size_t count = 1;
    for (; *str != 0; str++) {
        int len = utf8_length(*str);
        if (len == 0) return 0;
        count += static_cast<size_t>(len);
    }
    return count;
}

using Sizer = size_t (*)(const ZAMOKU_Char *);
constexpr Sizer sizers[] = {packed_size, utf8_size, packed_size};

// A range of hiragana and the offset that takes it to the katakana in the
// same cell.
struct KanaRange {
    ZAMOKU_Char first, last, offset;
};
constexpr KanaRange eucjp_kana[] = {{0xA4A1, 0xA4F3, 0x100}};
constexpr KanaRange utf8_kana[] = {{0x3041, 0x3096, 0x60}};
// Row 5 of Shift_JIS skips the second byte 0x7F, so the offset changes at mu.
constexpr KanaRange sjis_kana[] = {{0x829F, 0x82DD, 0xA1}, {0x82DE, 0x82F1, 0xA2}};

template <size_t N>
ZAMOKU_Char to_katakana(const KanaRange (&ranges)[N], ZAMOKU_Char ch)
{
    for (const KanaRange &r : ranges)
        if (ch >= r.first && ch <= r.last) return ch + r.offset;
    return ch;
}

template <size_t N>
ZAMOKU_Char to_hiragana(const KanaRange (&ranges)[N], ZAMOKU_Char ch)
{
    for (const KanaRange &r : ranges)
        if (ch >= r.first + r.offset && ch <= r.last + r.offset) return ch - r.offset;
    return ch;
}

constexpr ZAMOKU_Char jisx0208_eucjp_latin_table[128] = {
#include "jisx0208_eucjp_latin_table"
};
constexpr ZAMOKU_Char jisx0208_utf8_latin_table[128] = {
#include "jisx0208_utf8_latin_table"
};
constexpr ZAMOKU_Char jisx0208_sjis_latin_table[128] = {
#include "jisx0208_sjis_latin_table"
};
constexpr const ZAMOKU_Char *latin_tables[] = {
    jisx0208_eucjp_latin_table, jisx0208_utf8_latin_table, jisx0208_sjis_latin_table};

using KanaMap = ZAMOKU_Char (*)(ZAMOKU_Char);

ZAMOKU_Char *map_Str(const ZAMOKU_Char *str, KanaMap map)
{
    ZAMOKU_Char *copy = ZAMOKU_Str_new(str);
    if (copy == nullptr) return nullptr;
    for (ZAMOKU_Char *c = copy; *c != 0; c++)
        *c = map(*c);
    return copy;
}

} // namespace

ZAMOKU_Encoding zamoku_encoding_index(void)
{
    unsigned e = static_cast<unsigned>(char_encoding);
    return e <= ZAMOKU_SJIS ? char_encoding : ZAMOKU_EUCJP;
}

namespace {

// Decodes the field at *pos, ended by delim, a newline or the end, into out
// with a 0 after it: its length, with *pos moved past it; -1 (and *pos
// unchanged) when it has more than cap - 1 characters.  A common form whose
// bytes are all there is read by its length alone; any other byte goes
// through the careful reader, which leaves out what starts nothing.
template <class Form, const std::array<uint8_t, 256> &lengths, Reader read>
int field_into(const unsigned char *s, ZAMOKU_Char delim, int *pos, ZAMOKU_Char *out, size_t cap)
{
    size_t n = 0;
    int p = *pos;
    for (ZAMOKU_Char c;;) {
        const unsigned char *b = s + p;
        int len = lengths[b[0]];
        if (len == 1 || (len == 2 && b[1] != 0) || (len == 3 && b[1] != 0 && b[2] != 0)) {
            c = len == 1 ? b[0] : len == 2 ? Form::two(b) : Form::three(b);
            p += len;
        } else if (!step<read>(s, p, c)) {
            continue;
        }
        if (c == 0 || c == delim || c == '\n') break;
        if (n + 1 == cap) return -1;
        out[n++] = c;
    }
    out[n] = 0;
    *pos = p;
    return static_cast<int>(n);
}

// One field of a line as a new Str: decoded into a buffer on the stack for
// the usual short field, into a larger one on the heap when it is longer.
template <class Form, const std::array<uint8_t, 256> &lengths, Reader read>
ZAMOKU_Char *tokenize_with(const unsigned char *s, ZAMOKU_Char delim, int *pos)
{
    const int start = *pos;
    ZAMOKU_Char local[128];
    int n = field_into<Form, lengths, read>(s, delim, pos, local, sizeof local / sizeof *local);
    if (n >= 0) {
        auto *field = static_cast<ZAMOKU_Char *>(ZAMOKU_malloc((size_t(n) + 1) * sizeof(ZAMOKU_Char)));
        if (field != nullptr) std::memcpy(field, local, (size_t(n) + 1) * sizeof(ZAMOKU_Char));
        else *pos = start;
        return field;
    }
    for (size_t cap = 1024;; cap *= 2) {  // it ends: no field has more characters than its line has bytes
        auto *field = static_cast<ZAMOKU_Char *>(ZAMOKU_malloc(cap * sizeof(ZAMOKU_Char)));
        if (field == nullptr) return nullptr;
        if ((n = field_into<Form, lengths, read>(s, delim, pos, field, cap)) >= 0) {
            auto *fit = static_cast<ZAMOKU_Char *>(std::realloc(field, (size_t(n) + 1) * sizeof(ZAMOKU_Char)));
            return fit != nullptr ? fit : field;
        }
        std::free(field);
    }
}

using Tokenizer = ZAMOKU_Char *(*)(const unsigned char *, ZAMOKU_Char, int *);
constexpr Tokenizer tokenizers[] = {tokenize_with<PackedForm, PackedForm::eucjp, read_eucjp>,
                                    tokenize_with<Utf8Form, Utf8Form::utf8, read_utf8>,
                                    tokenize_with<PackedForm, PackedForm::sjis, read_sjis>};

using FieldDecoder = int (*)(const unsigned char *, ZAMOKU_Char, int *, ZAMOKU_Char *, size_t);
constexpr FieldDecoder field_decoders[] = {field_into<PackedForm, PackedForm::eucjp, read_eucjp>,
                                           field_into<Utf8Form, Utf8Form::utf8, read_utf8>,
                                           field_into<PackedForm, PackedForm::sjis, read_sjis>};

ZAMOKU_Char widened(char delimiter)
{
    // The delimiter is widened with its sign, so a byte above 0x7F never
    // matches a character.
    return static_cast<ZAMOKU_Char>(static_cast<int>(static_cast<signed char>(delimiter)));
}

} // namespace

ZAMOKU_Char *zamoku_tokenize(const char *line, char delimiter, int *pos)
{
    return tokenizers[zamoku_encoding_index()](reinterpret_cast<const unsigned char *>(line), widened(delimiter), pos);
}

int zamoku_decode_field(const char *line, char delimiter, int *pos, ZAMOKU_Char *out, size_t cap)
{
    return field_decoders[zamoku_encoding_index()](reinterpret_cast<const unsigned char *>(line), widened(delimiter),
                                                   pos, out, cap);
}

int zamoku_decode(const char *s, ZAMOKU_Char *out)
{
    return decoders[zamoku_encoding_index()](reinterpret_cast<const unsigned char *>(s), out);
}

void ZAMOKU_set_encoding(ZAMOKU_Encoding encoding) { char_encoding = encoding; }
ZAMOKU_Encoding ZAMOKU_get_encoding(void) { return char_encoding; }

ZAMOKU_Char ZAMOKU_get_sc(const char *line, int *pos)
{
    return readers[zamoku_encoding_index()](reinterpret_cast<const unsigned char *>(line), *pos);
}
ZAMOKU_Char ZAMOKU_get_sc_eucjp(const unsigned char *line, int *pos) { return read_eucjp(line, *pos); }
ZAMOKU_Char ZAMOKU_get_sc_utf8(const unsigned char *line, int *pos) { return read_utf8(line, *pos); }
ZAMOKU_Char ZAMOKU_get_sc_sjis(const unsigned char *line, int *pos) { return read_sjis(line, *pos); }

char *ZAMOKU_Str_to_cstr(const ZAMOKU_Char *str, char *cstr, size_t size)
{
    auto *out = reinterpret_cast<unsigned char *>(cstr);
    return reinterpret_cast<char *>(writers[zamoku_encoding_index()](str, out, size));
}
unsigned char *ZAMOKU_Str_to_cstr_eucjp(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    return write_packed(str, cstr, size);
}
unsigned char *ZAMOKU_Str_to_cstr_utf8(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    return write_utf8(str, cstr, size);
}
unsigned char *ZAMOKU_Str_to_cstr_sjis(const ZAMOKU_Char *str, unsigned char *cstr, size_t size)
{
    return write_packed(str, cstr, size);
}

size_t zamoku_cstr_size(const ZAMOKU_Char *str) { return sizers[zamoku_encoding_index()](str); }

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
    return ch < 128 ? latin_tables[zamoku_encoding_index()][ch] : ZAMOKU_NO_JISX0208;
}

int zamoku_str_is_blank(const ZAMOKU_Char *str)
{
    const ZAMOKU_Char ideographic = ZAMOKU_latin_to_jisx0208_Char(' ');  // a space's full-width form
    for (; *str != 0; str++)
        if (*str != ' ' && *str != '\t' && *str != ideographic) return 0;
    return 1;
}

ZAMOKU_Char ZAMOKU_hiragana_to_katakana_eucjp(ZAMOKU_Char ch) { return to_katakana(eucjp_kana, ch); }
ZAMOKU_Char ZAMOKU_hiragana_to_katakana_utf8(ZAMOKU_Char ch) { return to_katakana(utf8_kana, ch); }
ZAMOKU_Char ZAMOKU_hiragana_to_katakana_sjis(ZAMOKU_Char ch) { return to_katakana(sjis_kana, ch); }
ZAMOKU_Char ZAMOKU_katakana_to_hiragana_eucjp(ZAMOKU_Char ch) { return to_hiragana(eucjp_kana, ch); }
ZAMOKU_Char ZAMOKU_katakana_to_hiragana_utf8(ZAMOKU_Char ch) { return to_hiragana(utf8_kana, ch); }
ZAMOKU_Char ZAMOKU_katakana_to_hiragana_sjis(ZAMOKU_Char ch) { return to_hiragana(sjis_kana, ch); }

ZAMOKU_Char ZAMOKU_hiragana_to_katakana(ZAMOKU_Char ch)
{
    static constexpr KanaMap maps[] = {ZAMOKU_hiragana_to_katakana_eucjp, ZAMOKU_hiragana_to_katakana_utf8,
                                       ZAMOKU_hiragana_to_katakana_sjis};
    return maps[zamoku_encoding_index()](ch);
}

ZAMOKU_Char ZAMOKU_katakana_to_hiragana(ZAMOKU_Char ch)
{
    static constexpr KanaMap maps[] = {ZAMOKU_katakana_to_hiragana_eucjp, ZAMOKU_katakana_to_hiragana_utf8,
                                       ZAMOKU_katakana_to_hiragana_sjis};
    return maps[zamoku_encoding_index()](ch);
}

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
