// SPDX-License-Identifier: Zlib
// dictionary.cpp: readings with their ordered candidate lists, the reading
// of dictionary files, the entries a save writes, and the items that walk a
// reading's candidates.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dictionary.h"
#include "platform.h"

namespace {

constexpr int dictionary_buckets = ZAMOKU_DICTIONARY_BUCKETS;
constexpr long bytes_per_entry = 32;     // a dictionary file's bytes per reading, roughly
constexpr long max_reserved_entries = 1L << 18;  // what a file's size may reserve at once
constexpr int short_list = 16;           // lists searched for duplicates without an index

// --- duplicate candidates -------------------------------------------------------
// A reading's candidates are searched for a duplicate before each is added;
// down a long list that makes a load quadratic.  For the span of one load or
// save, a list longer than short_list gets its candidates indexed by a keyed
// hash instead.

struct CandidateSlot {
    const ZAMOKU_StrList *list;
    ZAMOKU_ListElement *e;  // null: a free slot; the list's begin sentinel: the list is indexed
    uint64_t hash;
};

struct CandidateIndex {
    CandidateSlot *slots = nullptr;
    size_t mask = 0;  // slots - 1, a power of two less one
    size_t count = 0;
    bool broken = false;  // memory ran out: lists are searched from the front

    ~CandidateIndex() { std::free(slots); }
};

uint64_t slot_hash(const ZAMOKU_StrList *list, uint64_t h)
{
    return h ^ reinterpret_cast<uintptr_t>(list) * 0x9E3779B97F4A7C15u;
}

void index_put(CandidateIndex *ci, const CandidateSlot &slot)
{
    size_t i = slot.hash & ci->mask;
    while (ci->slots[i].e != nullptr) i = (i + 1) & ci->mask;
    ci->slots[i] = slot;
    ci->count++;
}

// Room for one more, the index kept at most half full.
bool index_room(CandidateIndex *ci)
{
    if (ci->slots != nullptr && 2 * (ci->count + 1) <= ci->mask + 1) return true;
    size_t n = ci->slots == nullptr ? 1024 : 2 * (ci->mask + 1);
    auto *slots = static_cast<CandidateSlot *>(ZAMOKU_malloc(n * sizeof(CandidateSlot)));
    if (slots == nullptr) return false;
    for (size_t i = 0; i < n; i++) slots[i].e = nullptr;
    CandidateSlot *old = ci->slots;
    size_t old_n = old != nullptr ? ci->mask + 1 : 0;
    ci->slots = slots;
    ci->mask = n - 1;
    ci->count = 0;
    for (size_t i = 0; i < old_n; i++)
        if (old[i].e != nullptr) index_put(ci, old[i]);
    std::free(old);
    return true;
}

bool index_add(CandidateIndex *ci, const ZAMOKU_StrList *list, ZAMOKU_ListElement *e, uint64_t h)
{
    if (!index_room(ci)) return false;
    index_put(ci, {list, e, slot_hash(list, h)});
    return true;
}

bool index_has_list(const CandidateIndex *ci, const ZAMOKU_StrList *list)
{
    if (ci->slots == nullptr) return false;
    for (size_t i = slot_hash(list, 0) & ci->mask; ci->slots[i].e != nullptr; i = (i + 1) & ci->mask)
        if (ci->slots[i].e == list->begin) return true;
    return false;
}

// Indexes every candidate of list and marks it indexed.  On exhaustion the
// index is given up: a half-indexed list would hide duplicates.
bool index_list(CandidateIndex *ci, ZAMOKU_StrList *list)
{
    bool ok = index_add(ci, list, list->begin, 0);
    for (ZAMOKU_ListElement *e = list->begin->next; ok && e != list->end; e = e->next)
        ok = index_add(ci, list, e, zamoku_keyed_hash(e->val));
    if (!ok) {
        std::free(ci->slots);
        ci->slots = nullptr;
        ci->broken = true;
    }
    return ok;
}

struct Found {
    ZAMOKU_ListElement *e;  // the equal candidate, or null
    bool indexed;           // the list is indexed: a new candidate goes in the index too
    uint64_t hash;          // then the candidate's hash
};

Found find_candidate(CandidateIndex *ci, ZAMOKU_StrList *list, const ZAMOKU_Char *val)
{
    int n = 0;
    for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) {
        if (n++ == short_list) goto long_list;
        if (ZAMOKU_str_equal(e->val, val)) return {e, false, 0};
    }
    return {nullptr, false, 0};
long_list:
    if (ci->broken || (!index_has_list(ci, list) && !index_list(ci, list)))
        return {ZAMOKU_StrList_find(list, val), false, 0};
    uint64_t h = zamoku_keyed_hash(val), sh = slot_hash(list, h);
    for (size_t i = sh & ci->mask; ci->slots[i].e != nullptr; i = (i + 1) & ci->mask) {
        const CandidateSlot &s = ci->slots[i];
        if (s.hash == sh && s.list == list && s.e != list->begin && ZAMOKU_str_equal(s.e->val, val))
            return {s.e, true, h};
    }
    return {nullptr, true, h};
}

