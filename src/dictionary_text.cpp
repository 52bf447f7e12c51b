// SPDX-License-Identifier: Zlib
// dictionary_text.cpp: a dictionary file loaded as a text image.  The file
// is read whole and its lines found, and nothing else of a line is decoded
// until its reading is used: a large dictionary starts in the time it takes
// to read it, holds little beyond its own bytes, and is released in a few
// frees.  Its index of readings is built on the first use that needs it.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dictionary.h"
#include "encoding.h"
#include "platform.h"

namespace {

constexpr size_t sample_bytes = 1 << 16;            // the bytes whose lines tell how many a file holds
constexpr size_t min_line_guess = 16;               // the fewest bytes a line is guessed to take
constexpr int batch_lines = 16;                     // lines whose readings are hashed before they are indexed
constexpr size_t max_text = UINT32_MAX - 1;         // a slot names a line by its place, plus one
constexpr size_t read_chunk = 1 << 16;              // bytes read at once beyond the size the file had

struct Text {
    char *bytes = nullptr;
    size_t len = 0, cap = 0;
    ~Text() { std::free(bytes); }
};

// A failure of memory, told as errno tells a failed read.
int out_of_memory()
{
    errno = ENOMEM;
    return 0;
}

// Reads the whole file, with a byte to spare after it; 1, 0 on a failure
// (errno set), -1 when it is too large.
int read_whole(int fd, Text &t)
{
    unsigned long long size;
    if (!zamoku_file_size(fd, &size)) return 0;
    if (size > max_text) return -1;
    auto expected = static_cast<size_t>(size);
    for (;;) {
        if (t.cap - t.len < read_chunk / 2 || t.bytes == nullptr) {
            size_t cap = t.bytes == nullptr ? expected + read_chunk : t.cap + t.cap / 2;
            if (cap > max_text + 1) cap = max_text + 1;
            if (cap <= t.len + 1) return -1;  // grown past what a text image holds
            auto *grown = static_cast<char *>(ZAMOKU_realloc(t.bytes, cap));
            if (grown == nullptr) return out_of_memory();
            t.bytes = grown;
            t.cap = cap;
        }
        long long n = zamoku_os_read(fd, t.bytes + t.len, t.cap - t.len - 1);
        if (n < 0) return 0;
        if (n == 0) return 1;
        t.len += static_cast<size_t>(n);
    }
}

struct Index {
    ZAMOKU_ImageSlot *slots = nullptr;
    uint32_t mask = 0;
    uint32_t entries = 0;
    ~Index() { std::free(slots); }
};

// Puts s into the index from slot i on, d slots past its first, keeping the
// slots in Robin Hood order: an entry further from its first slot than the
// one in its way takes that slot, and the one displaced moves on.  A lookup
// can then stop at the first entry nearer its own first slot than the probe
// has come.
void place(ZAMOKU_ImageSlot *slots, uint32_t mask, ZAMOKU_ImageSlot s, uint32_t i, uint32_t d)
{
    for (;; i = (i + 1) & mask, d++) {
        if (slots[i].record == 0) {
            slots[i] = s;
            return;
        }
        uint32_t theirs = zamoku_text_slot_distance(slots[i].hash, i, mask);
        if (theirs < d) {
            ZAMOKU_ImageSlot moved = slots[i];
            slots[i] = s;
            s = moved;
            d = theirs;
        }
    }
}

bool new_slots(Index &ix, uint32_t n)
{
    auto *slots = static_cast<ZAMOKU_ImageSlot *>(ZAMOKU_malloc(size_t(n) * sizeof(ZAMOKU_ImageSlot)));
    if (slots == nullptr) return false;
    std::memset(slots, 0, size_t(n) * sizeof(ZAMOKU_ImageSlot));
    for (uint32_t i = 0; ix.slots != nullptr && i <= ix.mask; i++)
        if (ix.slots[i].record != 0)
            place(slots, n - 1, ix.slots[i], zamoku_image_first_slot(ix.slots[i].hash, n - 1), 0);
    std::free(ix.slots);
    ix.slots = slots;
    ix.mask = n - 1;
    return true;
}

bool keep_place(ZAMOKU_LinePlaces *p, uint32_t at)
{
    if (p->count == p->cap) {
        size_t cap = p->cap == 0 ? 64 : 2 * p->cap;
        auto *grown = static_cast<uint32_t *>(ZAMOKU_realloc(p->at, cap * sizeof(uint32_t)));
        if (grown == nullptr) return false;
        p->at = grown;
        p->cap = cap;
    }
    p->at[p->count++] = at;
    return true;
}

// --- readings hashed by their bytes ---------------------------------------------
// Most readings are in plain forms, whose bytes the decoder reads back to
// the characters that the encoder writes them from, and no other bytes do:
// for them, hashing the bytes is hashing the characters, and the index
// need not decode them.  A reading in any other form, or too long for the
// lookup's buffer, is decoded and its characters hashed; a lookup takes the
// same road from the characters, so both meet at the same hash.

constexpr size_t plain_reading_max = ZAMOKU_SHORT_HASH_MAX - 1;  // bytes of a reading hashed as bytes

using zamoku::PlainForms;
using zamoku::plain_length;

const zamoku::Encoding &encoding_by_index(int encoding)
{
    const zamoku::Encoding *e = zamoku::encoding_of(static_cast<unsigned>(encoding));
    return e != nullptr ? *e : zamoku::current_encoding();
}

// c in its plain form into out, as the encoding's writer writes it; its
// bytes, or 0 when it has none.
int plain_bytes(const zamoku::Encoding &enc, ZAMOKU_Char c, unsigned char *out)
{
    const ZAMOKU_Char one[] = {c, 0};
    unsigned char b[8];
    if (c == 0 || enc.write(one, b, sizeof b) == nullptr) return 0;
    int n = static_cast<int>(std::strlen(reinterpret_cast<const char *>(b)));
    if (plain_length(enc.plain, b) != n) return 0;  // the bytes must read back as one plain form
    std::memcpy(out, b, static_cast<size_t>(n));
    return n;
}

// A reading's hash from its characters, for the encoding its text image was
// read in.
uint32_t chars_hash(const ZAMOKU_Char *key) { return static_cast<uint32_t>(zamoku_keyed_hash(key)); }

uint32_t plain_hash(const unsigned char *bytes, size_t len) { return zamoku_keyed_hash_short(bytes, len); }

// The reading field of a line read without decoding it: when it is all in
// plain forms, its bytes up to the separator (the last character before
// the first slash) and whether the line holds an entry; plain is false for
// a line that must be decoded.
struct PlainReading {
    bool plain = false;
    bool entry = false;
    size_t len = 0;
};

PlainReading scan_plain(const PlainForms &forms, const unsigned char *line)
{
    PlainReading r;
    size_t p = 0, last = 0, chars = 0;
    for (; line[p] != '/' && line[p] != 0; chars++) {
        int n = plain_length(forms, line + p);
        if (n == 0) return r;
        last = p;
        p += static_cast<size_t>(n);
    }
    if (chars > 0 && last > plain_reading_max) return r;
    r.plain = true;
    r.len = chars > 0 ? last : 0;
    r.entry = chars >= 2 && line[last] == ' ' && line[p] == '/';
    return r;
}

// A line's reading, decoded onto the stack or, when it is too long for
// that, onto the heap; after is where the line's candidates begin.
struct Reading {
    ZAMOKU_Char local[128];
    ZAMOKU_Char *chars = nullptr;
    size_t len = 0;
    int after = 0;
    bool entry = false;  // the reading is followed by a space and a slash

