// SPDX-License-Identifier: Zlib
// dictionary_image.cpp: dictionary images, mapped read-only from an image
// file or made from a text file as it is loaded, and read in place.  The
// map holds only the readings that were used: a reading is brought from the
// images into the map when it is first looked up, or when a later load adds
// to it, with its candidates merged in load order and its place in the map's
// chains where a load of the text files would have put it.  A reading that
// one system image alone gives comes in without a list, naming its record,
// until something asks for its values (zamoku_dict_values).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dictionary.h"
#include "encoding.h"
#include "platform.h"

namespace {

constexpr size_t header_words = sizeof(ZAMOKU_ImageHeader) / 4;
static_assert(sizeof(ZAMOKU_ImageHeader) == 64, "the header is part of the file format");
static_assert(sizeof(ZAMOKU_ImageSlot) == 8, "a slot is part of the file format");

uint64_t rotl(uint64_t x, int b) { return x << b | x >> (64 - b); }

// --- reading records ------------------------------------------------------------

// A text at word p of the record area: its length, its characters, a 0, none
// of the characters 0.  Returns the word after it, or 0 when it does not fit.
uint32_t text_end(const ZAMOKU_Image *img, uint32_t p, uint32_t end)
{
    if (p >= end) return 0;
    uint32_t len = img->words[p];
    if (len > end - p - 2 || end - p < 2) return 0;
    const uint32_t *chars = img->words + p + 1;
    for (uint32_t i = 0; i < len; i++)
        if (chars[i] == 0) return 0;
    return chars[len] == 0 ? p + len + 2 : 0;
}

// Reads and checks the record that starts at word p.
bool read_record(const ZAMOKU_Image *img, uint32_t p, ZAMOKU_ImageEntry *out)
{
    uint32_t end = img->nwords;
    if (p >= end || end - p < 4) return false;
    uint32_t number = img->words[p], check = img->words[p + 1];
    if (number >= img->entries) return false;
    uint32_t q = text_end(img, p + 2, end);
    if (q == 0 || q >= end) return false;
    uint32_t count = img->words[q];
    uint32_t first = q + 1, c = first;
    for (uint32_t i = 0; i < count; i++)
        if ((c = text_end(img, c, end)) == 0) return false;
    if (static_cast<uint32_t>(zamoku_image_checksum(img->words + p + 2, c - p - 2, number)) != check) return false;
    *out = {number, img->words + p + 3, count, img->words + first, nullptr, 0};
    return true;
}

// The reading of the record at word p, if it fits in the record area.
const ZAMOKU_Char *reading_at(const ZAMOKU_Image *img, uint32_t p)
{
    if (p >= img->nwords || img->nwords - p < 3) return nullptr;
    return text_end(img, p + 2, img->nwords) != 0 ? img->words + p + 3 : nullptr;
}

enum class Found { absent, found, damaged };

// The keyed hash of a key cut to 32 bits: what the map's index holds.
uint32_t keyed_hash(const ZAMOKU_Char *key) { return static_cast<uint32_t>(zamoku_keyed_hash(key)); }

// The entry of the line at place at of a text image.
ZAMOKU_ImageEntry line_entry(const ZAMOKU_Image *img, uint32_t at, int after_reading)
{
    return {at, nullptr, 0, nullptr, static_cast<const char *>(img->base) + at, after_reading};
}

// The probe runs from the hash's first slot to a free one; it is bounded by
// the index's size as well, for an index without a free slot.
Found find_record(const ZAMOKU_Image *img, const ZAMOKU_Char *key, ZAMOKU_ImageEntry *out)
{
    if (img->slots == nullptr) return Found::absent;  // a text image not indexed yet: its users index it first
    uint32_t h = img->text ? zamoku_text_key_hash(img->encoding, key) : zamoku_hash_value(key);
    uint32_t i = zamoku_image_first_slot(h, img->slot_mask);
    size_t len = img->text ? ZAMOKU_Str_len(key) : 0;
    for (uint32_t probes = 0; probes <= img->slot_mask && img->slots[i].record != 0; probes++) {
        const ZAMOKU_ImageSlot &s = img->slots[i];
        if (img->text && zamoku_text_slot_distance(s.hash, i, img->slot_mask) < probes) return Found::absent;
        int after;
        if (s.hash == h && img->text) {
            int same = zamoku_text_line_is(static_cast<const char *>(img->base) + s.record - 1, key, len, &after);
            if (same < 0) return Found::damaged;  // memory ran out: it may have been this key
            if (same > 0) {
                *out = line_entry(img, s.record - 1, after);
                return Found::found;
            }
        } else if (s.hash == h) {
            const ZAMOKU_Char *r = reading_at(img, s.record - 1);
            if (r == nullptr) return Found::damaged;  // may have been this key
            if (ZAMOKU_str_equal(r, key)) return read_record(img, s.record - 1, out) ? Found::found : Found::damaged;
        }
        i = (i + 1) & img->slot_mask;
    }
    return Found::absent;
}

// Orders readings by their characters' codes, as completion does.
int compare_readings(const ZAMOKU_Char *a, const ZAMOKU_Char *b)
{
    while (*a != 0 && *a == *b) a++, b++;
    return (*a > *b) - (*a < *b);
}

// The reading order names every record the index names, each once, whole,
// and by rising reading.
const char *verify_order(const ZAMOKU_Image *img)
{
    const char *wrong = nullptr;
    size_t n = img->order_count;
    auto *named = static_cast<uint32_t *>(ZAMOKU_malloc((n + 1) * sizeof(uint32_t)));
    auto *listed = static_cast<uint32_t *>(ZAMOKU_malloc((n + 1) * sizeof(uint32_t)));
    if (named == nullptr || listed == nullptr) wrong = "out of memory";
    const ZAMOKU_Char *before = nullptr;
    for (uint32_t k = 0; wrong == nullptr && k < n; k++) {
        ZAMOKU_ImageEntry e;
        if (!read_record(img, img->order[k], &e)) wrong = "the reading order names a damaged record";
        else if (before != nullptr && compare_readings(before, e.reading) >= 0)
            wrong = "the reading order is not in the order of the readings";
        before = e.reading;
        listed[k] = img->order[k];
    }
    size_t used = 0;
    for (uint32_t i = 0; wrong == nullptr && i <= img->slot_mask; i++)
        if (img->slots[i].record != 0) named[used++] = img->slots[i].record - 1;  // as many as entries, checked before
    if (wrong == nullptr) {
        std::sort(named, named + used);
        std::sort(listed, listed + n);
        if (used != n || !std::equal(named, named + n, listed))
            wrong = "the reading order names other records than the index";
    }
    std::free(named);
    std::free(listed);
    return wrong;
}

} // namespace

