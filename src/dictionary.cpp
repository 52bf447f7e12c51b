// SPDX-License-Identifier: Zlib
// dictionary.cpp: readings with their ordered candidate lists, the dictionary
// file format, the user-dictionary writer, and the items that walk a
// reading's candidates.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dictionary.h"

namespace {

constexpr int dictionary_buckets = 10297;
constexpr size_t reading_buffer = 1000;  // bytes for a reading, terminator included
constexpr size_t candidate_limit = 999;  // bytes for a candidate, leaving room for "/"
constexpr size_t line_buffer = 5000;     // bytes for a written line, terminator included
constexpr long bytes_per_entry = 32;     // a dictionary file's bytes per reading, roughly
constexpr long max_reserved_entries = 1L << 18;  // what a file's size may reserve at once
constexpr int short_list = 16;           // lists searched for duplicates without an index
constexpr int max_link_hops = 40;        // links followed to a save's target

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

// The entry's list for reading, made empty when the reading is new (to the
// map and to the images of dict, when the map is a dictionary's).  The map
// keeps the reading Str as its key; a reading already known is freed.  Null
// when memory ran out.
ZAMOKU_HashElement *entry_for(ZAMOKU_Map *map, ZAMOKU_Dictionary *dict, ZAMOKU_Char *reading)
{
    if (ZAMOKU_HashElement *e = dict != nullptr ? zamoku_dict_entry(dict, reading) : zamoku_map_entry(map, reading)) {
        std::free(reading);
        return e;
    }
    ZAMOKU_StrList *list = zamoku_map_new_list(map);
    if (ZAMOKU_HashElement *e = list != nullptr ? zamoku_map_add(map, reading, list) : nullptr) return e;
    ZAMOKU_StrList_delete(list);
    std::free(reading);
    return nullptr;
}

// Appends candidate, which find_candidate did not find in list, to it; the
// list then owns it.  False (and the candidate freed) when memory ran out.
bool push_candidate(CandidateIndex *ci, ZAMOKU_StrList *list, const Found &f, ZAMOKU_Char *candidate, int users)
{
    if (!zamoku_list_push(list, candidate, users)) {
        std::free(candidate);
        return false;
    }
    if (f.indexed && !index_add(ci, list, list->end->prev, f.hash)) {
        std::free(ci->slots);  // the list is no longer wholly indexed
        ci->slots = nullptr;
        ci->broken = true;
    }
    return true;
}

// Appends candidate to list unless the list offers it already (the first
// keeps its place and flag); the list then owns it.  False when memory ran out.
bool add_candidate(CandidateIndex *ci, ZAMOKU_StrList *list, ZAMOKU_Char *candidate, int users)
{
    Found f = find_candidate(ci, list, candidate);
    if (f.e == nullptr) return push_candidate(ci, list, f, candidate, users);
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

// False when memory ran out part way through the line.
bool parse_zmk_jisyo_line(ZAMOKU_Map *map, ZAMOKU_Dictionary *dict, CandidateIndex *ci, const char *line, int users)
{
    if (zamoku_dict_skipped_line(line)) return true;
    int pos = 0;
    ZAMOKU_Char *reading = zamoku_line_reading(line, &pos);
    if (reading == nullptr) return false;
    ZAMOKU_HashElement *entry = entry_for(map, dict, reading);
    if (entry == nullptr) return false;
    if (users && dict != nullptr) zamoku_dict_note_saving(dict, entry);
    return add_line_candidates(ci, entry->vals, line, pos, users);
}

// Loads a system dictionary file as a text image, which dict takes like a
// mapped one: a reading comes into the map only when it is used.  The lines
// of a reading given before come in after the image, in the order of the
// file.  A file not read whole changes nothing.
bool load_text(ZAMOKU_Dictionary *dict, int fd, bool &too_large)
{
    ZAMOKU_Image img;
    ZAMOKU_LinePlaces repeats{};
    int read = zamoku_text_image_read(&img, fd, &repeats);
    too_large = read < 0;
    bool ok = read > 0 && zamoku_dict_add_image(dict, &img, 0);
    CandidateIndex ci;
    for (size_t i = 0; ok && i < repeats.count; i++)
        ok = parse_zmk_jisyo_line(dict->map, dict, &ci, static_cast<const char *>(img.base) + repeats.at[i], 0);
    std::free(repeats.at);
    return ok;
}

// Reads the dictionary file open on fd into map, the map of dict when dict is
// given; true when all of it was taken in.  The descriptor is closed.
bool load_file(ZAMOKU_Map *map, ZAMOKU_Dictionary *dict, int fd, int users)
{
    // A system dictionary is a text image, unless it is too large for one.
    if (dict != nullptr && !users) {
        bool too_large = false;
        bool loaded = load_text(dict, fd, too_large);
        if (!too_large || lseek(fd, 0, SEEK_SET) != 0) {
            close(fd);
            return loaded;
        }
    }
    // Room in the index for the entries the file is likely to hold, so that
    // a large dictionary does not rebuild it as it grows; a huge or sparse
    // file reserves no more than a large dictionary needs.
    struct stat st;
    if (fstat(fd, &st) == 0) {
        long guess = static_cast<long>(st.st_size / bytes_per_entry);
        zamoku_map_reserve(map, map->count + (guess < max_reserved_entries ? guess : max_reserved_entries));
    }
    ZAMOKU_LineReader reader;
    zamoku_line_reader_init(&reader, fd);
    CandidateIndex ci;
    bool parsed = true;
    for (char *line; parsed && (line = zamoku_read_line(&reader)) != nullptr;)
        parsed = parse_zmk_jisyo_line(map, dict, &ci, line, users);
    return zamoku_line_reader_close(&reader) && parsed;
}

bool same_file(const ZAMOKU_PartialFile *p, const struct stat &st)
{
    return p->dev == static_cast<unsigned long long>(st.st_dev) && p->ino == static_cast<unsigned long long>(st.st_ino);
}

// Remembers that the user file at path was taken only in part.
void note_partial(ZAMOKU_Dictionary *dict, const char *path)
{
    struct stat st;
    auto *p = static_cast<ZAMOKU_PartialFile *>(ZAMOKU_malloc(sizeof(ZAMOKU_PartialFile)));
    if (p == nullptr || stat(path, &st) != 0) {
        std::free(p);
        dict->refuse_saves = 1;  // which file it was is unknown: keep them all
        return;
    }
    *p = {dict->partial, static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    dict->partial = p;
}

bool is_partial(const ZAMOKU_Dictionary *dict, const struct stat &st)
{
    for (const ZAMOKU_PartialFile *p = dict->partial; p != nullptr; p = p->next)
        if (same_file(p, st)) return true;
    return false;
}

// --- writing ----------------------------------------------------------------

bool has_char(const ZAMOKU_Char *s, ZAMOKU_Char c)
{
    for (; *s != 0; s++)
        if (*s == c) return true;
    return false;
}

// A reading the line format can carry so that it reads back the same: not
// empty, not taken for a comment or a skipped line, without a slash that
// would end it early.
bool writable_reading(const ZAMOKU_Char *r) { return r[0] != 0 && r[0] != ';' && r[0] != ' ' && !has_char(r, '/'); }

bool writable_candidate(const ZAMOKU_Char *c) { return c[0] != 0 && !has_char(c, '/'); }

// Lines are split at every newline byte, whatever the encoding, so no text
// may hold one: not a newline, nor a Shift_JIS or EUC-JP character whose
// second byte is 0x0A.
bool encodes(const ZAMOKU_Char *s, char *text, size_t size)
{
    return ZAMOKU_Str_to_cstr(s, text, size) != nullptr && std::strchr(text, '\n') == nullptr;
}

// Adds candidate c and its slash to the line of len bytes, if it can be
// written and fits.
bool append_candidate(const ZAMOKU_Char *c, char *line, size_t &len)
{
    char text[reading_buffer];
    if (!writable_candidate(c) || !encodes(c, text, candidate_limit)) return false;  // too long, or not a line's text
    size_t clen = std::strlen(text);
    if (len + clen + 2 > line_buffer - 1) return false;  // a shorter one may still fit
    std::memcpy(line + len, text, clen);
    len += clen;
    line[len++] = '/';
    line[len] = 0;
    return true;
}

// Builds the line of one entry into line: the candidates of ours that belong
// in the user dictionary, then those of theirs (the file's list for the same
// reading, or null) that ours does not hold.  False when nothing of it can be
// written.
bool format_entry(const ZAMOKU_Char *reading, ZAMOKU_StrList *ours, ZAMOKU_StrList *theirs, CandidateIndex *ci,
                  char *line)
{
    char text[reading_buffer];
    if (!writable_reading(reading) || !encodes(reading, text, sizeof text)) return false;
    size_t len = static_cast<size_t>(std::snprintf(line, line_buffer, "%s /", text));
    bool written = false;
    for (const ZAMOKU_ListElement *e = ours->begin->next; e != ours->end; e = e->next)
        if (e->save != 0 && append_candidate(e->val, line, len)) written = true;
    if (theirs == nullptr) return written;
    for (const ZAMOKU_ListElement *e = theirs->begin->next; e != theirs->end; e = e->next)
        if (find_candidate(ci, ours, e->val).e == nullptr && append_candidate(e->val, line, len)) written = true;
    return written;
}

// Buffered writes to a descriptor, every failure remembered.
struct Writer {
    explicit Writer(int to) : fd(to) {}
    int fd;
    bool failed = false;
    size_t len = 0;
    char buf[16384];

    void flush()
    {
        for (size_t done = 0; !failed && done < len;) {
            ssize_t n = write(fd, buf + done, len - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failed = true;
            else done += static_cast<size_t>(n);
        }
        len = 0;
    }
    void put(const char *s, size_t n)
    {
        if (len + n > sizeof buf) flush();
        if (n > sizeof buf) {
            failed = true;  // no line is that long
            return;
        }
        std::memcpy(buf + len, s, n);
        len += n;
    }
};

void put_line(Writer &w, char *line)
{
    size_t n = std::strlen(line);
    line[n] = '\n';  // the line buffer has room: lines stop short of it
    w.put(line, n + 1);
}

// Whether list holds a candidate to save.
bool has_saved(const ZAMOKU_StrList *list)
{
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
        if (e->save != 0) return true;
    return false;
}

// The list of key in a chain.  Both maps have the same buckets, so the file's
// entry of a reading stands in the chain of the same index.
ZAMOKU_StrList *in_chain(ZAMOKU_HashElement *chain, const ZAMOKU_Char *key)
{
    for (; chain != nullptr; chain = chain->next)
        if (ZAMOKU_str_equal(chain->key, key)) return chain->vals;
    return nullptr;
}

void sort_saving(ZAMOKU_Dictionary *dict);  // with the noting of entries, below

// fn(entry) for every entry of the file's dictionary: those it noted as it
// was read, in the order a save meets them, or all of its map when that
// note was lost.
template <typename Fn>
void for_each_on_disk(ZAMOKU_Dictionary *disk, Fn fn)
{
    if (disk->saving_all) {
        for (int i = 0; i < disk->map->table_size; i++)
            for (ZAMOKU_HashElement *e = disk->map->table[i]; e != nullptr; e = e->next) fn(e);
        return;
    }
    for (int i = 0; i < disk->saving_count; i++) fn(disk->saving[i].entry);
}

// fn(bucket) for each bucket a save writes, in order: those of the noted
// entries of dict and of the file's entries, sorted, or every bucket when
// either note was lost.
template <typename Fn>
void for_each_bucket(const ZAMOKU_Dictionary *dict, const ZAMOKU_Dictionary *disk, Fn fn)
{
    if (dict->saving_all || (disk != nullptr && disk->saving_all)) {
        for (int i = 0; i < dict->map->table_size; i++) fn(static_cast<uint32_t>(i));
        return;
    }
    const ZAMOKU_SavingEntry *ours = dict->saving, *theirs = disk != nullptr ? disk->saving : nullptr;
    int a = 0, na = dict->saving_count, b = 0, nb = disk != nullptr ? disk->saving_count : 0;
    while (a < na || b < nb) {
        uint32_t i = std::min(a < na ? ours[a].bucket : UINT32_MAX, b < nb ? theirs[b].bucket : UINT32_MAX);
        fn(i);
        while (a < na && ours[a].bucket == i) a++;
        while (b < nb && theirs[b].bucket == i) b++;
    }
}

// The entries of bucket i that this dictionary writes: those with the
// file's entry of their reading, or with a candidate to save.
void write_bucket(ZAMOKU_HashElement *chain, ZAMOKU_HashElement *disk, CandidateIndex *ci, char *line, Writer &w)
{
    for (ZAMOKU_HashElement *e = chain; e != nullptr; e = e->next) {
        ZAMOKU_StrList *theirs = disk != nullptr ? in_chain(disk, e->key) : nullptr;
        if ((theirs != nullptr || has_saved(e->vals)) && format_entry(e->key, e->vals, theirs, ci, line))
            put_line(w, line);
    }
}

// Writes the entries of dict, merged with those of on_disk (the dictionary
// of what the file holds now, or null), in bucket order: within a bucket
// this dictionary's entries, then those only the file has.  Of this
// dictionary's, only the noted ones are looked at, and the ones of readings
// the file holds, noted first; only the buckets that hold either are
// visited: a large system dictionary holds few words of the user's.
bool write_entries(ZAMOKU_Dictionary *dict, ZAMOKU_Dictionary *on_disk, Writer &w)
{
    ZAMOKU_Map *map = dict->map;
    char line[line_buffer + 1];
    CandidateIndex ci;
    if (on_disk != nullptr) {
        if (!on_disk->saving_all) sort_saving(on_disk);
        for_each_on_disk(on_disk, [&](ZAMOKU_HashElement *d) {
            if (ZAMOKU_HashElement *e = zamoku_map_entry(map, d->key)) zamoku_dict_note_saving(dict, e);
        });
    }
    if (!dict->saving_all) sort_saving(dict);
    int next = 0;  // the first noted entry of this bucket or a later one
    for_each_bucket(dict, on_disk, [&](uint32_t i) {
        if (on_disk != nullptr) zamoku_map_sort_chain(on_disk->map, i);  // its entries go out in its order
        ZAMOKU_HashElement *disk = on_disk != nullptr ? on_disk->map->table[i] : nullptr;
        if (dict->saving_all) {
            zamoku_map_sort_chain(map, i);
            write_bucket(map->table[i], disk, &ci, line, w);
        }
        for (; next < dict->saving_count && dict->saving[next].bucket == i; next++) {
            ZAMOKU_HashElement *e = dict->saving[next].entry;
            ZAMOKU_StrList *theirs = disk != nullptr ? in_chain(disk, e->key) : nullptr;
            if ((theirs != nullptr || has_saved(e->vals)) && format_entry(e->key, e->vals, theirs, &ci, line))
                put_line(w, line);
        }
        for (ZAMOKU_HashElement *e = disk; e != nullptr; e = e->next)
            if (zamoku_map_entry(map, e->key) == nullptr && format_entry(e->key, e->vals, nullptr, &ci, line))
                put_line(w, line);
    });
    w.flush();
    return !w.failed;
}

// A path's directory part with its slash ("" for none), as a length.
size_t dir_length(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<size_t>(slash - path + 1);
}

char *copy_of(const char *a, size_t alen, const char *b)
{
    size_t blen = std::strlen(b);
    auto *s = static_cast<char *>(ZAMOKU_malloc(alen + blen + 1));
    if (s == nullptr) return nullptr;
    std::memcpy(s, a, alen);
    std::memcpy(s + alen, b, blen + 1);
    return s;
}

// The file a save replaces: symbolic links are followed, the whole chain of
// them, to the file at its end, which may not exist yet; the links stay
// links.  Returns a malloc'd path, or null (a loop of links, or no memory).
char *save_target(const char *path)
{
    if (path[0] == 0) return nullptr;  // names no file
    char *cur = copy_of(path, std::strlen(path), "");
    for (int hops = 0; cur != nullptr; hops++) {
        struct stat st;
        if (lstat(cur, &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
        char dest[PATH_MAX];
        ssize_t n = hops < max_link_hops ? readlink(cur, dest, sizeof dest - 1) : -1;
        if (n <= 0) break;
        dest[n] = 0;
        char *next = copy_of(cur, dest[0] == '/' ? 0 : dir_length(cur), dest);  // relative to the link
        std::free(cur);
        cur = next;
    }
    std::free(cur);
    return nullptr;
}

// Whether target may be replaced: a regular file that this dictionary read
// whole and that the user may write, as writing it in place would require,
// or a name still free.  st and exists describe it.
bool replaceable(const ZAMOKU_Dictionary *dict, const char *target, struct stat &st, bool &exists)
{
    exists = stat(target, &st) == 0;
    if (!exists) return errno == ENOENT;
    return S_ISREG(st.st_mode) && !is_partial(dict, st) && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0;
}

// Takes the advisory lock that serialises the saves of target, on a file
// beside it: a descriptor to close to release it, or -1.
int lock_saves(const char *target)
{
    char *name = copy_of(target, std::strlen(target), ".lock");
    if (name == nullptr) return -1;
    int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(name, O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) fd = open(name, O_RDONLY | flags, 0666);  // a lock needs no write access
    std::free(name);
    if (fd < 0) return -1;
    int r;
    do r = flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The process id in a temporary file name of target's ("<target>.tmp<pid>.<n>"),
// or -1 when name is none of them.
long temporary_owner(const char *name, const char *base)
{
    size_t blen = std::strlen(base);
    if (std::strncmp(name, base, blen) != 0 || std::strncmp(name + blen, ".tmp", 4) != 0) return -1;
    const char *p = name + blen + 4;
    char *end;
    if (*p < '0' || *p > '9') return -1;
    long pid = std::strtol(p, &end, 10);
    if (*end != '.' || end[1] < '0' || end[1] > '9') return -1;
    std::strtoul(end + 1, &end, 10);
    return *end == 0 && pid > 0 ? pid : -1;
}

// Removes the temporary files that savers killed part way left beside
// target.  Under the lock no other saver is writing one; a file whose
// process still runs is kept all the same.
void remove_stale_temporaries(const char *target)
{
    size_t dlen = dir_length(target);
    char *dir = copy_of(dlen != 0 ? target : ".", dlen != 0 ? dlen : 1, "");
    if (dir == nullptr) return;
    DIR *d = opendir(dir);
    if (d != nullptr) {
        int dfd = dirfd(d);
        for (struct dirent *ent; (ent = readdir(d)) != nullptr;) {
            long pid = temporary_owner(ent->d_name, target + dlen);
            if (pid < 0) continue;
            bool dead = pid == static_cast<long>(getpid()) || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
            struct stat st;
            if (dead && fstatat(dfd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                unlinkat(dfd, ent->d_name, 0);
        }
        closedir(d);
    }
    std::free(dir);
}

// Creates a new file beside target, readable and writable as target is (or
// as the umask allows for a new file).  Returns its descriptor, its name in
// tmp (malloc'd), or -1.
int open_temporary(const char *target, const struct stat *st, char **tmp)
{
    static std::atomic<unsigned> counter;  // saves may run on several threads
    size_t n = std::strlen(target) + 32;
    *tmp = static_cast<char *>(ZAMOKU_malloc(n));
    if (*tmp == nullptr) return -1;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::snprintf(*tmp, n, "%s.tmp%ld.%u", target, static_cast<long>(getpid()), counter++);
        int fd = open(*tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st != nullptr ? (st->st_mode & 07777) : 0666);
        if (fd >= 0) {
            if (st != nullptr) fchmod(fd, st->st_mode & 07777);  // the umask must not narrow the user's mode
            return fd;
        }
        if (errno != EEXIST) break;
    }
    std::free(*tmp);
    *tmp = nullptr;
    return -1;
}

// Writes the merged entries to a temporary file and renames it over target.
bool write_replacement(ZAMOKU_Dictionary *dict, ZAMOKU_Dictionary *on_disk, const char *target, const struct stat *st)
{
    char *tmp = nullptr;
    int fd = open_temporary(target, st, &tmp);
    if (fd < 0) return false;
    Writer w{fd};
    bool ok = write_entries(dict, on_disk, w) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp, target) == 0;
    if (!ok) unlink(tmp);
    std::free(tmp);
    return ok;
}

// What the user file holds now, read into a new dictionary as a user
// dictionary, its every entry noted: as text, or as an image when it is
// one.  Null when it cannot be read whole.
ZAMOKU_Dictionary *read_on_disk(const char *target)
{
    int fd = zamoku_open_data_file(target);
    if (fd < 0) return nullptr;
    ZAMOKU_Dictionary *disk = ZAMOKU_Dict_new();
    int image = disk != nullptr ? zamoku_dict_load_image(disk, fd, 1) : -1;
    bool read = disk != nullptr && (image > 0 || (image < 0 && load_file(disk->map, disk, fd, 1)));
    if (disk == nullptr) close(fd);
    if (read) return disk;
    ZAMOKU_Dict_delete(disk);
    return nullptr;
}

// The readings of the file that this dictionary's images hold are brought
// into its map, so that the merge finds them where a text load would have
// put them.
void bring_in(ZAMOKU_Dictionary *dict, ZAMOKU_Dictionary *on_disk)
{
    if (dict->image_count == 0) return;
    for_each_on_disk(on_disk, [&](ZAMOKU_HashElement *e) { zamoku_dict_entry(dict, e->key); });
}

// The save of target, under its lock: what the file gained since this
// dictionary read it (another program's words) is read back and kept.
bool save_locked(ZAMOKU_Dictionary *dict, const char *target)
{
    struct stat st;
    bool exists;
    if (!replaceable(dict, target, st, exists)) return false;  // it may have changed before the lock
    ZAMOKU_Dictionary *disk = exists ? read_on_disk(target) : nullptr;
    if (exists && disk == nullptr) return false;
    if (disk != nullptr) bring_in(dict, disk);
    if (dict->swept == nullptr || std::strcmp(dict->swept, target) != 0) {
        remove_stale_temporaries(target);
        std::free(dict->swept);
        dict->swept = copy_of(target, std::strlen(target), "");  // when memory ran out, swept again next time
    }
    bool ok = write_replacement(dict, disk, target, exists ? &st : nullptr);
    ZAMOKU_Dict_delete(disk);
    return ok;
}

} // namespace

// A reading's candidates from an image, merged into the list that holds
// what loads before gave it: the candidates are found through the same
// index as a text load's, so a long list costs no more than its length.
int zamoku_list_add_image_candidates(ZAMOKU_StrList *list, const ZAMOKU_ImageEntry *e, int save)
{
    CandidateIndex ci;
    if (e->line != nullptr) return add_line_candidates(&ci, list, e->line, e->after_reading, save);
    const uint32_t *c = e->candidates;
    for (uint32_t i = 0; i < e->count; i++, c += *c + 2) {
        const ZAMOKU_Char *text = c + 1;
        Found f = find_candidate(&ci, list, text);
        if (f.e != nullptr) continue;  // the first keeps its place and flag
        ZAMOKU_Char *copy = ZAMOKU_Str_new(text);
        if (copy == nullptr || !push_candidate(&ci, list, f, copy, save)) return 0;
    }
    return 1;
}

// --- the entries to save -----------------------------------------------------------

namespace {

bool save_order(const ZAMOKU_SavingEntry &a, const ZAMOKU_SavingEntry &b)
{
    return a.bucket != b.bucket ? a.bucket < b.bucket : a.seq > b.seq;  // buckets in order, newest first
}

// Puts the noted entries in the order a save meets them, each once.
void sort_saving(ZAMOKU_Dictionary *dict)
{
    ZAMOKU_SavingEntry *s = dict->saving;
    std::sort(s, s + dict->saving_count, save_order);
    int n = 0;
    for (int i = 0; i < dict->saving_count; i++)
        if (n == 0 || s[n - 1].entry != s[i].entry) s[n++] = s[i];
    dict->saving_count = n;
}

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
void zamoku_dict_note_saving(ZAMOKU_Dictionary *dict, ZAMOKU_HashElement *entry)
{
    if (dict->saving_all) return;
    if (dict->saving_count == dict->saving_cap) {
        sort_saving(dict);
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
    dict->saving[dict->saving_count++] = {bucket, entry->seq, entry};
}

// --- the dictionary ------------------------------------------------------------

ZAMOKU_Dictionary *ZAMOKU_Dict_new(void)
{
    auto *dict = static_cast<ZAMOKU_Dictionary *>(ZAMOKU_malloc(sizeof(ZAMOKU_Dictionary)));
    if (dict == nullptr) return nullptr;
    *dict = {ZAMOKU_Map_new(dictionary_buckets), nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0};
    if (dict->map == nullptr) {
        std::free(dict);
        return nullptr;
    }
    return dict;
}

// A load that cannot take in the whole file returns 0.  A user file taken in
// part, or not at all for a fault other than its absence, is never saved
// over by this dictionary.  A file that begins with an image's magic is
// loaded as an image; a system dictionary's text, as a text image.
int ZAMOKU_Dict_load(ZAMOKU_Dictionary *dict, const char *path, int users)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return 0;
    int fd = zamoku_open_data_file(path);
    int image = fd >= 0 ? zamoku_dict_load_image(dict, fd, users) : -1;
    bool whole = image > 0 || (image < 0 && fd >= 0 && load_file(dict->map, dict, fd, users));
    if (!whole && users && (fd >= 0 || errno != ENOENT)) note_partial(dict, path);
    return whole ? 1 : 0;
}

// Written to a temporary file beside the target, flushed and synced, then
// renamed over it: a save that fails at any step leaves the old file as it
// was and returns 0.  Saves of one file are serialised by a lock, and each
// keeps what the file holds that this dictionary does not.
int ZAMOKU_Dict_save_user_dict(ZAMOKU_Dictionary *dict, const char *path)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return 0;
    if (dict->refuse_saves) return 0;
    char *target = save_target(path);
    if (target == nullptr) return 0;
    struct stat st;
    bool exists, ok = replaceable(dict, target, st, exists);  // before a lock file is made beside it
    int lock = ok ? lock_saves(target) : -1;
    ok = lock >= 0 && save_locked(dict, target);
    if (lock >= 0) close(lock);  // releases the lock, whatever close says
    std::free(target);
    return ok ? 1 : 0;
}

int zamoku_dict_can_keep(const ZAMOKU_Char *reading, const ZAMOKU_Char *word)
{
    char text[reading_buffer];
    return writable_reading(reading) && encodes(reading, text, sizeof text) && writable_candidate(word) &&
           encodes(word, text, candidate_limit);
}

namespace {

// An item over the entry's list, at its first candidate, naming the reading
// hiragana.
ZAMOKU_DictionaryItem *new_item(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *hiragana, ZAMOKU_HashElement *entry)
{
    auto *item = static_cast<ZAMOKU_DictionaryItem *>(ZAMOKU_malloc(sizeof(ZAMOKU_DictionaryItem)));
    if (item != nullptr) *item = {dict, hiragana, entry->vals, entry->vals->begin->next, entry};
    return item;
}

} // namespace

ZAMOKU_DictionaryItem *ZAMOKU_Dict_get(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *hiragana)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return nullptr;
    ZAMOKU_HashElement *e = zamoku_dict_entry(dict, hiragana);
    return e != nullptr ? new_item(dict, hiragana, e) : nullptr;
}

int zamoku_dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi)
{
    if (zamoku_dict_entry(dict, yomi) != nullptr) return 0;  // the Str stays the caller's
    ZAMOKU_StrList *list = zamoku_map_new_list(dict->map);
    if (list != nullptr && zamoku_map_add(dict->map, yomi, list) != nullptr) return 1;
    ZAMOKU_StrList_delete(list);
    return 0;
}

void ZAMOKU_Dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi)
{
    zamoku::DictGuard guard{dict};
    if (guard) zamoku_dict_add_empty_yomi(dict, yomi);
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
    ZAMOKU_Map_delete_all(dict->map);
    for (ZAMOKU_PartialFile *p = dict->partial, *next; p != nullptr; p = next) {
        next = p->next;
        std::free(p);
    }
    zamoku_dict_drop_images(dict);
    std::free(dict->saving);
    std::free(dict->swept);
    std::free(dict);
}

// --- items ----------------------------------------------------------------------

namespace {

bool is_empty(const ZAMOKU_DictionaryItem *item) { return item->kanji->begin->next == item->kanji->end; }

// The item's entry may now hold a candidate to save.
void note_item(ZAMOKU_DictionaryItem *item) { zamoku_dict_note_saving(item->dict, item->entry); }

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
    if (e->save == 0) note_item(item);
    e->save = 1;
    if (e == begin->next) return;
    e->prev->next = e->next;  // unlink
    e->next->prev = e->prev;
    e->prev = begin;          // and link in first
    e->next = begin->next;
    begin->next->prev = e;
    begin->next = e;
}

void ZAMOKU_DictItem_register_word(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return;
    ZAMOKU_Char *copy = ZAMOKU_Str_new(word);
    if (copy == nullptr) return;
    bool was_empty = is_empty(item);
    if (!zamoku_list_shift(item->kanji, copy, 1)) {
        std::free(copy);
        return;
    }
    note_item(item);
    if (was_empty) item->cur = item->kanji->begin->next;  // the end sentinel stood for no candidate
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
