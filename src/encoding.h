// SPDX-License-Identifier: Zlib
/* encoding.h: what the library knows of one encoding, as one descriptor
 * (readers, writers, kana and full-width mappings, lead-byte rule, the way
 * to Unicode for drawing), and the pieces the encoding files build theirs
 * from.  Each encoding lives in one file, encoding_<name>.cpp; char.cpp
 * keeps the table of them indexed by ZAMOKU_Encoding.  C++ only, part of
 * the text layer. */
#ifndef ZAMOKU_ENCODING_H
#define ZAMOKU_ENCODING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text.h"

namespace zamoku {

// The encodings ZAMOKU_Encoding names; every table indexed by one is this long.
constexpr int encoding_count = ZAMOKU_SJIS + 1;

// Bytes taken by a character, by its first byte: 0 for a byte that starts
// none (and for the terminator).
using LeadTable = std::array<uint8_t, 256>;

using Reader = ZAMOKU_Char (*)(const unsigned char *s, int &p);

// An encoding's plain forms: the byte forms that its reader reads back to
// the character its writer writes them from, and that no other bytes read
// as.  For text in them, comparing or hashing bytes is comparing or hashing
// characters, so a text dictionary is indexed without decoding it.  By
// first byte: the form's length (0 for none), and which bytes may follow.
struct PlainForms {
    uint8_t length[256];
    bool follows[256];
    uint8_t low_second;   // the first byte whose second byte must be at least second_from; 0 for none
    uint8_t second_from;
};

struct Encoding {
    ZAMOKU_Encoding id;
    const char *name;                     // as the messages name it
    const LeadTable &lead;                // the one rule for where characters start and end
    const PlainForms &plain;              // the forms whose bytes stand for their characters
    // One character at s[p], advancing p past it; 0 at the terminator, and
    // ZAMOKU_BAD_CHAR with p unchanged for a byte that starts none.
    Reader read;
    // A whole string into out (one element a byte and one), leaving out
    // bytes that form no character: the count stored.
    int (*decode)(const unsigned char *s, ZAMOKU_Char *out);
    // The field at *pos ended by delim, a newline or the end, into out (room
    // for cap): its length with *pos past it, or -1 when it does not fit.
    int (*decode_field)(const unsigned char *s, ZAMOKU_Char delim, int *pos, ZAMOKU_Char *out, size_t cap);
    // The same field as a new Str; null (*pos unchanged) when memory ran out.
    ZAMOKU_Char *(*tokenize)(const unsigned char *s, ZAMOKU_Char delim, int *pos);
    // str as bytes into cstr with its terminator, or null when it needs
    // more than size bytes.
    unsigned char *(*write)(const ZAMOKU_Char *str, unsigned char *cstr, size_t size);
    // The bytes write needs for str, terminator included; 0 when none do.
    size_t (*size)(const ZAMOKU_Char *str);
    const ZAMOKU_Char (&latin)[128];      // ASCII to its full-width form, ZAMOKU_NO_JISX0208 for none
    ZAMOKU_Char (*to_katakana)(ZAMOKU_Char c);
    ZAMOKU_Char (*to_hiragana)(ZAMOKU_Char c);
    ZAMOKU_Char reading_marker;           // white down-pointing triangle: a reading is being typed
    ZAMOKU_Char candidate_marker;         // black down-pointing triangle: candidates are on show
    // The Unicode character drawn for c: U+FFFD for a code that is no
    // character of the encoding.
    ZAMOKU_Char (*to_unicode)(ZAMOKU_Char c);
};

// Each is defined constinit: no order of start-up finds one not yet filled.
extern const Encoding eucjp_encoding;
extern const Encoding utf8_encoding;
extern const Encoding sjis_encoding;

// The descriptor of the encoding in force (EUC-JP for a number that names none).
const Encoding &current_encoding();

// The descriptor of the encoding numbered id, or null when id names none.
const Encoding *encoding_of(unsigned id);

constexpr ZAMOKU_Char replacement_char = 0xFFFD;  // drawn for what has no Unicode form

// --- building blocks of the encoding files ------------------------------------

// The lead table of an encoding whose first bytes give the lengths in
// ranges: each {first, last, length}; bytes in no range start nothing.
struct LeadRange {
    unsigned first, last;
    uint8_t length;
};

template <size_t N>
constexpr LeadTable lead_table(const LeadRange (&ranges)[N])
{
    LeadTable t{};
    for (const LeadRange &r : ranges)
        for (unsigned b = r.first; b <= r.last; b++) t[b] = r.length;
    t[0] = 0;
    return t;
}

// The plain forms of an encoding from ranges of first bytes, each {first,
// last, length}, and ranges of the bytes that may follow them.
template <size_t L, size_t F>
constexpr PlainForms plain_forms(const LeadRange (&leads)[L], const LeadRange (&follow)[F], uint8_t low_second = 0,
                                 uint8_t second_from = 0)
{
    PlainForms f{};
    for (const LeadRange &r : leads)
        for (unsigned b = r.first; b <= r.last; b++) f.length[b] = r.length;
    for (const LeadRange &r : follow)
        for (unsigned b = r.first; b <= r.last; b++) f.follows[b] = true;
    f.length[0] = 0;
    f.follows[0] = false;  // the terminator ends every form
    f.low_second = low_second;
    f.second_from = second_from;
    return f;
}

// Whether every plain form starts with a byte that the reader takes as a
// character of the same length: else hashing its bytes would not be hashing
// what the reader makes of them.
constexpr bool plain_within(const PlainForms &f, const LeadTable &lead)
{
    for (unsigned b = 1; b < 256; b++)
        if (f.length[b] != 0 && f.length[b] != lead[b]) return false;
    return true;
}

// The bytes of the plain form at s, or 0 when s starts none (the
// terminator among them).  A following byte is looked at only when the
// one before it was a following one or the first, so the terminator stops
// the reading.
inline int plain_length(const PlainForms &f, const unsigned char *s)
{
    unsigned b = s[0];
    int n = f.length[b];
    if (n >= 2 && (!f.follows[s[1]] || (b == f.low_second && s[1] < f.second_from))) return 0;
    if (n == 3 && !f.follows[s[2]]) return 0;
    return n;
}

// Packs the n bytes of a character starting at s[p], first byte highest.
// A character cut short by the terminator reads as bad and leaves p on the
// terminator, so no caller reads past the end of the string.
inline ZAMOKU_Char read_packed(const unsigned char *s, int &p, int n)
{
    ZAMOKU_Char v = 0;
    for (int i = 0; i < n; i++) {
        if (s[p + i] == 0) {
            p += i;
            return ZAMOKU_BAD_CHAR;
        }
        v = v << 8 | s[p + i];
    }
    p += n;
    return v;
}

// The reader of an encoding whose code is its bytes packed (EUC-JP,
// Shift_JIS): the lead table alone says how many.
template <const LeadTable &lead>
ZAMOKU_Char read_by_lead(const unsigned char *s, int &p)
{
    unsigned b = s[p];
    if (b == 0) return 0;
    int n = lead[b];
    if (n == 0) return ZAMOKU_BAD_CHAR;
    if (n == 1) {
        p++;
        return b;
    }
    return read_packed(s, p, n);
}

// One step of a reader through a whole string: true with the character in
// c (0 at the terminator), or false after leaving out a byte that starts no
// character or a sequence cut short by the end.
template <Reader read>
bool step(const unsigned char *s, int &p, ZAMOKU_Char &c)
{
    int before = p;
    c = read(s, p);
    if (c != ZAMOKU_BAD_CHAR) return true;
    if (p == before) p++;  // skip the byte that starts nothing
    return false;
}

// How the decoding loops read an encoding's common characters: a Form has
// `fast`, the lengths (1 to 3) of the forms it reads by their length alone
// (0 for the bytes left to the careful reader), one(), two() and three()
// that make the code of such a form, and del_is_char.
struct PackedForm {
    static ZAMOKU_Char one(const unsigned char *c) { return c[0]; }
    static ZAMOKU_Char two(const unsigned char *c) { return ZAMOKU_Char(c[0]) << 8 | c[1]; }
    static ZAMOKU_Char three(const unsigned char *c) { return ZAMOKU_Char(c[0]) << 16 | ZAMOKU_Char(c[1]) << 8 | c[2]; }
};

constexpr uint64_t byte_ones = 0x0101010101010101ull, byte_highs = 0x8080808080808080ull;

// Whether some byte of w equals b.
inline bool has_byte(uint64_t w, uint8_t b)
{
    uint64_t x = w ^ (byte_ones * b);
    return ((x - byte_ones) & ~x & byte_highs) != 0;
}

// Eight bytes that are eight characters of their own: ASCII without DEL,
// which only UTF-8 reads as a character.  (No byte of the run is 0.)
inline bool ascii_run(uint64_t w, bool del_is_char)
{
    return (w & byte_highs) == 0 && (del_is_char || !has_byte(w, 0x7F));
}

// Eight bytes that are four EUC-JP two-byte characters: each 0xA0 or above.
inline bool eucjp_pairs(uint64_t w) { return (w & byte_highs) == byte_highs && !has_byte(w & (byte_ones * 0xE0), 0x80); }

// One character at p, which is not near the end: the common forms with a
// single test of their length, the rest through the careful reader.
template <class Form, Reader read>
void decode_one(const unsigned char *s, int &p, ZAMOKU_Char *out, int &n)
{
    const unsigned char *c = s + p;
    switch (Form::fast[c[0]]) {
    case 1: out[n++] = Form::one(c); p += 1; return;
    case 2: out[n++] = Form::two(c); p += 2; return;
    case 3: out[n++] = Form::three(c); p += 3; return;
    }
    ZAMOKU_Char ch;
    if (step<read>(s, p, ch)) out[n++] = ch;
}

// Decodes a whole byte string; bytes that form no character are left out.
// Away from the end, runs of eight ASCII bytes (and, with pairs, of four
// EUC-JP two-byte characters) are taken a word at a time; other characters
// one at a time; the last bytes through the reader that watches the
// terminator.
template <class Form, Reader read, bool pairs>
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
            decode_one<Form, read>(s, p, out, n);
        }
    }
    while (p + 3 <= len) decode_one<Form, read>(s, p, out, n);
    for (ZAMOKU_Char ch; s[p] != 0;)
        if (step<read>(s, p, ch)) out[n++] = ch;
    out[n] = 0;
    return n;
}