uint64_t zamoku_image_checksum(const uint32_t *w, size_t n, uint64_t seed)
{
    // Two lanes of multiply and xor over pairs of words: every step is a
    // bijection, so any one changed word changes the sum.
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15u, k2 = 0xC2B2AE3D27D4EB4Fu;
    uint64_t a = seed ^ k1, b = rotl(seed, 29) ^ k2;
    const uint32_t *end = w + n;
    for (; end - w >= 4; w += 4) {
        a = (a ^ (w[0] | static_cast<uint64_t>(w[1]) << 32)) * k2;
        b = (b ^ (w[2] | static_cast<uint64_t>(w[3]) << 32)) * k1;
        a = rotl(a, 31);
        b = rotl(b, 27);
    }
    for (; w < end; w++) a = rotl((a ^ *w) * k2, 31);
    a ^= n;
    a = (a ^ a >> 33) * k1;
    b = (b ^ b >> 29) * k2;
    return a + rotl(b, 17);
}

uint32_t zamoku_image_slots_for(uint64_t entries)
{
    uint64_t n = 8;
    while (n <= entries || entries * 8 > n * 7) n *= 2;
    return n <= (uint64_t(1) << 31) ? static_cast<uint32_t>(n) : 0;
}

// Only the header is read: the index and the records are checked where a
// lookup meets them (a slot is bounded before it is followed, and a record
// read whole with its check), so that a start costs the same for any size
// of image.  zamoku_image_verify checks the rest at once.
int zamoku_image_open(ZAMOKU_Image *img, const void *base, size_t size)
{
    if (size < sizeof(ZAMOKU_ImageHeader) || reinterpret_cast<uintptr_t>(base) % 8 != 0) return 0;
    ZAMOKU_ImageHeader h;
    std::memcpy(&h, base, sizeof h);
    if (std::memcmp(h.magic, ZAMOKU_IMAGE_MAGIC, sizeof h.magic) != 0 || h.version < ZAMOKU_IMAGE_FIRST_VERSION ||
        h.version > ZAMOKU_IMAGE_VERSION || h.byte_order != ZAMOKU_IMAGE_BYTE_ORDER ||
        h.encoding != static_cast<uint32_t>(zamoku_encoding_index()))
        return 0;
    for (uint32_t r : h.reserved)
        if (r != 0) return 0;
    if (h.ordered != 0 && (h.version < 2 || h.ordered != h.entries)) return 0;  // a reserved word in version 1
    if (h.entries > ZAMOKU_IMAGE_MAX_ENTRIES || h.slots <= h.entries || (h.slots & (h.slots - 1)) != 0) return 0;
    uint64_t expected = sizeof h + uint64_t(h.slots) * sizeof(ZAMOKU_ImageSlot) + (uint64_t(h.words) + h.ordered) * 4;
    if (h.file_size != size || expected != size) return 0;
    const auto *slots = reinterpret_cast<const ZAMOKU_ImageSlot *>(static_cast<const char *>(base) + sizeof h);
    const auto *words = reinterpret_cast<const uint32_t *>(slots + h.slots);
    *img = {base, size, slots, h.slots - 1, words, h.words, h.entries, 0, 0, 0, 0, static_cast<int>(h.encoding),
            h.ordered != 0 ? words + h.words : nullptr, h.ordered, {}};
    return 1;
}