// --- reading ----------------------------------------------------------------

// The entry's list for reading, made empty when the reading is new to dict
// (to its map and its images).  The map keeps the reading Str as its key; a
// reading already known is freed.  Null when memory ran out.
ZAMOKU_HashElement *entry_for(ZAMOKU_Dictionary *dict, ZAMOKU_Char *reading)
{
    if (ZAMOKU_HashElement *e = zamoku_dict_entry(dict, reading)) {
        std::free(reading);
        return e;
    }
    ZAMOKU_StrList *list = zamoku_map_new_list(dict->map);
    if (ZAMOKU_HashElement *e = list != nullptr ? zamoku_map_add(dict->map, reading, list) : nullptr) return e;
    ZAMOKU_StrList_delete(list);
    std::free(reading);
    return nullptr;
}

// Indexes the candidate just pushed at the end of list, when f found the
// list indexed.
void index_pushed(CandidateIndex *ci, ZAMOKU_StrList *list, const Found &f)
{
    if (f.indexed && !index_add(ci, list, list->end->prev, f.hash)) {
        std::free(ci->slots);  // the list is no longer wholly indexed
        ci->slots = nullptr;
        ci->broken = true;
    }
}

// Appends candidate, which find_candidate did not find in list, to it; the
// list then owns it.  False (and the candidate freed) when memory ran out.
bool push_candidate(CandidateIndex *ci, ZAMOKU_StrList *list, const Found &f, ZAMOKU_Char *candidate, int users)
{
    if (!zamoku_list_push(list, candidate, users)) {
        std::free(candidate);
        return false;
    }
    index_pushed(ci, list, f);
    return true;
}

// Appends candidate to list unless the list offers it already: the first
// keeps its place, and is the user's to save when the user dictionary holds
// it too, whichever was loaded first.  The list then owns it.  False when
// memory ran out.
bool add_candidate(CandidateIndex *ci, ZAMOKU_StrList *list, ZAMOKU_Char *candidate, int users)
{
    Found f = find_candidate(ci, list, candidate);
    if (f.e == nullptr) return push_candidate(ci, list, f, candidate, users);
    if (users) f.e->save = 1;
    std::free(candidate);
    return true;
}

// Adds the candidates of line from pos on to list, up to the first empty
// one.  False when memory ran out part way.
bool add_line_candidates(CandidateIndex *ci, ZAMOKU_StrList *list, const char *line, int pos, int users)
{
    for (;;) {
        ZAMOKU_Char *candidate = zamoku_tokenize(line, '/', &pos);
        if (candidate == nullptr) return false;
        if (candidate[0] == 0) {  // an empty candidate ends the line
            std::free(candidate);
            return true;
        }
        if (!add_candidate(ci, list, candidate, users)) return false;
    }
}

// Adds the entry of a line known to hold one.  False when memory ran out
// part way through the line.
bool parse_zmk_jisyo_line(ZAMOKU_Dictionary *dict, CandidateIndex *ci, const char *line, int users)
{
    int pos = 0;
    ZAMOKU_Char *reading = zamoku_line_reading(line, &pos);
    if (reading == nullptr) return false;
    ZAMOKU_HashElement *entry = entry_for(dict, reading);
    if (entry == nullptr) return false;
    if (users) zamoku_dict_note_saving(dict, entry, 0);
    return add_line_candidates(ci, entry->vals, line, pos, users);
}