    Reading() = default;
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;
    ~Reading()
    {
        if (chars != local) std::free(chars);
    }
    // False when memory ran out.
    bool read(const char *line)
    {
        int n = zamoku_decode_field(line, '/', &after, local, sizeof local / sizeof *local);
        if (n >= 0) chars = local;
        else if ((chars = zamoku_tokenize(line, '/', &after)) != nullptr) n = ZAMOKU_Str_len(chars);
        else return false;
        // A space or a slash byte may be the second of a two-byte character:
        // the decoded text tells whether the field ended at a slash.
        entry = n >= 2 && chars[n - 1] == ' ' && line[after - 1] == '/';
        len = n > 0 ? static_cast<size_t>(n) - 1 : 0;
        chars[len] = 0;  // the separator space before the first slash
        return true;
    }
};

constexpr uint32_t not_plain = UINT32_MAX;

// A line waiting for its place in the index, with its reading's hash and
// the bytes of its reading when that is plain.
struct Pending {
    uint32_t at;
    uint32_t hash;
    uint32_t plain;
};

// Whether the line at place at gives the same reading as the line at place
// there, which has the same hash: bytes against bytes when both readings
// are plain, else characters against characters.  -1 when memory ran out.
int same_reading(const PlainForms &forms, const char *text, Pending p, uint32_t there)
{
    const char *theirs = text + there;
    if (p.plain != not_plain) {
        PlainReading r = scan_plain(forms, reinterpret_cast<const unsigned char *>(theirs));
        if (r.plain) return r.len == p.plain && std::memcmp(text + p.at, theirs, r.len) == 0 ? 1 : 0;
    }
    Reading r;
    int after;
    return r.read(text + p.at) ? zamoku_text_line_is(theirs, r.chars, r.len, &after) : -1;
}

// The line at place at into the index unless an earlier line gave its
// reading; the index has room for it.  False when memory ran out.
bool index_line(Index &ix, const PlainForms &forms, const char *text, Pending p, ZAMOKU_LinePlaces *repeats)
{
    uint32_t i = zamoku_image_first_slot(p.hash, ix.mask), d = 0;
    int same = 0;  // whether the line in slot i gives this reading; -1: memory ran out
    for (; ix.slots[i].record != 0 && zamoku_text_slot_distance(ix.slots[i].hash, i, ix.mask) >= d;
         i = (i + 1) & ix.mask, d++) {
        if (ix.slots[i].hash != p.hash) continue;
        same = same_reading(forms, text, p, ix.slots[i].record - 1);
        if (same != 0) break;
    }
    if (same < 0) return false;
    if (same > 0) return keep_place(repeats, p.at);  // its candidates join the first line's once the image is in use
    place(ix.slots, ix.mask, {p.hash, p.at + 1}, i, d);
    ix.entries++;
    return true;
}

// Room in the index for one more entry.
bool slot_room(Index &ix)
{
    uint64_t entries = uint64_t(ix.entries) + 1, slots = uint64_t(ix.mask) + 1;
    if (entries < slots && entries * 8 <= slots * 7) return true;
    uint32_t n = zamoku_image_slots_for(entries);
    return n != 0 && new_slots(ix, n);
}

// The lines of a batch into the index, in order.  Their slots, which lie
// anywhere in an index too large for the cache, were fetched as the batch
// was gathered, all at once rather than each as it comes.
bool index_batch(Index &ix, const PlainForms &forms, const char *text, const Pending *batch, int n,
                 ZAMOKU_LinePlaces *repeats)
{
    for (int k = 0; k < n; k++)
        if (!slot_room(ix) || !index_line(ix, forms, text, batch[k], repeats)) return false;
    return true;
}

// The places of a load's lines, freed unless an image takes them.
struct Places {
    ZAMOKU_LinePlaces p{};
    ~Places() { std::free(p.at); }
    bool reserve(uint64_t n)
    {
        if (n > UINT32_MAX) n = UINT32_MAX;
        auto *at = static_cast<uint32_t *>(ZAMOKU_malloc(size_t(n > 0 ? n : 1) * sizeof(uint32_t)));
        if (at == nullptr) return false;
        p = {at, 0, size_t(n > 0 ? n : 1)};
        return true;
    }
    bool keep(uint32_t at)
    {
        if (p.count < p.cap) {
            p.at[p.count++] = at;
            return true;
        }
        return keep_place(&p, at);
    }
};

// Whether a line that is not a skipped one holds an entry in full form, as
// zamoku_dict_entry_line tells, without decoding a reading in plain forms;
// -1 when memory ran out.
int entry_line(const PlainForms &forms, const char *line)
{
    PlainReading plain = scan_plain(forms, reinterpret_cast<const unsigned char *>(line));
    if (plain.plain) return plain.entry ? 1 : 0;
    Reading r;
    return r.read(line) ? (r.entry ? 1 : 0) : -1;
}

// The lines len bytes are likely to hold, from those of the first bytes:
// room for that many places is seldom grown.  No file reserves room for
// more lines than one in min_line_guess bytes, so a file of short lines
// ahead of long ones costs at most a quarter of its own size in places.
uint64_t guess_lines(const char *text, size_t len)
{
    size_t sample = len < sample_bytes ? len : sample_bytes, lines = 1;
    for (const char *p = text, *end = text + sample; (p = static_cast<const char *>(std::memchr(p, '\n', end - p))) != nullptr; p++)
        lines++;
    uint64_t guess = uint64_t(len) * lines / (sample > 0 ? sample : 1) + lines / 8;
    uint64_t most = len / min_line_guess + 8;
    return guess < most ? guess : most;
}

} // namespace

