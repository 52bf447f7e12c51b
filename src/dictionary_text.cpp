// SPDX-License-Identifier: Zlib
// dictionary_text.cpp: a dictionary file loaded as a text image.  The file
// is read whole and indexed by its readings, and nothing else of a line is
// decoded until its reading is used: a large dictionary starts in the time
// it takes to read it and find its readings, holds little beyond its own
// bytes, and is released in two frees.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "dictionary.h"

namespace {

constexpr size_t bytes_per_line = 40;               // a dictionary file's bytes per reading, or a few more
constexpr uint64_t guessed_entries_cap = 1u << 18;  // what a file's size may reserve at once
constexpr size_t max_text = UINT32_MAX - 1;         // a slot names a line by its place, plus one
constexpr size_t read_chunk = 1 << 16;              // bytes read at once beyond the size the file had

struct Text {
    char *bytes = nullptr;
    size_t len = 0, cap = 0;
    ~Text() { std::free(bytes); }
};

// Reads the whole file, with a byte to spare after it; 1, 0 on a failure,
// -1 when it is too large.
int read_whole(int fd, Text &t)
{
    struct stat st;
    size_t expected = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    if (expected > max_text) return -1;
    for (;;) {
        if (t.cap - t.len < read_chunk / 2 || t.bytes == nullptr) {
            size_t cap = t.bytes == nullptr ? expected + read_chunk : t.cap + t.cap / 2;
            if (cap > max_text + 1) cap = max_text + 1;
            if (cap <= t.len + 1) return -1;  // grown past what a text image holds
            auto *grown = static_cast<char *>(ZAMOKU_realloc(t.bytes, cap));
            if (grown == nullptr) return 0;
            t.bytes = grown;
            t.cap = cap;
        }
        ssize_t n = read(fd, t.bytes + t.len, t.cap - t.len - 1);
        if (n < 0 && errno == EINTR) continue;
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

bool new_slots(Index &ix, uint32_t n)
{
    auto *slots = static_cast<ZAMOKU_ImageSlot *>(ZAMOKU_malloc(size_t(n) * sizeof(ZAMOKU_ImageSlot)));
    if (slots == nullptr) return false;
    std::memset(slots, 0, size_t(n) * sizeof(ZAMOKU_ImageSlot));
    for (uint32_t i = 0; ix.slots != nullptr && i <= ix.mask; i++) {
        if (ix.slots[i].record == 0) continue;
        uint32_t j = zamoku_image_first_slot(ix.slots[i].hash, n - 1);
        while (slots[j].record != 0) j = (j + 1) & (n - 1);
        slots[j] = ix.slots[i];
    }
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

// The reading of the line at place at, into the index unless an earlier
// line gave it.  False when memory ran out.
bool index_line(Index &ix, const char *text, uint32_t at, ZAMOKU_LinePlaces *repeats)
{
    const char *line = text + at;
    ZAMOKU_Char local[128], *reading = local;
    int pos = 0;
    int n = zamoku_decode_field(line, '/', &pos, local, sizeof local / sizeof *local);
    if (n < 0 && (reading = zamoku_tokenize(line, '/', &pos)) == nullptr) return false;
    size_t len = n >= 0 ? static_cast<size_t>(n) : ZAMOKU_Str_len(reading);
    if (len > 0) reading[--len] = 0;  // the separator space before the first slash
    bool ok = slot_room(ix);
    auto h = static_cast<uint32_t>(zamoku_keyed_hash(reading));
    uint32_t i = ok ? zamoku_image_first_slot(h, ix.mask) : 0;
    int same = 0;  // whether the line in slot i gives this reading; -1: memory ran out
    for (; ok && ix.slots[i].record != 0; i = (i + 1) & ix.mask) {
        int after;
        if (ix.slots[i].hash == h && (same = zamoku_text_line_is(text + ix.slots[i].record - 1, reading, len, &after)))
            break;
    }
    if (same < 0) {
        ok = false;
    } else if (same > 0) {
        ok = keep_place(repeats, at);  // its candidates join the first line's once the image is in use
    } else if (ok) {
        ix.slots[i] = {h, at + 1};
        ix.entries++;
    }
    if (reading != local) std::free(reading);
    return ok;
}

} // namespace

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

int zamoku_text_candidates_at(const char *line)
{
    ZAMOKU_Char local[128];
    int pos = 0;
    if (zamoku_decode_field(line, '/', &pos, local, sizeof local / sizeof *local) >= 0) return pos;
    ZAMOKU_Char *reading = zamoku_tokenize(line, '/', &pos);  // too long for the stack
    std::free(reading);
    return reading != nullptr ? pos : -1;
}

// Lines are found and ended as the line reader ends them: a terminator over
// the newline, or over a CR before it or one that ends the file; a line
// longer than the reader keeps is left out.
int zamoku_text_image_read(ZAMOKU_Image *img, int fd, ZAMOKU_LinePlaces *repeats)
{
    Text t;
    int whole = read_whole(fd, t);
    if (whole <= 0) return whole;
    Index ix;
    uint64_t guess = t.len / bytes_per_line;
    if (!new_slots(ix, zamoku_image_slots_for(guess < guessed_entries_cap ? guess : guessed_entries_cap))) return 0;
    char *text = t.bytes;
    text[t.len] = 0;
    for (size_t at = 0; at < t.len;) {
        auto *nl = static_cast<char *>(std::memchr(text + at, '\n', t.len - at));
        size_t stop = nl != nullptr ? static_cast<size_t>(nl - text) : t.len;
        size_t next = nl != nullptr ? stop + 1 : t.len;
        if (stop > at && text[stop - 1] == '\r') stop--;
        text[stop] = 0;
        bool kept = stop - at <= static_cast<size_t>(ZAMOKU_MAX_LINE_BYTES) && !zamoku_dict_skipped_line(text + at);
        if (kept && !index_line(ix, text, static_cast<uint32_t>(at), repeats)) return 0;
        at = next;
    }
    *img = {text, t.len + 1, ix.slots, ix.mask, nullptr, 0, ix.entries, 0, 0, 1};
    t.bytes = nullptr;
    ix.slots = nullptr;
    return 1;
}