const char *zamoku_image_verify(const ZAMOKU_Image *img)
{
    // The checksum, taken over the header with the field as 0 and then the index.
    ZAMOKU_ImageHeader h;
    std::memcpy(&h, img->base, sizeof h);
    uint64_t sum = h.checksum;
    h.checksum = 0;
    uint32_t head_words[header_words];
    std::memcpy(head_words, &h, sizeof h);
    uint64_t head = zamoku_image_checksum(head_words, header_words, 0);
    uint64_t got = zamoku_image_checksum(reinterpret_cast<const uint32_t *>(img->slots), size_t(h.slots) * 2, head);
    if (h.ordered != 0) got = zamoku_image_checksum(img->order, h.ordered, got);
    if (got != sum) return "the header's checksum does not fit its header, index and reading order";

    // Every used slot names a whole record of its own hash, one per entry.
    uint32_t used = 0;
    for (uint32_t i = 0; i <= img->slot_mask; i++) {
        const ZAMOKU_ImageSlot &s = img->slots[i];
        if (s.record == 0) continue;
        ZAMOKU_ImageEntry e;
        if (!read_record(img, s.record - 1, &e)) return "a slot names a damaged record";
        if (zamoku_hash_value(e.reading) != s.hash) return "a slot's hash is not its record's";
        used++;
    }
    if (used != h.entries) return "the index names another number of records than the header";

    // A lookup reaches every record: no free slot lies between the first
    // slot of its hash and its own.  Fewer entries than slots: one is free.
    uint32_t free_slot = 0;
    while (img->slots[free_slot].record != 0) free_slot++;
    for (uint32_t k = 1, run = 0; k <= img->slot_mask; k++) {
        uint32_t i = (free_slot + k) & img->slot_mask;
        if (img->slots[i].record == 0) {
            run = 0;
            continue;
        }
        if (((i - zamoku_image_first_slot(img->slots[i].hash, img->slot_mask)) & img->slot_mask) >= ++run)
            return "a record that a lookup of its reading does not reach";
    }
    return img->order != nullptr ? verify_order(img) : nullptr;
}