uint32_t zamoku_text_key_hash(int encoding, const ZAMOKU_Char *key)
{
    const zamoku::Encoding &enc = encoding_by_index(encoding);
    unsigned char bytes[plain_reading_max + 8];
    size_t len = 0;
    for (const ZAMOKU_Char *c = key; *c != 0; c++) {
        int n = len <= plain_reading_max ? plain_bytes(enc, *c, bytes + len) : 0;
        if (n == 0) return chars_hash(key);
        len += static_cast<size_t>(n);
    }
    return len <= plain_reading_max ? plain_hash(bytes, len) : chars_hash(key);
}

uint32_t zamoku_text_slot_distance(uint32_t hash, uint32_t i, uint32_t slot_mask)
{
    return (i - zamoku_image_first_slot(hash, slot_mask)) & slot_mask;
}

int zamoku_text_line_is(const char *line, const ZAMOKU_Char *key, size_t len, int *after)
{
    ZAMOKU_Char local[64];
    auto *field = len + 2 <= 64 ? local : static_cast<ZAMOKU_Char *>(ZAMOKU_malloc((len + 2) * sizeof(ZAMOKU_Char)));
    if (field == nullptr) return -1;
    int pos = 0;
    int n = zamoku_decode_field(line, '/', &pos, field, len + 2);  // the reading and its separator
    bool same = n >= 0 && static_cast<size_t>(n > 0 ? n - 1 : 0) == len &&
                std::memcmp(field, key, len * sizeof(ZAMOKU_Char)) == 0;
    if (field != local) std::free(field);
    if (same) *after = pos;
    return same ? 1 : 0;
}