// Decodes the field at *pos, ended by delim, a newline or the end, into out
// with a 0 after it: its length, with *pos moved past it; -1 (and *pos
// unchanged) when it has more than cap - 1 characters.  A common form whose
// bytes are all there is read by its length alone; any other byte goes
// through the careful reader, which leaves out what starts nothing.
template <class Form, Reader read>
int decode_field(const unsigned char *s, ZAMOKU_Char delim, int *pos, ZAMOKU_Char *out, size_t cap)
{
    size_t n = 0;
    int p = *pos;
    for (ZAMOKU_Char c;;) {
        const unsigned char *b = s + p;
        int len = Form::fast[b[0]];
        if (len == 1 || (len == 2 && b[1] != 0) || (len == 3 && b[1] != 0 && b[2] != 0)) {
            c = len == 1 ? Form::one(b) : len == 2 ? Form::two(b) : Form::three(b);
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

using FieldDecoder = int (*)(const unsigned char *, ZAMOKU_Char, int *, ZAMOKU_Char *, size_t);

// One field of a line as a new Str through field: into a buffer on the
// stack for the usual short field, into a larger one on the heap when it
// is longer.
ZAMOKU_Char *tokenize_with(FieldDecoder field, const unsigned char *s, ZAMOKU_Char delim, int *pos);

template <FieldDecoder field>
ZAMOKU_Char *tokenize(const unsigned char *s, ZAMOKU_Char delim, int *pos)
{
    return tokenize_with(field, s, delim, pos);
}

// EUC-JP and Shift_JIS: every non-zero byte of the code, highest first.
unsigned char *write_packed(const ZAMOKU_Char *str, unsigned char *cstr, size_t size);
size_t packed_size(const ZAMOKU_Char *str);

// A range of hiragana and the offset that takes it to the katakana in the
// same cell.
struct KanaRange {
    ZAMOKU_Char first, last, offset;
};

template <size_t N, const KanaRange (&ranges)[N]>
ZAMOKU_Char to_katakana(ZAMOKU_Char ch)
{
    for (const KanaRange &r : ranges)
        if (ch >= r.first && ch <= r.last) return ch + r.offset;
    return ch;
}

template <size_t N, const KanaRange (&ranges)[N]>
ZAMOKU_Char to_hiragana(ZAMOKU_Char ch)
{
    for (const KanaRange &r : ranges)
        if (ch >= r.first + r.offset && ch <= r.last + r.offset) return ch - r.offset;
    return ch;
}

// A generated table of 94 x 94 JIS codes to Unicode, row by row, 0 for no
// character.
constexpr unsigned jis_cells = 94;
constexpr size_t jis_table_size = jis_cells * jis_cells;

// The character drawn for the JIS code at 0-based row and cell of table:
// U+FFFD where the table holds none.
inline ZAMOKU_Char jis_unicode(const uint16_t (&table)[jis_table_size], unsigned row, unsigned cell)
{
    uint16_t u = table[row * jis_cells + cell];
    return u != 0 ? u : replacement_char;
}

// Half-width katakana, one byte A1-DF in Shift_JIS and after 0x8E in
// EUC-JP, have one fixed place in Unicode.
inline bool is_halfwidth_kana(unsigned byte) { return byte >= 0xA1 && byte <= 0xDF; }
inline ZAMOKU_Char halfwidth_kana_unicode(unsigned byte) { return 0xFF61 + byte - 0xA1; }

} // namespace zamoku

#endif /* ZAMOKU_ENCODING_H */