// The loose lines that come before a file's first entry in full form, kept
// back: a file without one is refused, and must change nothing.
struct HeldLines {
    char **lines = nullptr;
    size_t count = 0, cap = 0;

    ~HeldLines()
    {
        for (size_t i = 0; i < count; i++) std::free(lines[i]);
        std::free(lines);
    }
    bool hold(const char *line)
    {
        if (count == cap) {
            size_t n = cap == 0 ? 16 : 2 * cap;
            auto *grown = static_cast<char **>(ZAMOKU_realloc(lines, n * sizeof *lines));
            if (grown == nullptr) return false;
            lines = grown;
            cap = n;
        }
        size_t len = std::strlen(line);
        auto *copy = static_cast<char *>(ZAMOKU_malloc(len + 1));
        if (copy == nullptr) return false;
        std::memcpy(copy, line, len + 1);
        lines[count++] = copy;
        return true;
    }
};

// Adds the entry of line number of a file, unless the line is a skipped
// one; tally counts it as an entry in full form (reading, space, slash) or
// a loose one, which waits in held until the first full one.  False when
// memory ran out.
bool parse_file_line(ZAMOKU_Dictionary *dict, CandidateIndex *ci, const char *line, int users,
                     ZAMOKU_LineTally *tally, long number, HeldLines &held)
{
    if (zamoku_dict_skipped_line(line)) return true;
    int entry = zamoku_dict_entry_line(line);
    if (entry < 0) return false;
    if (!entry) {
        zamoku_tally_loose(tally, number);
        return tally->entries == 0 ? held.hold(line) : parse_zmk_jisyo_line(dict, ci, line, users);
    }
    if (tally->entries++ == 0)
        for (size_t i = 0; i < held.count; i++)
            if (!parse_zmk_jisyo_line(dict, ci, held.lines[i], users)) return false;
    return parse_zmk_jisyo_line(dict, ci, line, users);
}

// A load of path that could not take in the whole file, errno saying why.
bool read_failed(const char *path)
{
    zamoku_set_error("cannot read %s: %s", path, std::strerror(errno));
    return false;
}

bool out_of_memory(const char *path)
{
    zamoku_set_error("cannot load %s: out of memory", path);
    return false;
}

// The text image of a system dictionary into dict, then the lines of the
// readings it gave twice, in the order of the file; repeats is freed.  An
// image whose lines, as tally counted them, are no dictionary is let go.
bool add_text_image(ZAMOKU_Dictionary *dict, const ZAMOKU_Image &img, ZAMOKU_LinePlaces &repeats, const char *path,
                    const ZAMOKU_LineTally *tally)
{
    if (!zamoku_tally_verdict(tally, path, "dictionary")) {
        zamoku_image_release(&img);
        std::free(repeats.at);
        return false;
    }
    bool ok = zamoku_dict_add_image(dict, &img, 0);
    CandidateIndex ci;
    for (size_t i = 0; ok && i < repeats.count; i++)
        ok = parse_zmk_jisyo_line(dict, &ci, static_cast<const char *>(img.base) + repeats.at[i], 0);
    std::free(repeats.at);
    return ok || out_of_memory(path);
}

// The lines of a dictionary of size bytes, parsed one by one and counted in
// tally; the reader is closed.
bool load_lines(ZAMOKU_Dictionary *dict, ZAMOKU_LineReader *reader, unsigned long long size, int users,
                const char *path, ZAMOKU_LineTally *tally)
{
    // Room in the index for the entries the file is likely to hold, so that
    // a large dictionary does not rebuild it as it grows; a huge or sparse
    // file reserves no more than a large dictionary needs.
    auto guess = static_cast<long>(std::min(size / bytes_per_entry, static_cast<unsigned long long>(max_reserved_entries)));
    zamoku_map_reserve(dict->map, dict->map->count + guess);
    CandidateIndex ci;
    HeldLines held;
    bool parsed = true;
    *tally = {};
    for (char *line; parsed && (line = zamoku_read_line(reader)) != nullptr;) {
        zamoku_tally_up_to(tally, reader->number);
        parsed = parse_file_line(dict, &ci, line, users, tally, reader->number, held);
    }
    zamoku_tally_up_to(tally, reader->number + 1);  // long lines at the end
    if (!zamoku_line_reader_close(reader)) return read_failed(path);
    if (!parsed) return out_of_memory(path);
    return zamoku_tally_verdict(tally, path, "dictionary") != 0;  // none added when it is no dictionary
}

