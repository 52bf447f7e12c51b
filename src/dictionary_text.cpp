// SPDX-License-Identifier: Zlib
// dictionary_text.cpp: a dictionary file loaded as a text image.  The file
// is read whole and indexed by its readings, and nothing else of a line is
// decoded until its reading is used: a large dictionary starts in the time
// it takes to read it and find its readings, holds little beyond its own
// bytes, and is released in two frees.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dictionary.h"
#include "platform.h"

namespace {

constexpr size_t bytes_per_line = 40;               // a dictionary file's bytes per reading, or a few more
constexpr uint64_t guessed_entries_cap = 1u << 18;  // what a file's size may reserve at once
constexpr size_t max_text = UINT32_MAX - 1;         // a slot names a line by its place, plus one
constexpr size_t read_chunk = 1 << 16;              // bytes read at once beyond the size the file had
constexpr int batch_lines = 16;                     // lines whose readings are hashed before they are indexed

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

// Room in the index for one more entry.
bool slot_room(Index &ix)
{
    uint64_t entries = uint64_t(ix.entries) + 1, slots = uint64_t(ix.mask) + 1;
    if (entries < slots && entries * 8 <= slots * 7) return true;
    uint32_t n = zamoku_image_slots_for(entries);
    return n != 0 && new_slots(ix, n);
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

// A line waiting for its place in the index, with its reading's hash.
struct Pending {
    uint32_t at;
    uint32_t hash;
};

// The line at place at into the index unless an earlier line gave its
// reading.  False when memory ran out.
bool index_line(Index &ix, const char *text, Pending p, ZAMOKU_LinePlaces *repeats)
{
    if (!slot_room(ix)) return false;
    uint32_t i = zamoku_image_first_slot(p.hash, ix.mask), d = 0;
    int same = 0;  // whether the line in slot i gives this reading; -1: memory ran out
    for (; ix.slots[i].record != 0 && zamoku_text_slot_distance(ix.slots[i].hash, i, ix.mask) >= d;
         i = (i + 1) & ix.mask, d++) {
        if (ix.slots[i].hash != p.hash) continue;
        Reading r;  // decoded again only here: readings rarely share a hash
        int after;
        same = r.read(text + p.at) ? zamoku_text_line_is(text + ix.slots[i].record - 1, r.chars, r.len, &after) : -1;
        if (same != 0) break;
    }
    if (same < 0) return false;
    if (same > 0) return keep_place(repeats, p.at);  // its candidates join the first line's once the image is in use
    place(ix.slots, ix.mask, {p.hash, p.at + 1}, i, d);
    ix.entries++;
    return true;
}

// The lines of a batch into the index, in order.  Their slots, which lie
// anywhere in an index too large for the cache, were fetched as the batch
// was gathered, all at once rather than each as it comes.
bool index_batch(Index &ix, const char *text, const Pending *batch, int n, ZAMOKU_LinePlaces *repeats)
{
    for (int k = 0; k < n; k++)
        if (!index_line(ix, text, batch[k], repeats)) return false;
    return true;
}

} // namespace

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

int zamoku_text_image_read(ZAMOKU_Image *img, int fd, ZAMOKU_LinePlaces *repeats, ZAMOKU_LineTally *tally)
{
    Text t;
    int whole = read_whole(fd, t);
    if (whole <= 0) return whole;
    int made = zamoku_text_image_make(img, t.bytes, t.len, repeats, tally);
    if (made >= 0) t.bytes = nullptr;  // the image's now, or freed
    return made;
}

// Lines are found and ended as the line reader ends them: a terminator over
// the newline, or over a CR before it or one that ends the file; a line
// longer than the reader keeps is left out.
int zamoku_text_image_make(ZAMOKU_Image *img, char *bytes, size_t len, ZAMOKU_LinePlaces *repeats,
                           ZAMOKU_LineTally *tally)
{
    if (len > max_text) return -1;
    Text t;
    t.bytes = bytes;
    t.len = len;
    Index ix;
    uint64_t guess = t.len / bytes_per_line;
    if (!new_slots(ix, zamoku_image_slots_for(guess < guessed_entries_cap ? guess : guessed_entries_cap)))
        return out_of_memory();
    char *text = t.bytes;
    text[t.len] = 0;
    Pending batch[batch_lines];
    int pending = 0;
    long number = 0;
    for (size_t at = 0, next; at < t.len; at = next) {
        auto *nl = static_cast<char *>(std::memchr(text + at, '\n', t.len - at));
        size_t stop = nl != nullptr ? static_cast<size_t>(nl - text) : t.len;
        next = nl != nullptr ? stop + 1 : t.len;
        if (stop > at && text[stop - 1] == '\r') stop--;
        text[stop] = 0;
        number++;
        if (stop - at > static_cast<size_t>(ZAMOKU_MAX_LINE_BYTES)) {
            zamoku_tally_bad(tally, number);
        } else if (!zamoku_dict_skipped_line(text + at)) {
            Reading r;
            if (!r.read(text + at)) return out_of_memory();
            if (r.entry) tally->entries++;
            else zamoku_tally_loose(tally, number);
            auto h = static_cast<uint32_t>(zamoku_keyed_hash(r.chars));
            __builtin_prefetch(&ix.slots[zamoku_image_first_slot(h, ix.mask)]);
            batch[pending++] = {static_cast<uint32_t>(at), h};
            if (pending == batch_lines && !index_batch(ix, text, batch, pending, repeats)) return out_of_memory();
            pending %= batch_lines;
        }
    }
    if (!index_batch(ix, text, batch, pending, repeats)) return out_of_memory();
    *img = {text, t.len + 1, ix.slots, ix.mask, nullptr, 0, ix.entries, 0, 0, 1, 0};
    t.bytes = nullptr;
    ix.slots = nullptr;
    return 1;
}
