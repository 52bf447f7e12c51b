// SPDX-License-Identifier: Zlib
// image_writer.cpp: lays a loaded dictionary out as an image.
#include "image_writer.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform.h"

namespace {

void put_text(std::vector<uint32_t> &w, const ZAMOKU_Char *s)
{
    uint32_t len = static_cast<uint32_t>(ZAMOKU_Str_len(s));
    w.push_back(len);
    w.insert(w.end(), s, s + len);
    w.push_back(0);
}

// The map's entries in the order they were added.
std::vector<const ZAMOKU_HashElement *> entries_in_order(const ZAMOKU_Map *map)
{
    std::vector<const ZAMOKU_HashElement *> out;
    for (int i = 0; i < map->table_size; i++)
        for (const ZAMOKU_HashElement *e = map->table[i]; e != nullptr; e = e->next) out.push_back(e);
    std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return a->seq < b->seq; });
    return out;
}

// Appends the record of entry n, reading key with the candidates of list,
// and its check.
void put_record(std::vector<uint32_t> &words, uint32_t n, const ZAMOKU_Char *key, const ZAMOKU_StrList *list)
{
    size_t start = words.size();
    words.push_back(n);
    words.push_back(0);  // the check, once the record is whole
    put_text(words, key);
    size_t count_at = words.size();
    words.push_back(0);
    for (const ZAMOKU_ListElement *c = list->begin->next; c != list->end; c = c->next, words[count_at]++)
        put_text(words, c->val);
    words[start + 1] = static_cast<uint32_t>(zamoku_image_checksum(words.data() + start + 2, words.size() - start - 2, n));
}

// Places the record at word start, of a reading of hash hash, in the index.
void put_slot(std::vector<ZAMOKU_ImageSlot> &slots, uint32_t hash, size_t start)
{
    uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
    uint32_t i = zamoku_image_first_slot(hash, mask);
    while (slots[i].record != 0) i = (i + 1) & mask;
    slots[i] = {hash, static_cast<uint32_t>(start + 1)};
}

// The header's checksum, over the header with the field as 0, the index and
// the reading order.
uint64_t header_checksum(const ZAMOKU_ImageHeader &h, const std::vector<ZAMOKU_ImageSlot> &slots,
                         const std::vector<uint32_t> &order)
{
    uint32_t head[sizeof h / 4];
    std::memcpy(head, &h, sizeof h);
    uint64_t sum = zamoku_image_checksum(reinterpret_cast<const uint32_t *>(slots.data()), slots.size() * 2,
                                         zamoku_image_checksum(head, sizeof h / 4, 0));
    return zamoku_image_checksum(order.data(), order.size(), sum);
}

// Orders readings by their characters' codes, as completion searches them.
bool reading_before(const ZAMOKU_Char *a, const ZAMOKU_Char *b)
{
    while (*a != 0 && *a == *b) a++, b++;
    return *a < *b;
}

// The reading order: the records' first words, starts[n] that of entry n,
// sorted by the readings; reading(n) gives entry n's.
template <typename Reading>
std::vector<uint32_t> reading_order(const std::vector<uint32_t> &starts, Reading reading)
{
    std::vector<uint32_t> order(starts.size());
    for (uint32_t n = 0; n < order.size(); n++) order[n] = n;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return reading_before(reading(a), reading(b)); });
    for (uint32_t &n : order) n = starts[n];
    return order;
}

ZAMOKU_ImageHeader new_header(uint32_t entries)
{
    ZAMOKU_ImageHeader h{};
    std::memcpy(h.magic, ZAMOKU_IMAGE_MAGIC, sizeof h.magic);
    h.version = ZAMOKU_IMAGE_VERSION;
    h.byte_order = ZAMOKU_IMAGE_BYTE_ORDER;
    h.encoding = static_cast<uint32_t>(zamoku_encoding_index());
    h.entries = entries;
    h.slots = zamoku_image_slots_for(entries);
    h.ordered = entries;
    return h;
}

} // namespace