int zamoku_dict_entry_line(const char *line)
{
    Reading r;
    return r.read(line) ? r.entry : -1;
}

int zamoku_text_candidates_at(const char *line)
{
    Reading r;
    return r.read(line) ? r.after : -1;
}

ZAMOKU_Char *zamoku_line_reading(const char *line, int *pos)
{
    ZAMOKU_Char *reading = zamoku_tokenize(line, '/', pos);
    if (reading != nullptr) ZAMOKU_Str_chop(reading);  // the separator space before the first slash
    return reading;
}

int zamoku_text_image_read(ZAMOKU_Image *img, int fd, ZAMOKU_LineTally *tally)
{
    Text t;
    int whole = read_whole(fd, t);
    if (whole <= 0) return whole;
    int made = zamoku_text_image_make(img, t.bytes, t.len, tally);
    if (made >= 0) t.bytes = nullptr;  // the image's now, or freed
    return made;
}

// A load does what its result depends on and no more: it finds the lines
// and ends them as the line reader ends them (a terminator over the
// newline, or over a CR before it or one that ends the file), leaves out
// the lines longer than the reader keeps, and tells entries from other
// lines only until it meets the first entry, which decides whether the file
// is a dictionary at all.  Hashing every reading and placing it in an index
// would cost several times the read of the file; that waits for the first
// lookup, which does it once for the whole image (zamoku_text_image_index).
int zamoku_text_image_make(ZAMOKU_Image *img, char *bytes, size_t len, ZAMOKU_LineTally *tally)
{
    if (len > max_text) return -1;
    Text t;
    t.bytes = bytes;
    t.len = len;
    int encoding = zamoku_encoding_index();
    const PlainForms &forms = encoding_by_index(encoding).plain;
    char *text = t.bytes;
    text[t.len] = 0;
    Places places;
    if (!places.reserve(guess_lines(text, t.len))) return out_of_memory();
    long number = 0;
    for (size_t at = 0, next; at < t.len; at = next) {
        auto *nl = static_cast<char *>(std::memchr(text + at, '\n', t.len - at));
        size_t stop = nl != nullptr ? static_cast<size_t>(nl - text) : t.len;
        next = nl != nullptr ? stop + 1 : t.len;
        stop = zamoku_line_end_without_cr(text, at, stop);
        text[stop] = 0;
        number++;
        if (stop - at > static_cast<size_t>(ZAMOKU_MAX_LINE_BYTES)) {
            zamoku_tally_bad(tally, number);
            continue;
        }
        if (zamoku_dict_skipped_line(text + at)) continue;
        if (tally->entries == 0) {
            int entry = entry_line(forms, text + at);
            if (entry < 0) return out_of_memory();
            if (entry) tally->entries++;
            else zamoku_tally_loose(tally, number);
        }
        if (!places.keep(static_cast<uint32_t>(at))) return out_of_memory();
    }
    *img = {text, t.len + 1, nullptr, 0, nullptr, 0, 0, 0, 0, 1, 0, encoding, nullptr, 0, places.p};
    places.p = {};
    t.bytes = nullptr;
    return 1;
}