// Loads a system dictionary file as a text image, which dict takes like a
// mapped one: a reading comes into the map only when it is used.  The lines
// of a reading given before come in after the image, in the order of the
// file.  A file not read whole, or that is no dictionary, changes nothing.
bool load_text(ZAMOKU_Dictionary *dict, int fd, bool &too_large, const char *path, ZAMOKU_LineTally *tally)
{
    ZAMOKU_Image img;
    ZAMOKU_LinePlaces repeats{};
    int read = zamoku_text_image_read(&img, fd, &repeats, tally);
    too_large = read < 0;
    if (too_large) {
        std::free(repeats.at);
        return false;  // fd stays open, for a load line by line
    }
    int why = errno;  // a failed read's
    bool closed = zamoku_close_file(fd);
    if (read == 0 || !closed) {
        if (read == 0) errno = why;
        else zamoku_image_release(&img);
        std::free(repeats.at);
        return read_failed(path);
    }
    return add_text_image(dict, img, repeats, path, tally);
}

// Reads the dictionary file open on fd, named path, into dict; true when
// all of it was taken in, but for the lines tally counts as no entries,
// else false with a message.  The descriptor is closed.
bool load_file(ZAMOKU_Dictionary *dict, int fd, int users, const char *path, ZAMOKU_LineTally *tally)
{
    // A system dictionary is a text image, unless it is too large for one.
    if (!users) {
        bool too_large = false;
        bool loaded = load_text(dict, fd, too_large, path, tally);
        if (!too_large) return loaded;  // fd is closed
        if (!zamoku_os_rewind(fd)) {
            read_failed(path);
            zamoku_close_file(fd);
            return false;
        }
    }
    unsigned long long size;
    if (!zamoku_file_size(fd, &size)) {
        read_failed(path);
        zamoku_close_file(fd);
        return false;
    }
    ZAMOKU_LineReader reader;
    zamoku_line_reader_init(&reader, fd);
    return load_lines(dict, &reader, size, users, path, tally);
}

// Loads the len bytes read from a stream as load_file loads a file of
// them; the bytes are taken (freed, or kept by a text or image one).
bool load_memory(ZAMOKU_Dictionary *dict, char *bytes, size_t len, int users, ZAMOKU_LineTally *tally)
{
    int image = zamoku_dict_load_image_memory(dict, bytes, len, users, ZAMOKU_STREAM_NAME);
    if (image >= 0) return image > 0;
    if (!users) {
        ZAMOKU_Image img;
        ZAMOKU_LinePlaces repeats{};
        int made = zamoku_text_image_make(&img, bytes, len, &repeats, tally);
        if (made > 0) return add_text_image(dict, img, repeats, ZAMOKU_STREAM_NAME, tally);
        std::free(repeats.at);
        if (made == 0) return out_of_memory(ZAMOKU_STREAM_NAME);
        *tally = {};  // counted again line by line
    }
    ZAMOKU_LineReader reader;  // a user dictionary, or text too large for a text image
    zamoku_line_reader_init_memory(&reader, bytes, len);
    return load_lines(dict, &reader, len, users, ZAMOKU_STREAM_NAME, tally);
}

// Remembers that the user file at path was taken only in part.
void note_partial(ZAMOKU_Dictionary *dict, const char *path)
{
    ZAMOKU_FileInfo st;
    auto *p = static_cast<ZAMOKU_PartialFile *>(ZAMOKU_malloc(sizeof(ZAMOKU_PartialFile)));
    if (p == nullptr || !zamoku_os_stat(path, &st)) {
        std::free(p);
        dict->refuse_saves = 1;  // which file it was is unknown: keep them all
        return;
    }
    *p = {dict->partial, st.dev, st.ino};
    dict->partial = p;
}

// Appends an image's candidate text, which find_candidate did not find in
// list: borrowed in place when borrow, else copied.  False when memory ran
// out.
bool take_image_text(CandidateIndex *ci, ZAMOKU_StrList *list, const Found &f, const ZAMOKU_Char *text, int save,
                     int borrow)
{
    if (!borrow) {
        ZAMOKU_Char *copy = ZAMOKU_Str_new(text);
        return copy != nullptr && push_candidate(ci, list, f, copy, save);
    }
    if (!zamoku_list_push_borrowed(list, text, save)) return false;
    index_pushed(ci, list, f);
    return true;
}

} // namespace