int zamoku_image_find(const ZAMOKU_Image *img, const ZAMOKU_Char *key, ZAMOKU_ImageEntry *out)
{
    return find_record(img, key, out) == Found::found ? 1 : 0;
}

int zamoku_image_order_entry(const ZAMOKU_Image *img, uint32_t k, ZAMOKU_ImageEntry *out)
{
    if (img->order == nullptr || k >= img->order_count) return 0;
    return read_record(img, img->order[k], out) ? 1 : 0;
}

int zamoku_image_slot_entry(const ZAMOKU_Image *img, uint32_t i, ZAMOKU_ImageEntry *out)
{
    uint32_t r = img->slots[i].record;
    if (r == 0) return 0;
    if (!img->text) return read_record(img, r - 1, out) ? 1 : 0;
    int after = zamoku_text_candidates_at(static_cast<const char *>(img->base) + r - 1);
    *out = line_entry(img, r - 1, after);
    return after >= 0 ? 1 : 0;
}

ZAMOKU_Char *zamoku_image_entry_reading(const ZAMOKU_ImageEntry *e)
{
    if (e->line == nullptr) return ZAMOKU_Str_new(e->reading);
    int pos = 0;
    return zamoku_line_reading(e->line, &pos);
}

// --- the dictionary's images ---------------------------------------------------

namespace {

// Whether the lists may point into img's texts: a system image stays with
// the dictionary until its map is gone, where a user image is let go as
// soon as its load has brought it in.
int lends(const ZAMOKU_Image &img) { return !img.users; }

// Whether the items over a record of img may read its candidates where they
// lie, the entry's list made only when something must change it: a compiled
// record's texts are Strs in place, and a system image outlives the map.
bool reads_in_place(const ZAMOKU_Image &img) { return !img.text && lends(img); }

// The first image from the one numbered from on that has key, its record
// in *out; -1 when none has.  A damaged record is left out, and said so.
int find_in_images(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key, int from, ZAMOKU_ImageEntry *out)
{
    for (int i = from; i < dict->image_count; i++) {
        Found f = find_record(&dict->images[i], key, out);
        if (f == Found::damaged) zamoku_set_error("a damaged record in a dictionary image: a reading left out");
        if (f == Found::found) return i;
    }
    return -1;
}

// Adds to list the candidates of key from image i, whose record is e, and
// from every later image that has it, in load order.
bool add_from_images(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key, ZAMOKU_StrList *list, int i, ZAMOKU_ImageEntry e)
{
    for (; i >= 0; i = find_in_images(dict, key, i + 1, &e))
        if (!zamoku_list_add_image_candidates(list, &e, dict->images[i].users, lends(dict->images[i]))) return false;
    return true;
}

// Whether an image from the one numbered first on that stays with the
// dictionary (a user image is let go after its load) gives key in a reading
// order: completion finds the entry by it.
bool reaches_ordered(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key, int first)
{
    ZAMOKU_ImageEntry e;
    for (int i = first; i >= 0; i = find_in_images(dict, key, i + 1, &e))
        if (dict->images[i].order != nullptr && !dict->images[i].users) return true;
    return false;
}

// Brings key from the images into the map, with the seq of the first image
// that has it.  in_place: when that image alone has it and its record may be
// read in place, the entry names the record and gets no list yet (see
// zamoku_dict_values); else its candidates come from each image that has
// it, in load order.
ZAMOKU_HashElement *bring_in(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key, bool in_place)
{
    ZAMOKU_ImageEntry e, other;
    int first = find_in_images(dict, key, 0, &e);
    if (first < 0) return nullptr;
    uint64_t seq = dict->images[first].first_seq + e.number;
    bool alone = in_place && reads_in_place(dict->images[first]) && find_in_images(dict, key, first + 1, &other) < 0;
    ZAMOKU_StrList *list = alone ? nullptr : zamoku_map_new_list(dict->map);
    bool ok = alone || (list != nullptr && add_from_images(dict, key, list, first, e));
    ZAMOKU_Char *copy = ok ? ZAMOKU_Str_new(key) : nullptr;
    ZAMOKU_HashElement *entry = copy != nullptr ? zamoku_map_add_at(dict->map, copy, list, seq) : nullptr;
    if (entry == nullptr) {
        std::free(copy);
        ZAMOKU_StrList_delete_all(list);
        return nullptr;
    }
    if (alone) entry->record = e.candidates - 1;  // its count word
    if (reaches_ordered(dict, key, first)) dict->ordered_in++;
    return entry;
}

// The records of img that its load adds to at once: those of readings the
// map holds already, and all of them for a user dictionary, whose every
// candidate is to be saved.  fn(entry, its reading, map entry or null) for
// each; false when a record is damaged, memory ran out or fn fails.
template <typename Fn>
bool for_each_touched(ZAMOKU_Dictionary *dict, const ZAMOKU_Image *img, Fn fn)
{
    ZAMOKU_ImageEntry e;
    ZAMOKU_Map *map = dict->map;
    if (img->users || uint64_t(map->count) > img->entries) {
        for (uint32_t i = 0; i <= img->slot_mask; i++) {
            if (img->slots[i].record == 0) continue;
            if (!zamoku_image_slot_entry(img, i, &e)) return false;
            ZAMOKU_Char *decoded = e.line != nullptr ? zamoku_image_entry_reading(&e) : nullptr;
            const ZAMOKU_Char *reading = e.line != nullptr ? decoded : e.reading;
            ZAMOKU_HashElement *held = reading != nullptr ? zamoku_map_entry(map, reading) : nullptr;
            bool ok = reading != nullptr && ((held == nullptr && !img->users) || fn(e, reading, held));
            std::free(decoded);
            if (!ok) return false;
        }
        return true;
    }
    for (int b = 0; b < map->table_size; b++)
        for (ZAMOKU_HashElement *h = map->table[b]; h != nullptr; h = h->next) {
            Found f = find_record(img, h->key, &e);
            if (f == Found::damaged || (f == Found::found && !fn(e, h->key, h))) return false;
        }
    return true;
}

} // namespace