// The index is sized once, for every line that may hold an entry, so it
// is never rebuilt as it fills.
int zamoku_text_image_index(ZAMOKU_Image *img, ZAMOKU_LinePlaces *repeats)
{
    const PlainForms &forms = encoding_by_index(img->encoding).plain;
    const char *text = static_cast<const char *>(img->base);
    const ZAMOKU_LinePlaces &lines = img->unindexed;
    uint32_t n = zamoku_image_slots_for(lines.count);
    Index ix;
    if (n == 0 || !new_slots(ix, n)) return 0;
    Pending batch[batch_lines];
    int pending = 0;
    for (size_t k = 0; k < lines.count; k++) {
        uint32_t at = lines.at[k];
        const auto *line = reinterpret_cast<const unsigned char *>(text + at);
        PlainReading plain = scan_plain(forms, line);
        Pending p{at, 0, not_plain};
        if (plain.plain) {
            p.hash = plain_hash(line, plain.len);
            p.plain = static_cast<uint32_t>(plain.len);
        } else {
            Reading r;
            if (!r.read(text + at)) return 0;
            p.hash = zamoku_text_key_hash(img->encoding, r.chars);
        }
        __builtin_prefetch(&ix.slots[zamoku_image_first_slot(p.hash, ix.mask)]);
        batch[pending++] = p;
        if (pending == batch_lines && !index_batch(ix, forms, text, batch, pending, repeats)) return 0;
        pending %= batch_lines;
    }
    if (!index_batch(ix, forms, text, batch, pending, repeats)) return 0;
    std::free(img->unindexed.at);
    img->unindexed = {};
    img->slots = ix.slots;
    img->slot_mask = ix.mask;
    img->entries = ix.entries;
    ix.slots = nullptr;
    return 1;
}