std::string zamoku_image_bytes(ZAMOKU_Dictionary *dict)
{
    if (!zamoku_dict_bring_in_all(dict)) return {};
    std::vector<const ZAMOKU_HashElement *> entries = entries_in_order(dict->map);
    ZAMOKU_ImageHeader h = new_header(static_cast<uint32_t>(entries.size()));
    std::vector<ZAMOKU_ImageSlot> slots(h.slots, ZAMOKU_ImageSlot{0, 0});
    std::vector<uint32_t> words, starts;
    for (uint32_t n = 0; n < h.entries; n++) {
        size_t start = words.size();
        put_record(words, n, entries[n]->key, entries[n]->vals);
        put_slot(slots, zamoku_hash_value(entries[n]->key), start);
        starts.push_back(static_cast<uint32_t>(start));
    }
    std::vector<uint32_t> order = reading_order(starts, [&](uint32_t n) { return entries[n]->key; });
    h.words = static_cast<uint32_t>(words.size());
    h.file_size = sizeof h + slots.size() * sizeof(ZAMOKU_ImageSlot) + (words.size() + order.size()) * 4;
    h.checksum = header_checksum(h, slots, order);

    std::string out(reinterpret_cast<const char *>(&h), sizeof h);
    out.append(reinterpret_cast<const char *>(slots.data()), slots.size() * sizeof(ZAMOKU_ImageSlot));
    out.append(reinterpret_cast<const char *>(words.data()), words.size() * 4);
    out.append(reinterpret_cast<const char *>(order.data()), order.size() * 4);
    return out;
}