// A reading's candidates from an image, merged into the list that holds
// what loads before gave it: the candidates are found through the same
// index as a text load's, so a long list costs no more than its length.
// A compiled record's candidates were made distinct by the image compiler,
// so an empty list takes them in order without looking for each; an image
// made by hand with a candidate twice offers it twice, which is harmless.
// A compiled record's texts are 0-terminated ZAMOKU_Char strings in place
// (length, characters, 0, on word boundaries of an 8-aligned image), so an
// image that outlives the list lends them instead of each being copied.  A
// text image's lines are bytes in the file's encoding: they are decoded
// into copies of the list's own.
int zamoku_list_add_image_candidates(ZAMOKU_StrList *list, const ZAMOKU_ImageEntry *e, int save, int borrow)
{
    CandidateIndex ci;
    if (e->line != nullptr) return add_line_candidates(&ci, list, e->line, e->after_reading, save);
    const uint32_t *c = e->candidates;
    if (list->begin->next == list->end) {
        if (borrow) return zamoku_list_push_borrowed_texts(list, c, e->count, save);
        for (uint32_t i = 0; i < e->count; i++, c += *c + 2)
            if (!take_image_text(&ci, list, Found{}, c + 1, save, 0)) return 0;
        return 1;
    }
    for (uint32_t i = 0; i < e->count; i++, c += *c + 2) {
        const ZAMOKU_Char *text = c + 1;
        Found f = find_candidate(&ci, list, text);
        if (f.e != nullptr) {  // the first keeps its place
            if (save) f.e->save = 1;
            continue;
        }
        if (!take_image_text(&ci, list, f, text, save, borrow)) return 0;
    }
    return 1;
}

// --- the entries to save -----------------------------------------------------------

namespace {

// A lambda, of a type local to this file: the sort made for it is no global name.
constexpr auto save_order = [](const ZAMOKU_SavingEntry &a, const ZAMOKU_SavingEntry &b) {
    return a.bucket != b.bucket ? a.bucket < b.bucket : a.seq > b.seq;  // buckets in order, newest first
};

} // namespace

// Puts the noted entries in the order a save meets them, each once.
void zamoku_dict_sort_saving(ZAMOKU_Dictionary *dict)
{
    ZAMOKU_SavingEntry *s = dict->saving;
    std::sort(s, s + dict->saving_count, save_order);
    int n = 0;
    for (int i = 0; i < dict->saving_count; i++)
        if (n == 0 || s[n - 1].entry != s[i].entry) s[n++] = s[i];
        else s[n - 1].chosen |= s[i].chosen;
    dict->saving_count = n;
}

namespace {

void lose_saving(ZAMOKU_Dictionary *dict)
{
    std::free(dict->saving);
    dict->saving = nullptr;
    dict->saving_count = dict->saving_cap = 0;
    dict->saving_all = 1;
}

} // namespace

// Noted again and again as the user commits, an entry is kept once: a full
// set is sorted and its repeats dropped before it grows.
void zamoku_dict_note_saving(ZAMOKU_Dictionary *dict, ZAMOKU_HashElement *entry, int chosen)
{
    if (dict->saving_all) return;
    if (dict->saving_count == dict->saving_cap) {
        zamoku_dict_sort_saving(dict);
        if (2 * dict->saving_count >= dict->saving_cap) {  // still more than half full
            int cap = dict->saving_cap == 0 ? 64 : dict->saving_cap * 2;
            auto *grown = dict->saving_cap <= INT_MAX / 2
                              ? static_cast<ZAMOKU_SavingEntry *>(
                                    ZAMOKU_realloc(dict->saving, size_t(cap) * sizeof(ZAMOKU_SavingEntry)))
                              : nullptr;
            if (grown == nullptr) {
                lose_saving(dict);
                return;
            }
            dict->saving = grown;
            dict->saving_cap = cap;
        }
    }
    uint32_t bucket = zamoku_hash_value(entry->key) % static_cast<uint32_t>(dict->map->table_size);
    dict->saving[dict->saving_count++] = {bucket, entry->seq, entry, chosen};
}