// --- loading --------------------------------------------------------------------

namespace {

// A load that could not go on: the message says why; fd is closed.
int load_failed(int fd, const char *what, const char *path, const char *why)
{
    zamoku_set_error("%s %s: %s", what, path, why);
    if (fd >= 0) zamoku_close_file(fd);
    return 0;
}

int read_failed(int fd, const char *path) { return load_failed(fd, "cannot read", path, std::strerror(errno)); }

const char *encoding_name(uint32_t encoding)
{
    const zamoku::Encoding *known = zamoku::encoding_of(encoding);
    return known != nullptr ? known->name : "an unknown encoding";
}

// Whether the got bytes read of a header h, in a file of size bytes, are
// one this library can load; else false with a message naming what is not.
bool header_fits(const ZAMOKU_ImageHeader &h, long long got, unsigned long long size, const char *path)
{
    auto current = static_cast<uint32_t>(zamoku_encoding_index());
    if (got < static_cast<long long>(sizeof h))
        zamoku_set_error("cannot load %s: a dictionary image cut short: %lld bytes, less than its header", path, got);
    else if (h.version < ZAMOKU_IMAGE_FIRST_VERSION || h.version > ZAMOKU_IMAGE_VERSION)
        zamoku_set_error("cannot load %s: a dictionary image of version %u, where this library reads versions %d to %d",
                         path, h.version, ZAMOKU_IMAGE_FIRST_VERSION, ZAMOKU_IMAGE_VERSION);
    else if (h.byte_order != ZAMOKU_IMAGE_BYTE_ORDER)
        zamoku_set_error("cannot load %s: a dictionary image written for another byte order", path);
    else if (h.encoding != current)
        zamoku_set_error("cannot load %s: an image for %s, current encoding %s", path, encoding_name(h.encoding),
                         encoding_name(current));
    else if (size < h.file_size)
        zamoku_set_error("cannot load %s: a dictionary image cut short: %llu bytes of %llu", path, size,
                         static_cast<unsigned long long>(h.file_size));
    else if (size != h.file_size || size > SIZE_MAX)
        zamoku_set_error("cannot load %s: not a whole dictionary image: %llu bytes where its header says %llu", path,
                         size, static_cast<unsigned long long>(h.file_size));
    else
        return true;
    return false;
}

// The file mapped whole: a system dictionary's image is used in place for as
// long as the dictionary lives.  Null with errno set when it cannot be.
void *map_file(int fd, size_t size)
{
    return zamoku_os_map(fd, size);
}

// The file read whole into memory of the library's own (malloc aligns it as
// an image needs).  A user dictionary is read so rather than mapped, since
// an editor or a copy may write the file in place while it is in use.  Null
// with errno set when a read failed or the file ended short of size.
void *read_file(int fd, size_t size)
{
    void *base = ZAMOKU_malloc(size);
    if (base == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    long long got = zamoku_read_at(fd, base, size, 0);
    if (got == static_cast<long long>(size)) return base;
    if (got >= 0) errno = EIO;  // the file shrank as it was read
    int why = errno;
    std::free(base);
    errno = why;
    return nullptr;
}

// Lets go of what map_file or read_file gave.
void release_file(void *base, size_t size, bool mapped)
{
    if (mapped) zamoku_os_unmap(base, size);
    else std::free(base);
}

bool add_image(ZAMOKU_Dictionary *dict, const ZAMOKU_Image &img)
{
    size_t n = static_cast<size_t>(dict->image_count) + 1;
    auto *images = static_cast<ZAMOKU_Image *>(ZAMOKU_realloc(dict->images, n * sizeof(ZAMOKU_Image)));
    if (images == nullptr) return false;
    dict->images = images;
    images[dict->image_count++] = img;
    return true;
}

// What a load of the image changes at once: the readings the map holds gain
// its candidates, and those of a user dictionary all come into the map.
bool merge_image(ZAMOKU_Dictionary *dict, const ZAMOKU_Image *img)
{
    auto merge = [&](const ZAMOKU_ImageEntry &e, const ZAMOKU_Char *reading, ZAMOKU_HashElement *held) {
        if (held == nullptr) {
            held = bring_in(dict, reading, false);
        } else {
            ZAMOKU_StrList *list = zamoku_dict_values(dict, held);
            if (list == nullptr || !zamoku_list_add_image_candidates(list, &e, img->users, lends(*img))) return false;
        }
        if (held != nullptr && img->users) zamoku_dict_note_saving(dict, held, 0);
        return held != nullptr;
    };
    return for_each_touched(dict, img, merge);
}

// Lets go of the image over base if the dictionary holds it last: a user
// image, whose every reading its load brought into the map.
void drop_last_image(ZAMOKU_Dictionary *dict, const void *base)
{
    if (dict->image_count == 0 || dict->images[dict->image_count - 1].base != base) return;
    zamoku_image_release(&dict->images[--dict->image_count]);
}

// The image over the size bytes at base, mapped or read whole, into dict:
// checked, then the dictionary's, or let go when it is refused.  A user
// image is let go after its load has brought all of it into the map.
int take_image(ZAMOKU_Dictionary *dict, void *base, size_t size, bool mapped, int users, const char *name)
{
    ZAMOKU_Image img;
    if (!zamoku_dict_index_images(dict)) {  // the map the check below looks at is the one the merge meets
        release_file(base, size, mapped);
        return load_failed(-1, "cannot load", name, "out of memory");
    }
    if (!zamoku_image_open(&img, base, size) ||
        !for_each_touched(dict, &img,
                          [](const ZAMOKU_ImageEntry &, const ZAMOKU_Char *, ZAMOKU_HashElement *) { return true; })) {
        release_file(base, size, mapped);
        return load_failed(-1, "cannot load", name, "a damaged dictionary image");
    }
    img.mapped = mapped;
    int merged = zamoku_dict_add_image(dict, &img, users);
    if (users) drop_last_image(dict, base);
    if (!merged) zamoku_set_error("cannot load %s: out of memory", name);
    return merged;
}

} // namespace

// Every record the load adds to is read and checked before anything
// changes, so that a damaged image leaves the dictionary as it was.  The
// magic is read without moving the file's offset, so that a text load may
// go on from the start; a read that fails is a failed load, never a sign
// that the file is text.
int zamoku_dict_load_image_file(ZAMOKU_Dictionary *dict, int fd, int users, const char *path)
{
    ZAMOKU_ImageHeader h;
    long long got = zamoku_read_at(fd, &h, sizeof h, 0);
    if (got < 0) return read_failed(fd, path);
    if (got < static_cast<long long>(sizeof h.magic) || std::memcmp(h.magic, ZAMOKU_IMAGE_MAGIC, sizeof h.magic) != 0)
        return -1;
    unsigned long long size;
    if (!zamoku_file_size(fd, &size)) return read_failed(fd, path);
    // A header that names another size, version or encoding is refused
    // before the file is read.
    if (!header_fits(h, got, size, path)) {
        zamoku_close_file(fd);
        return 0;
    }
    auto bytes = static_cast<size_t>(size);
    void *base = users ? read_file(fd, bytes) : map_file(fd, bytes);
    if (base == nullptr) return load_failed(fd, users ? "cannot read" : "cannot map", path, std::strerror(errno));
    if (!zamoku_close_file(fd)) {  // a mapping stays without it
        int why = errno;
        release_file(base, bytes, !users);
        return load_failed(-1, "cannot close", path, std::strerror(why));
    }
    return take_image(dict, base, bytes, !users, users, path);
}

int zamoku_dict_load_image_memory(ZAMOKU_Dictionary *dict, void *base, size_t size, int users, const char *name)
{
    ZAMOKU_ImageHeader h{};
    if (size < sizeof h.magic || std::memcmp(base, ZAMOKU_IMAGE_MAGIC, sizeof h.magic) != 0) return -1;
    size_t got = std::min(size, sizeof h);
    std::memcpy(&h, base, got);
    if (!header_fits(h, static_cast<long long>(got), size, name)) {
        std::free(base);
        return 0;
    }
    return take_image(dict, base, size, false, users, name);
}

// The images before it are indexed and merged first, so that a text image
// loaded without its index is always the last: its merge, put off, meets
// the map as its load found it.  It is put off only while the map holds no
// reading: then there is nothing to merge into, and no entry or item that
// would have seen the merge at once.
int zamoku_dict_add_image(ZAMOKU_Dictionary *dict, const ZAMOKU_Image *img, int users)
{
    ZAMOKU_Image taken = *img;
    taken.users = users != 0;
    taken.first_seq = dict->map->next_seq;
    if (!zamoku_dict_index_images(dict) || !add_image(dict, taken)) {
        zamoku_image_release(&taken);
        return 0;
    }
    zamoku_map_take_seqs(dict->map, taken.text ? taken.size : taken.entries);  // one seq for each number
    if (taken.slots == nullptr) return dict->map->count == 0 || zamoku_dict_index_images(dict);
    return merge_image(dict, &dict->images[dict->image_count - 1]) ? 1 : 0;
}

int zamoku_dict_index_images(ZAMOKU_Dictionary *dict)
{
    for (int i = 0; i < dict->image_count; i++) {
        ZAMOKU_Image *img = &dict->images[i];
        if (img->slots != nullptr) continue;
        zamoku_dict_changed(dict);  // the load's merges, put off until now, are made
        ZAMOKU_LinePlaces repeats{};
        bool merged = zamoku_text_image_index(img, &repeats) && merge_image(dict, img);
        if (!merged) {
            std::free(repeats.at);
            return 0;
        }
        if (!zamoku_dict_add_text_lines(dict, img, &repeats)) return 0;
    }
    return 1;
}

void zamoku_image_release(const ZAMOKU_Image *img)
{
    if (img->text) {
        std::free(const_cast<void *>(img->base));
        std::free(const_cast<ZAMOKU_ImageSlot *>(img->slots));
        std::free(img->unindexed.at);
    } else if (img->mapped) {
        zamoku_os_unmap(const_cast<void *>(img->base), img->size);
    } else {
        std::free(const_cast<void *>(img->base));  // the index and records lie in it
    }
}

namespace {

// Each image's records are taken in the order they lie, which is the order
// of their entries: every reading then goes to the head of its chain.
int bring_in_images(ZAMOKU_Dictionary *dict, bool unordered_only)
{
    if (!zamoku_dict_index_images(dict)) return 0;
    for (int i = 0; i < dict->image_count; i++) {
        const ZAMOKU_Image img = dict->images[i];
        if (unordered_only && img.order != nullptr) continue;
        auto *records = static_cast<uint32_t *>(ZAMOKU_malloc((size_t(img.slot_mask) + 1) * sizeof(uint32_t)));
        if (records == nullptr) return 0;
        uint32_t n = 0;
        for (uint32_t s = 0; s <= img.slot_mask; s++)
            if (img.slots[s].record != 0) records[n++] = img.slots[s].record - 1;
        std::sort(records, records + n);
        bool ok = true;
        for (uint32_t r = 0; ok && r < n; r++) {
            ZAMOKU_ImageEntry e;  // a damaged record is left out, as its lookup finds nothing
            if (img.text) e = line_entry(&img, records[r], 0);  // only its reading is read
            else if (!read_record(&img, records[r], &e)) continue;
            ZAMOKU_Char *reading = zamoku_image_entry_reading(&e);
            ok = reading != nullptr && zamoku_dict_entry(dict, reading) != nullptr;
            std::free(reading);
        }
        std::free(records);
        if (!ok) return 0;
    }
    return 1;
}

} // namespace

int zamoku_dict_bring_in_all(ZAMOKU_Dictionary *dict) { return bring_in_images(dict, false); }

int zamoku_dict_bring_in_unordered(ZAMOKU_Dictionary *dict) { return bring_in_images(dict, true); }

ZAMOKU_HashElement *zamoku_dict_entry_in_place(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key)
{
    if (dict->image_count == 0) return zamoku_map_entry(dict->map, key);
    if (!zamoku_dict_index_images(dict)) return nullptr;
    uint32_t keyed = keyed_hash(key);
    if (ZAMOKU_HashElement *e = zamoku_map_entry_keyed(dict->map, key, keyed)) return e;
    return bring_in(dict, key, true);
}

ZAMOKU_HashElement *zamoku_dict_entry(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key)
{
    if (dict->image_count == 0) return zamoku_map_entry(dict->map, key);
    if (!zamoku_dict_index_images(dict)) return nullptr;
    uint32_t keyed = keyed_hash(key);
    if (ZAMOKU_HashElement *e = zamoku_map_entry_keyed(dict->map, key, keyed))
        return zamoku_dict_values(dict, e) != nullptr ? e : nullptr;
    return bring_in(dict, key, false);
}

// The list is made as a load would have made it from the one image that
// has the reading: its candidates in the record's order, borrowed, none to
// save.  The record was checked when the entry was made, and the image is
// the dictionary's until the map is gone.
ZAMOKU_StrList *zamoku_dict_values(ZAMOKU_Dictionary *dict, ZAMOKU_HashElement *entry)
{
    if (entry->vals != nullptr || entry->record == nullptr) return entry->vals;
    ZAMOKU_StrList *list = zamoku_map_new_list(dict->map);
    if (list == nullptr || !zamoku_list_push_borrowed_texts(list, entry->record + 1, *entry->record, 0)) {
        ZAMOKU_StrList_delete(list);  // its values are borrowed
        zamoku_set_error("cannot bring a reading's candidates in: out of memory");
        return nullptr;
    }
    entry->vals = list;
    entry->record = nullptr;
    return list;
}

void zamoku_dict_drop_images(ZAMOKU_Dictionary *dict)
{
    for (int i = 0; i < dict->image_count; i++) zamoku_image_release(&dict->images[i]);
    std::free(dict->images);
    dict->images = nullptr;
    dict->image_count = 0;
}