namespace {

// A new file beside path, named for this process and a count; its
// descriptor, or -1 with errno set.
int open_temporary(const std::string &path, unsigned mode, std::string &tmp)
{
    static unsigned counter;
    for (int attempt = 0; attempt < 100; attempt++) {
        tmp = path + ".tmp" + std::to_string(zamoku_os_pid()) + "." + std::to_string(counter++);
        int fd = zamoku_os_create_new(tmp.c_str(), mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_all(int fd, const void *bytes, size_t size)
{
    for (size_t done = 0; done < size;) {
        long long n = zamoku_os_write(fd, static_cast<const char *>(bytes) + done, size - done);
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool sync_file(int fd) { return zamoku_os_sync(fd) != 0; }

} // namespace

// The old file is never written to: a program that has it mapped keeps the
// whole of it until it loads the new one.
bool zamoku_write_atomically_with(const std::string &path, const std::function<bool(int fd)> &write)
{
    ZAMOKU_FileInfo st;
    bool exists = zamoku_os_stat(path.c_str(), &st) != 0;
    if (exists && st.kind != ZAMOKU_FILE_REGULAR) {
        errno = st.kind == ZAMOKU_FILE_DIRECTORY ? EISDIR : EINVAL;  // a rename would put a file in its place
        return false;
    }
    std::string tmp;
    int fd = open_temporary(path, exists ? (st.mode & 0777) : 0644, tmp);
    if (fd < 0) return false;
    bool written = write(fd) && sync_file(fd);
    int why = errno;
    bool ok = zamoku_close_file(fd) && written;
    if (!written) errno = why;  // the write's or the sync's fault, not the close's
    ok = ok && zamoku_os_replace(tmp.c_str(), path.c_str());
    if (!ok) {
        why = errno;
        zamoku_os_remove(tmp.c_str());
        errno = why;
    }
    return ok;
}

bool zamoku_write_atomically(const std::string &path, const std::string &bytes)
{
    return zamoku_write_atomically_with(path, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

namespace {

// Record places are gathered this many windows at a time over an image's
// span, so that the slots sorted at once are a few of them, not all.
constexpr uint32_t place_windows = 16;

// The readings of dict's images in the order of their entries: each image's
// records in the order they lie, less the readings an earlier image gave,
// which a load numbered there.  fn(reading) for each; false when memory ran
// out or fn failed.
template <typename Fn>
bool each_reading(ZAMOKU_Dictionary *dict, Fn fn)
{
    if (!zamoku_dict_index_images(dict)) return false;
    for (int i = 0; i < dict->image_count; i++) {
        const ZAMOKU_Image &img = dict->images[i];
        uint64_t span = (img.text ? uint64_t(img.size) : uint64_t(img.nwords)) + 1;  // past every record's place
        uint64_t width = span / place_windows + 1;
        for (uint64_t lo = 0; lo < span; lo += width) {
            std::vector<uint32_t> used;  // the slots whose records lie in the window, by their place
            for (uint32_t s = 0; s <= img.slot_mask; s++)
                if (uint32_t r = img.slots[s].record; r != 0 && r - 1 >= lo && r - 1 - lo < width) used.push_back(s);
            std::sort(used.begin(), used.end(),
                      [&](uint32_t a, uint32_t b) { return img.slots[a].record < img.slots[b].record; });
            for (uint32_t s : used) {
                ZAMOKU_ImageEntry e;
                if (!zamoku_image_slot_entry(&img, s, &e)) {
                    if (img.text) return false;  // memory ran out
                    continue;                    // a damaged record, which no lookup finds
                }
                ZAMOKU_Char *reading = zamoku_image_entry_reading(&e);
                if (reading == nullptr) return false;
                bool earlier = false;
                for (int j = 0; j < i && !earlier; j++) earlier = zamoku_image_find(&dict->images[j], reading, &e) != 0;
                bool ok = earlier || fn(reading);
                std::free(reading);
                if (!ok) return false;
            }
        }
    }
    return true;
}

// The candidates of reading, as its first lookup would bring them into the
// map, in a list of the map's that the caller frees; null when memory ran out.
ZAMOKU_StrList *candidates_of(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading)
{
    ZAMOKU_StrList *list = zamoku_map_new_list(dict->map);
    for (int i = 0; list != nullptr && i < dict->image_count; i++) {
        ZAMOKU_ImageEntry e;
        if (!zamoku_image_find(&dict->images[i], reading, &e)) continue;
        int borrow = !dict->images[i].users;  // a system image outlives the list
        if (!zamoku_list_add_image_candidates(list, &e, dict->images[i].users, borrow)) {
            ZAMOKU_StrList_delete_all(list);
            list = nullptr;
        }
    }
    return list;
}

// Records gathered and written in pieces of about this many bytes.
constexpr size_t write_piece = 1 << 20;

struct Placed {
    uint32_t hash;   // of the reading
    uint32_t start;  // the record's first word
};

// The reading order of the records written to fd from word records_at / 4
// on, words of them, each entry's first word in placed.  The readings are
// read back from the file rather than kept as the records were written, so
// that they are held only once the dictionary is gone.  False with errno
// set when a read failed or came short.
bool order_from_records(int fd, unsigned long long records_at, uint64_t words, const std::vector<Placed> &placed,
                        std::vector<uint32_t> &order)
{
    std::vector<ZAMOKU_Char> readings;  // each entry's, its characters and a 0
    std::vector<uint32_t> reading_at;  // fewer characters than the records' words
    reading_at.reserve(placed.size());
    std::vector<uint32_t> window;  // words [window_at, window_at + size) of the records
    uint64_t window_at = 0;
    auto words_at = [&](uint64_t w, uint64_t n) -> const uint32_t * {
        if (w >= window_at && w + n <= window_at + window.size()) return window.data() + (w - window_at);
        if (w + n > words) {
            errno = EIO;  // a record's length runs past what was written
            return nullptr;
        }
        uint64_t want = std::min<uint64_t>(std::max<uint64_t>(n, write_piece / 4), words - w);
        window.resize(want);
        window_at = w;
        long long got = zamoku_read_at(fd, window.data(), want * 4, records_at + w * 4);
        if (got == static_cast<long long>(want * 4)) return window.data();
        if (got >= 0) errno = EIO;
        window.clear();
        return nullptr;
    };
    for (const Placed &p : placed) {
        const uint32_t *at = words_at(uint64_t(p.start) + 2, 1);
        uint64_t len = at != nullptr ? *at : 0;  // read before the window moves
        const uint32_t *chars = at != nullptr ? words_at(uint64_t(p.start) + 3, len + 1) : nullptr;
        if (chars == nullptr) return false;
        reading_at.push_back(static_cast<uint32_t>(readings.size()));
        readings.insert(readings.end(), chars, chars + len + 1);
    }
    std::vector<uint32_t>().swap(window);
    std::vector<uint32_t> starts(placed.size());
    for (size_t n = 0; n < placed.size(); n++) starts[n] = placed[n].start;
    order = reading_order(starts, [&](uint32_t n) { return readings.data() + reading_at[n]; });
    return true;
}

} // namespace

bool zamoku_write_image(ZAMOKU_Dictionary *dict, const std::string &path, const char **why)
{
    static const char no_memory[] = "out of memory";
    *why = nullptr;
    uint64_t count = 0;
    bool counted = each_reading(dict, [&](const ZAMOKU_Char *) { return ++count, true; });
    if (!counted || count > ZAMOKU_IMAGE_MAX_ENTRIES) {
        *why = counted ? "too many readings for an image" : no_memory;
        ZAMOKU_Dict_delete(dict);
        return false;
    }
    ZAMOKU_ImageHeader h = new_header(static_cast<uint32_t>(count));
    const auto records_at = static_cast<unsigned long long>(sizeof h + size_t(h.slots) * sizeof(ZAMOKU_ImageSlot));

    auto write = [&](int fd) {
        std::vector<Placed> placed;  // each record's, in the order of their entries
        placed.reserve(h.entries);
        std::vector<uint32_t> piece;
        uint64_t words = 0;  // written before piece
        long held = 0;       // readings the map held already, which the load brought in
        bool failed = false;
        auto flush = [&] {
            failed = failed || !write_all(fd, piece.data(), piece.size() * 4);
            words += piece.size();
            piece.clear();
            return !failed;
        };
        auto add = [&](const ZAMOKU_Char *reading) {
            ZAMOKU_HashElement *in_map = zamoku_map_entry(dict->map, reading);
            ZAMOKU_StrList *list = in_map != nullptr ? zamoku_dict_values(dict, in_map) : candidates_of(dict, reading);
            if (list == nullptr) return false;
            uint64_t start = words + piece.size();
            put_record(piece, static_cast<uint32_t>(placed.size()), reading, list);
            if (in_map != nullptr) held++;
            else ZAMOKU_StrList_delete_all(list);
            if (words + piece.size() > UINT32_MAX || placed.size() == h.entries) {
                *why = placed.size() == h.entries ? "the readings changed as they were written" : "too large for an image";
                return false;
            }
            placed.push_back({zamoku_hash_value(reading), static_cast<uint32_t>(start)});
            return piece.size() * 4 < write_piece || flush();
        };
        bool ok = zamoku_os_seek(fd, records_at) != 0;
        if (ok && !(ok = each_reading(dict, add) && flush()) && *why == nullptr && !failed) *why = no_memory;
        if (ok && (held != dict->map->count || placed.size() != h.entries)) {
            *why = "the dictionary holds readings that are in none of its images";
            ok = false;
        }
        // The dictionary is let go before the index is made, so that the two
        // are never held at once.
        ZAMOKU_Dict_delete(dict);
        dict = nullptr;
        if (!ok) return false;
        // The reading order follows the records, sorted by the readings read
        // back from them, which are let go before the index is made.
        std::vector<uint32_t> order;
        if (!order_from_records(fd, records_at, words, placed, order)) return false;
        if (!write_all(fd, order.data(), order.size() * 4)) return false;
        std::vector<ZAMOKU_ImageSlot> slots(h.slots, ZAMOKU_ImageSlot{0, 0});
        for (const Placed &p : placed) put_slot(slots, p.hash, p.start);
        h.words = static_cast<uint32_t>(words);
        h.file_size = records_at + (words + order.size()) * 4;
        h.checksum = header_checksum(h, slots, order);
        return zamoku_os_rewind(fd) && write_all(fd, &h, sizeof h) &&
               write_all(fd, slots.data(), slots.size() * sizeof(ZAMOKU_ImageSlot));
    };
    bool written = zamoku_write_atomically_with(path, write);
    if (dict != nullptr) ZAMOKU_Dict_delete(dict);  // the temporary file could not be made
    if (!written && *why == nullptr) *why = std::strerror(errno);  // a step of the write failed
    return written;
}