// --- the dictionary ------------------------------------------------------------

ZAMOKU_Dictionary *ZAMOKU_Dict_new(void)
{
    auto *dict = static_cast<ZAMOKU_Dictionary *>(ZAMOKU_malloc(sizeof(ZAMOKU_Dictionary)));
    if (dict == nullptr) return nullptr;
    *dict = {ZAMOKU_Map_new(dictionary_buckets), nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr};
    if (dict->map == nullptr) {
        std::free(dict);
        return nullptr;
    }
    return dict;
}

// A load that cannot take in the whole file returns 0.  A user file taken in
// part, or not at all for a fault other than its absence, is never saved
// over by this dictionary; nor is one with lines skipped that hold no
// entry, which a save would drop, or which may be some other file given by
// mistake.  A file that begins with an image's magic is loaded as an image;
// a system dictionary's text, as a text image.
int ZAMOKU_Dict_load(ZAMOKU_Dictionary *dict, const char *path, int users)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return 0;
    int fd = zamoku_open_data_file(path);
    bool absent = fd < 0 && errno == ENOENT;
    if (fd < 0) zamoku_set_error("cannot open %s: %s", path, zamoku_open_failure(errno));
    int image = fd >= 0 ? zamoku_dict_load_image_file(dict, fd, users, path) : -1;
    ZAMOKU_LineTally tally{};
    bool whole = image > 0 || (image < 0 && fd >= 0 && load_file(dict, fd, users, path, &tally));
    if ((!whole || tally.bad > 0) && users && !absent) note_partial(dict, path);
    return whole ? 1 : 0;
}

// The stream is read whole before anything changes, so that a read that
// fails leaves the dictionary as it was.  A user dictionary from a stream
// is of no file the dictionary can name: when its load fails or skips
// lines, no save is made, as for a user file not read whole that cannot be
// named.
int ZAMOKU_Dict_load_RW(ZAMOKU_Dictionary *dict, SDL_RWops *src, int freesrc, int users)
{
    zamoku::DictGuard guard{dict};
    char *bytes = nullptr;
    size_t len = 0;
    bool read = guard && src != nullptr && zamoku_stream_read_whole(src, ZAMOKU_MAX_STREAM_BYTES, &bytes, &len);
    if (guard && src == nullptr) zamoku_set_error("cannot load a dictionary: no " ZAMOKU_STREAM_NAME);
    zamoku_stream_done(src, freesrc);
    ZAMOKU_LineTally tally{};
    bool whole = read && load_memory(dict, bytes, len, users, &tally);
    if ((!whole || tally.bad > 0) && users && guard && src != nullptr) dict->refuse_saves = 1;
    return whole ? 1 : 0;
}

int zamoku_dict_is_partial(const ZAMOKU_Dictionary *dict, unsigned long long dev, unsigned long long ino)
{
    for (const ZAMOKU_PartialFile *p = dict->partial; p != nullptr; p = p->next)
        if (p->dev == dev && p->ino == ino) return 1;
    return 0;
}

namespace {

// An item over the entry's list, at its first candidate, naming the reading.
ZAMOKU_DictionaryItem *new_item(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading, ZAMOKU_HashElement *entry)
{
    auto *item = static_cast<ZAMOKU_DictionaryItem *>(ZAMOKU_malloc(sizeof(ZAMOKU_DictionaryItem)));
    if (item != nullptr) *item = {dict, reading, entry->vals, entry->vals->begin->next, entry};
    return item;
}

} // namespace

ZAMOKU_DictionaryItem *ZAMOKU_Dict_get(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return nullptr;
    ZAMOKU_HashElement *e = zamoku_dict_entry(dict, reading);
    return e != nullptr ? new_item(dict, reading, e) : nullptr;
}

int zamoku_dict_add_empty_reading(ZAMOKU_Dictionary *dict, ZAMOKU_Char *reading)
{
    if (zamoku_dict_entry(dict, reading) != nullptr) return 0;  // the Str stays the caller's
    ZAMOKU_StrList *list = zamoku_map_new_list(dict->map);
    if (list != nullptr && zamoku_map_add(dict->map, reading, list) != nullptr) return 1;
    ZAMOKU_StrList_delete(list);
    return 0;
}

void ZAMOKU_Dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi)
{
    zamoku::DictGuard guard{dict};
    if (guard) zamoku_dict_add_empty_reading(dict, yomi);
}

ZAMOKU_DictionaryItem *zamoku_dict_get_own(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key)
{
    ZAMOKU_HashElement *e = zamoku_dict_entry(dict, key);
    return e != nullptr ? new_item(dict, e->key, e) : nullptr;
}

void ZAMOKU_Dict_delete(ZAMOKU_Dictionary *dict) { ZAMOKU_Dict_delete_all(dict); }

// Refused while another thread is inside: the dictionary is then left as
// it is rather than freed under that thread.
void ZAMOKU_Dict_delete_all(ZAMOKU_Dictionary *dict)
{
    if (dict == nullptr) return;
    zamoku::DictGuard guard{dict};
    if (!guard) return;
    guard.forget();
    ZAMOKU_Map_delete_all(dict->map);  // before the images: values borrowed from them are not freed
    for (ZAMOKU_PartialFile *p = dict->partial, *next; p != nullptr; p = next) {
        next = p->next;
        std::free(p);
    }
    zamoku_dict_drop_images(dict);
    std::free(dict->saving);
    std::free(dict->swept);
    zamoku_completion_free(dict->completion);
    std::free(dict);
}

// --- items ----------------------------------------------------------------------

namespace {

bool is_empty(const ZAMOKU_DictionaryItem *item) { return item->kanji->begin->next == item->kanji->end; }

// The user chose or registered a word of the item's entry.
void note_item(ZAMOKU_DictionaryItem *item) { zamoku_dict_note_saving(item->dict, item->entry, 1); }

} // namespace

ZAMOKU_Char *ZAMOKU_DictItem_get_current(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return nullptr;
    return is_empty(item) ? nullptr : item->cur->val;
}

int ZAMOKU_DictItem_is_end(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 1;  // a refused walk stops
    return is_empty(item) || item->cur == item->kanji->end->prev;
}

int ZAMOKU_DictItem_is_begin(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 1;  // a refused walk stops
    return is_empty(item) || item->cur == item->kanji->begin->next;
}

void ZAMOKU_DictItem_next(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (guard && !ZAMOKU_DictItem_is_end(item)) item->cur = item->cur->next;
}

void ZAMOKU_DictItem_prev(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (guard && !ZAMOKU_DictItem_is_begin(item)) item->cur = item->cur->prev;
}

void ZAMOKU_DictItem_reset(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (guard) item->cur = item->kanji->begin->next;
}

int ZAMOKU_DictItem_get_count(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 0;
    ZAMOKU_DictionaryItem walker = *item;  // a copy is an independent cursor
    int count = 0;
    for (; !ZAMOKU_DictItem_is_begin(&walker); count++) ZAMOKU_DictItem_prev(&walker);
    return count;
}

void ZAMOKU_DictItem_commit(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard || is_empty(item)) return;
    ZAMOKU_ListElement *e = item->cur, *begin = item->kanji->begin;
    note_item(item);
    e->save = 1;
    if (e == begin->next) return;
    e->prev->next = e->next;  // unlink
    e->next->prev = e->prev;
    e->prev = begin;          // and link in first
    e->next = begin->next;
    begin->next->prev = e;
    begin->next = e;
}

int ZAMOKU_DictItem_register_word(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 0;
    if (!zamoku_dict_can_keep(item->reading, word)) return 0;  // it would be lost at the next save
    ZAMOKU_Char *copy = ZAMOKU_Str_new(word);
    bool was_empty = is_empty(item);
    if (copy == nullptr || !zamoku_list_shift(item->kanji, copy, 1)) {
        std::free(copy);
        zamoku_set_error("cannot register a word: out of memory");
        return 0;
    }
    note_item(item);
    if (was_empty) item->cur = item->kanji->begin->next;  // the end sentinel stood for no candidate
    return 1;
}

// A word that is not among the candidates leaves the item where it was.
void ZAMOKU_DictItem_set_current(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return;
    if (ZAMOKU_ListElement *e = ZAMOKU_StrList_find(item->kanji, word)) item->cur = e;
}

// Not guarded: the item is the caller's, and freeing it never reads the
// dictionary, which may have gone first.
void ZAMOKU_DictItem_delete(ZAMOKU_DictionaryItem *item) { std::free(item); }
