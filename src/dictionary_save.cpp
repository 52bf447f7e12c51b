// SPDX-License-Identifier: Zlib
// dictionary_save.cpp: the user-dictionary writer.  A save merges what the
// file holds now with this dictionary's words, writes the merge beside the
// file and renames it over the file it read, under a lock that every
// program's save takes.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dictionary.h"
#include "platform.h"

int zamoku_settle_ms = 100;
void (*zamoku_saved_hook)(const char *target) = nullptr;

namespace {

constexpr int max_link_hops = ZAMOKU_MAX_LINK_HOPS;
constexpr int lock_wait_ms = ZAMOKU_LOCK_WAIT_MS;
constexpr int max_attempts = ZAMOKU_SAVE_ATTEMPTS;
constexpr int max_settling_ms = ZAMOKU_MAX_SETTLING_MS;
constexpr int settle_poll_ms = 20;       // how often it looks again meanwhile
constexpr int cut_short_factor = ZAMOKU_CUT_SHORT_FACTOR;
constexpr size_t max_line = ZAMOKU_MAX_LINE_BYTES - 1;  // a written line's bytes before its newline

// --- what the format can hold -------------------------------------------------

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

// A growable byte buffer for one text in the current encoding.
struct Encoded {
    char *bytes = nullptr;
    size_t cap = 0, len = 0;

    ~Encoded() { std::free(bytes); }

    // The text of s, or false when the current encoding cannot hold it or
    // it holds a newline byte: lines are split at every one, whatever the
    // encoding, so neither a newline nor a Shift_JIS or EUC-JP character
    // whose second byte is 0x0A may be written.  *oom is set when memory ran
    // out.
    bool encode(const ZAMOKU_Char *s, bool *oom)
    {
        size_t n = 0;
        while (s[n] != 0) n++;
        if (n > max_line) return false;  // no line holds it
        size_t need = 4 * n + 1;         // the most bytes a character takes, in any encoding
        if (need > cap) {
            auto *grown = static_cast<char *>(ZAMOKU_realloc(bytes, need));
            if (grown == nullptr) {
                *oom = true;
                return false;
            }
            bytes = grown;
            cap = need;
        }
        if (ZAMOKU_Str_to_cstr(s, bytes, cap) == nullptr) return false;
        len = std::strlen(bytes);
        return std::memchr(bytes, '\n', len) == nullptr;
    }
};

// --- writing ----------------------------------------------------------------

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
            long long n = zamoku_os_write(fd, buf + done, len - done);
            if (n <= 0) failed = true;
            else done += static_cast<size_t>(n);
        }
        len = 0;
    }
    void put(const char *s, size_t n)
    {
        while (n > 0 && !failed) {
            if (len == sizeof buf) flush();
            size_t k = std::min(n, sizeof buf - len);
            std::memcpy(buf + len, s, k);
            len += k;
            s += k;
            n -= k;
        }
    }
};

// The candidates one entry's lines hold already, by a keyed hash: a merged
// entry writes each text once, whatever its length.  A generation number
// empties the set between entries without touching its slots.
struct Seen {
    struct Slot {
        uint64_t hash;
        const ZAMOKU_Char *val;
        uint32_t gen;
    };
    Slot *slots = nullptr;
    size_t mask = 0, count = 0;
    uint32_t gen = 1;

    ~Seen() { std::free(slots); }

    void clear()
    {
        count = 0;
        if (++gen != 0) return;
        for (size_t i = 0; slots != nullptr && i <= mask; i++) slots[i].gen = 0;  // the numbers wrapped
        gen = 1;
    }

    // Adds val: 1 when it is new, 0 when the entry holds it already, -1 when
    // memory ran out.
    int add(const ZAMOKU_Char *val)
    {
        if ((slots == nullptr || 2 * (count + 1) > mask + 1) && !grow()) return -1;
        uint64_t h = zamoku_keyed_hash(val);
        size_t i = h & mask;
        for (; slots[i].gen == gen; i = (i + 1) & mask)
            if (slots[i].hash == h && ZAMOKU_str_equal(slots[i].val, val)) return 0;
        slots[i] = {h, val, gen};
        count++;
        return 1;
    }

    bool grow()
    {
        size_t n = slots == nullptr ? 64 : 2 * (mask + 1);
        auto *fresh = static_cast<Slot *>(ZAMOKU_malloc(n * sizeof(Slot)));
        if (fresh == nullptr) return false;
        for (size_t i = 0; i < n; i++) fresh[i].gen = 0;
        for (size_t i = 0; slots != nullptr && i <= mask; i++) {
            if (slots[i].gen != gen) continue;
            size_t j = slots[i].hash & (n - 1);
            while (fresh[j].gen == gen) j = (j + 1) & (n - 1);
            fresh[j] = slots[i];
        }
        std::free(slots);
        slots = fresh;
        mask = n - 1;
        return true;
    }
};

// One save's output: the writer and what writing an entry needs.
struct Output {
    explicit Output(int fd) : w(fd) {}
    Writer w;
    Encoded reading, candidate;
    Seen seen;
    size_t line_len = 0;  // of the entry's line being written; 0 before its first candidate
    bool oom = false;

    bool failed() const { return w.failed || oom; }
};

// Adds candidate c to the entry's lines unless they hold it, cannot hold it
// or it has no text in the file's encoding.  A line that would pass what a
// load reads ends there, and the entry goes on in a line of its own: a load
// adds the candidates of a reading's later lines after the earlier ones.
void put_candidate(Output &out, const ZAMOKU_Char *c)
{
    if (!writable_candidate(c)) return;
    int fresh = out.seen.add(c);
    if (fresh < 0) out.oom = true;
    if (fresh <= 0 || !out.candidate.encode(c, &out.oom)) return;
    size_t rlen = out.reading.len, clen = out.candidate.len;
    if (rlen + 2 + clen + 1 > max_line) return;  // no line holds the two
    if (out.line_len != 0 && out.line_len + clen + 1 > max_line) {
        out.w.put("\n", 1);
        out.line_len = 0;
    }
    if (out.line_len == 0) {
        out.w.put(out.reading.bytes, rlen);
        out.w.put(" /", 2);
        out.line_len = rlen + 2;
    }
    out.w.put(out.candidate.bytes, clen);
    out.w.put("/", 1);
    out.line_len += clen + 1;
}

// Adds the candidates of list, or only those to save, to the entry's lines.
void put_list(Output &out, const ZAMOKU_StrList *list, bool saved_only)
{
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
        if (!saved_only || e->save != 0) put_candidate(out, e->val);
}

// Writes the entry of reading: the candidates of ours that belong in the
// user dictionary, and those of theirs (the file's entry of the reading, or
// null), each once.  When the user chose in the entry since the last save
// (ours_first), ours come first, in our order: the latest choice leads.
// Otherwise the file's order stands, another program's choices with it, and
// ours that it lacks follow.  So every word of either side is kept.  An
// entry with nothing to write gets no line.
void write_entry(Output &out, const ZAMOKU_Char *reading, const ZAMOKU_StrList *ours, const ZAMOKU_StrList *theirs,
                 bool ours_first)
{
    if (!writable_reading(reading) || !out.reading.encode(reading, &out.oom)) return;
    out.seen.clear();
    out.line_len = 0;
    if (ours_first || theirs == nullptr) {
        put_list(out, ours, true);
        if (theirs != nullptr) put_list(out, theirs, false);
    } else {
        put_list(out, theirs, false);
        put_list(out, ours, true);
    }
    if (out.line_len != 0) out.w.put("\n", 1);
}

// Whether list holds a candidate to save.
bool has_saved(const ZAMOKU_StrList *list)
{
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
        if (e->save != 0) return true;
    return false;
}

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

// Writes the entries of dict, merged with those of disk (the dictionary of
// what the file holds now, or null), in bucket order: within a bucket this
// dictionary's entries, newest first, then those only the file has, in its
// order.  Of this dictionary's, only the noted ones are looked at, and the
// ones of readings the file holds, noted first; only the buckets that hold
// either are visited: a large system dictionary holds few words of the
// user's.  Every reading is found through the maps' indexes, never by a walk
// of its chain, so that readings sharing a bucket cost no more than others.
bool write_entries(ZAMOKU_Dictionary *dict, ZAMOKU_Dictionary *disk, Output &out)
{
    ZAMOKU_Map *map = dict->map;
    if (disk != nullptr) {
        if (!disk->saving_all) zamoku_dict_sort_saving(disk);
        for_each_on_disk(disk, [&](ZAMOKU_HashElement *d) {
            if (ZAMOKU_HashElement *e = zamoku_map_entry(map, d->key)) zamoku_dict_note_saving(dict, e, 0);
        });
    }
    if (!dict->saving_all) zamoku_dict_sort_saving(dict);
    // An entry whose candidates are still read in place from a system image
    // holds none to save: unless the file has the reading, it gives no line,
    // and its list is not made for the asking.
    auto write_ours = [&](ZAMOKU_HashElement *e, bool chosen) {
        ZAMOKU_HashElement *d = disk != nullptr ? zamoku_map_entry(disk->map, e->key) : nullptr;
        if (d == nullptr && e->vals == nullptr) return;
        const ZAMOKU_StrList *ours = zamoku_dict_values(dict, e);
        const ZAMOKU_StrList *theirs = d != nullptr ? zamoku_dict_values(disk, d) : nullptr;
        if (ours == nullptr || (d != nullptr && theirs == nullptr)) {
            out.oom = true;  // memory ran out: the save fails rather than drop a line
            return;
        }
        if (d != nullptr || has_saved(ours)) write_entry(out, e->key, ours, theirs, chosen);
    };
    int next = 0;  // the first noted entry of this bucket or a later one
    for_each_bucket(dict, disk, [&](uint32_t i) {
        if (dict->saving_all) {  // which entries the user chose in is lost too: all of them lead
            zamoku_map_sort_chain(map, i);
            for (ZAMOKU_HashElement *e = map->table[i]; e != nullptr; e = e->next) write_ours(e, true);
        }
        for (; next < dict->saving_count && dict->saving[next].bucket == i; next++)
            write_ours(dict->saving[next].entry, dict->saving[next].chosen != 0);
        if (disk == nullptr) return;
        zamoku_map_sort_chain(disk->map, i);  // its entries go out in its order
        for (ZAMOKU_HashElement *d = disk->map->table[i]; d != nullptr; d = d->next) {
            if (zamoku_map_entry(map, d->key) != nullptr) continue;
            if (const ZAMOKU_StrList *theirs = zamoku_dict_values(disk, d)) write_entry(out, d->key, theirs, nullptr, true);
            else out.oom = true;
        }
    });
    out.w.flush();
    return !out.failed();
}

// --- the file replaced ------------------------------------------------------------

// A path's directory part with its separator ("" for none), as a length.
size_t dir_length(const char *path)
{
    size_t n = 0;
    for (size_t i = 0; path[i] != 0; i++)
        if (std::strchr(ZAMOKU_PATH_SEPARATORS, path[i]) != nullptr) n = i + 1;
    return n;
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

// The directory of target, "." for a bare name; null when memory ran out.
char *directory_of(const char *target)
{
    size_t dlen = dir_length(target);
    return copy_of(dlen != 0 ? target : ".", dlen != 0 ? dlen : 1, "");
}

// The file a save replaces: symbolic links are followed, the whole chain of
// them, to the file at its end, which may not exist yet; the links stay
// links.  Returns a malloc'd path, or null (a loop of links, or no memory).
char *save_target(const char *path)
{
    if (path[0] == 0) return nullptr;  // names no file
    char *cur = copy_of(path, std::strlen(path), "");
    for (int hops = 0; cur != nullptr; hops++) {
        ZAMOKU_FileInfo st;
        if (!zamoku_os_lstat(cur, &st) || st.kind != ZAMOKU_FILE_LINK) return cur;
        char *dest = hops < max_link_hops ? zamoku_os_read_link(cur) : nullptr;
        if (dest == nullptr) break;
        char *next = copy_of(cur, dest[0] == '/' ? 0 : dir_length(cur), dest);  // relative to the link
        std::free(dest);
        std::free(cur);
        cur = next;
    }
    std::free(cur);
    return nullptr;
}

// What a file was when it was read: a later look that differs in any of
// these means another program changed it.  A write sets the times to the
// clock's present tick, so a file whose last change lies a settling time in
// the past cannot change again and keep the same times.
struct Version {
    unsigned long long dev, ino;
    long long size, mtime, ctime;  // times in nanoseconds
};

Version version_of(const ZAMOKU_FileInfo &st)
{
    return {st.dev, st.ino, static_cast<long long>(st.size), st.mtime, st.ctime};
}

bool same_version(const Version &a, const Version &b)
{
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime == b.mtime && a.ctime == b.ctime;
}

// How long, in milliseconds, a file changed at v has yet to stay still
// before a save trusts what it reads of it; 0 when it has settled.  A
// program that writes the file in place (cp, an editor, a shell's
// redirection) may be part way through it; one that changed it that
// recently may still be.  A file that looks cut short (cut_short: empty, or
// its last line without a newline, as a write in progress leaves it) must
// stay still much longer, in case its writer was only held up.  A file
// that is still as the last save left it (saved, as the lock file tells) is
// whole, and waits only for the clock to tick past it, so that a change
// made after this look shows in the times.  A time far in the future is a
// clock's fault, not a write in progress.
long settling_left(const Version &v, const Version &saved, bool cut_short)
{
    long long tick = zamoku_os_file_tick_ns();
    long long settle = static_cast<long long>(zamoku_settle_ms) * 1000000LL;
    if (cut_short) settle *= cut_short_factor;
    if (same_version(v, saved)) settle = std::min(settle, tick);
    long long age = zamoku_os_now_ns() - std::max(v.mtime, v.ctime);
    if (age >= settle || age <= -settle) return 0;
    return static_cast<long>((settle - age) / 1000000LL) + 1;
}

// Whether the file at target now is the one a save wrote (written, as it
// was before the rename): the same file, its size and its last write, but
// for the change time that the rename may move.  Another program may open
// the file the moment it is in place and begin to write it anew.
bool is_written(const Version &now, const Version &written)
{
    return now.dev == written.dev && now.ino == written.ino && now.size == written.size && now.mtime == written.mtime;
}

// The lock file holds the version of the file that the last save left, so
// that the next save, of any program, need not wait for it to settle.  Only
// a file that is still the one this save wrote is vouched for: what an
// in-place writer has begun to make of it (emptied, half written back) must
// wait to settle like any other change, so the record is cleared instead.
void record_saved(int lock, const char *target, const Version &written)
{
    ZAMOKU_FileInfo st;
    Version v{};  // vouches for no file
    if (zamoku_os_stat(target, &st) && is_written(version_of(st), written)) v = version_of(st);
    char text[128];
    int n = std::snprintf(text, sizeof text, "%020llu %020llu %020lld %020lld %020lld\n", v.dev, v.ino, v.size,
                          v.mtime, v.ctime);  // fixed width: a shorter record never leaves a tail
    zamoku_os_write_at(lock, text, static_cast<size_t>(n), 0);
}

Version last_saved(int lock)
{
    char text[128];
    long long n = zamoku_read_at(lock, text, sizeof text - 1, 0);
    Version v{};
    if (n <= 0) return v;
    text[n] = 0;
    if (std::sscanf(text, "%llu %llu %lld %lld %lld", &v.dev, &v.ino, &v.size, &v.mtime, &v.ctime) != 5) return Version{};
    return v;
}

// Whether target may be replaced: a regular file that this dictionary read
// whole and that the user may write, as writing it in place would require,
// or a name still free.  st and exists describe it.
bool replaceable(const ZAMOKU_Dictionary *dict, const char *target, ZAMOKU_FileInfo &st, bool &exists)
{
    exists = zamoku_os_stat(target, &st) != 0;
    if (!exists) {
        if (errno == ENOENT) return true;
        zamoku_set_error("cannot save %s: %s", target, std::strerror(errno));
        return false;
    }
    if (st.kind != ZAMOKU_FILE_REGULAR) {
        zamoku_set_error("cannot save %s: not a regular file", target);
        return false;
    }
    if (zamoku_dict_is_partial(dict, st.dev, st.ino)) {
        zamoku_set_error("cannot save %s: when it was loaded, it was not read whole or had lines that are not "
                         "dictionary lines",
                         target);
        return false;
    }
    if (!zamoku_os_can_write(target)) {
        zamoku_set_error("cannot save %s: %s", target, std::strerror(errno));
        return false;
    }
    return true;
}

// Takes the advisory lock that serialises the saves of target, on a file
// beside it: a descriptor to close to release it, or -1.  Another program's
// save is waited for lock_wait_ms at the most.
int lock_saves(const char *target)
{
    char *name = copy_of(target, std::strlen(target), ".lock");
    if (name == nullptr) return -1;
    int fd = zamoku_os_open_lock(name);
    if (fd < 0) zamoku_set_error("cannot lock %s: %s", name, std::strerror(errno));
    std::free(name);
    if (fd < 0) return -1;
    if (zamoku_os_lock(fd, lock_wait_ms)) return fd;
    if (errno == EWOULDBLOCK)
        zamoku_set_error("cannot save %s: another program held its lock for %d seconds", target, lock_wait_ms / 1000);
    else
        zamoku_set_error("cannot lock %s: %s", target, std::strerror(errno));
    zamoku_os_close_lock(fd);
    return -1;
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
    char *dir = directory_of(target);
    if (dir == nullptr) return;
    const char *base = target + dir_length(target);
    auto owner = [](const char *name, void *ctx) { return temporary_owner(name, static_cast<const char *>(ctx)); };
    zamoku_os_remove_stale(dir, owner, const_cast<char *>(base));
    std::free(dir);
}

// Gives the new file fd the owner, group and mode of the file it replaces
// (st), or a new file's usual ones when st is null.  A save made with
// another user's rights (root's, say) must not take the file from its
// owner; when the owner cannot be kept, nothing is replaced.
bool take_over_identity(int fd, const ZAMOKU_FileInfo *st, const char *target)
{
    if (st == nullptr) return true;
    int owner_failed = 0;
    if (zamoku_os_take_identity(fd, st, &owner_failed)) return true;
    if (owner_failed)
        zamoku_set_error("cannot save %s: cannot give the new file its owner: %s", target, std::strerror(errno));
    return false;
}

// Creates a new file beside target.  Returns its descriptor, its name in
// tmp (malloc'd), or -1.
int open_temporary(const char *target, const ZAMOKU_FileInfo *st, char **tmp)
{
    static std::atomic<unsigned> counter;  // saves may run on several threads
    size_t n = std::strlen(target) + 32;
    *tmp = static_cast<char *>(ZAMOKU_malloc(n));
    if (*tmp == nullptr) return -1;
    unsigned mode = st != nullptr ? (st->mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::snprintf(*tmp, n, "%s.tmp%ld.%u", target, zamoku_os_pid(), counter++);
        int fd = zamoku_os_create_new(*tmp, mode);
        if (fd >= 0) {
            if (take_over_identity(fd, st, target)) return fd;
            zamoku_os_close(fd);
            zamoku_os_remove(*tmp);
            break;
        }
        if (errno != EEXIST) {
            zamoku_set_error("cannot create a file beside %s: %s", target, std::strerror(errno));
            break;
        }
    }
    std::free(*tmp);
    *tmp = nullptr;
    return -1;
}

// Makes a rename in target's directory durable: without it a power loss may
// bring back the file the rename replaced.  A file system that cannot sync
// a directory is left as it is; the rename has happened all the same.
void sync_directory(const char *target)
{
    char *dir = directory_of(target);
    if (dir == nullptr) return;
    zamoku_os_sync_directory(dir);
    std::free(dir);
}

enum class Outcome { done, failed, changed };

// Puts tmp in place of target: renamed over the file that was read, or, when
// there was none, linked in only if no file has appeared there since.
Outcome replace(const char *tmp, const char *target, bool exists)
{
    if (exists) return zamoku_os_replace(tmp, target) ? Outcome::done : Outcome::failed;
    if (zamoku_os_place_new(tmp, target)) return Outcome::done;
    return errno == EEXIST ? Outcome::changed : Outcome::failed;
}

// Whether target is still what was read (was), or still absent when was is
// null.
bool still(const char *target, const Version *was)
{
    ZAMOKU_FileInfo st;
    bool r = zamoku_os_stat(target, &st) != 0;
    if (was == nullptr) return !r && errno == ENOENT;
    return r && same_version(*was, version_of(st));
}

// Writes the merged entries to a temporary file and puts it in place of
// target, if target is still what was read.
Outcome write_replacement(ZAMOKU_Dictionary *dict, ZAMOKU_Dictionary *disk, const char *target,
                          const ZAMOKU_FileInfo *st, Version *made)
{
    char *tmp = nullptr;
    int fd = open_temporary(target, st, &tmp);
    if (fd < 0) return Outcome::failed;
    Output out(fd);
    ZAMOKU_FileInfo wst;
    bool written = write_entries(dict, disk, out) && zamoku_os_sync(fd) && zamoku_os_fstat(fd, &wst);
    *made = written ? version_of(wst) : Version{};
    const char *why = out.oom ? "out of memory" : std::strerror(errno);
    bool closed = zamoku_close_file(fd);
    Version was = st != nullptr ? version_of(*st) : Version{};
    Outcome o = Outcome::failed;
    if (!written || !closed)
        zamoku_set_error("cannot write %s: %s", tmp, written ? std::strerror(errno) : why);
    else if (!still(target, st != nullptr ? &was : nullptr))
        o = Outcome::changed;
    else if ((o = replace(tmp, target, st != nullptr)) == Outcome::failed)
        zamoku_set_error("cannot put %s in place of %s: %s", tmp, target, std::strerror(errno));
    if (o != Outcome::done) zamoku_os_remove(tmp);
    if (o == Outcome::done) sync_directory(target);
    std::free(tmp);
    return o;
}

// --- the file read back ------------------------------------------------------------

enum class Read { whole, absent, changed, unsettled, failed };

// Whether the file of size bytes at target looks cut short: empty, or a
// text whose last line has no newline.  An image says its own size, which
// its load checks.  -1 when it cannot be read.
int looks_cut_short(const char *target, long long size)
{
    if (size <= 0) return 1;
    int fd = zamoku_open_data_file(target);
    if (fd < 0) return -1;
    char magic[sizeof ZAMOKU_IMAGE_MAGIC - 1] = {}, last = 0;
    long long got = zamoku_read_at(fd, magic, sizeof magic, 0);
    if (got >= 0) got = zamoku_read_at(fd, &last, 1, static_cast<unsigned long long>(size - 1));
    bool closed = zamoku_close_file(fd);
    if (got < 0 || !closed) return -1;
    return std::memcmp(magic, ZAMOKU_IMAGE_MAGIC, sizeof magic) != 0 && last != '\n';
}

// Reads what target holds now into a new dictionary (*disk), as a user
// dictionary, its every entry noted, and says how that went.  The file must
// have settled and be the same before and after the read, or what was read
// may be a part of it: *wait_ms is then how long it has yet to settle.  st
// describes the file read.
Read read_current(const ZAMOKU_Dictionary *dict, const char *target, const Version &saved, ZAMOKU_FileInfo &st,
                  ZAMOKU_Dictionary **disk, long *wait_ms)
{
    *disk = nullptr;
    bool exists;
    if (!replaceable(dict, target, st, exists)) return Read::failed;
    if (!exists) return Read::absent;
    Version before = version_of(st);
    int cut_short = looks_cut_short(target, before.size);
    if (cut_short < 0) {
        zamoku_set_error("cannot save %s: it cannot be read: %s", target, std::strerror(errno));
        return Read::failed;
    }
    if ((*wait_ms = settling_left(before, saved, cut_short != 0)) > 0) return Read::unsettled;
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    if (d == nullptr) return Read::failed;
    bool read = ZAMOKU_Dict_load(d, target, 1) != 0 && d->partial == nullptr && !d->refuse_saves;
    char why[256];  // the load's message, before the next one takes its place
    std::snprintf(why, sizeof why, "%s", ZAMOKU_GetError());
    if (!still(target, &before)) {
        ZAMOKU_Dict_delete(d);
        return Read::changed;
    }
    if (!read) {  // not read whole, or with lines a save would drop
        zamoku_set_error("cannot save %s: %s", target, why);
        ZAMOKU_Dict_delete(d);
        return Read::failed;
    }
    *disk = d;
    return Read::whole;
}

// The readings of the file that this dictionary's images hold are brought
// into its map, so that the merge finds them where a text load would have
// put them.
void bring_in(ZAMOKU_Dictionary *dict, ZAMOKU_Dictionary *disk)
{
    if (dict->image_count == 0) return;
    for_each_on_disk(disk, [&](ZAMOKU_HashElement *e) { zamoku_dict_entry(dict, e->key); });
}

// The save of target, under its lock: what the file holds now (another
// program's words among them) is read back and kept.  When the file changes
// between that read and the rename, it is read and merged again; a file
// that keeps changing, or never settles, is left as it is.  A file waited
// for is looked at again every little while: one that looked cut short may
// be whole by then, and need not wait as long.
bool save_locked(ZAMOKU_Dictionary *dict, const char *target, int lock)
{
    Version saved = last_saved(lock);
    for (int changes = 0, waited = 0; changes < max_attempts && waited <= max_settling_ms;) {
        ZAMOKU_FileInfo st;
        ZAMOKU_Dictionary *disk;
        long wait_ms = 0;
        Read r = read_current(dict, target, saved, st, &disk, &wait_ms);
        if (r == Read::failed) return false;
        if (r == Read::unsettled) {
            long step = std::min(wait_ms, static_cast<long>(settle_poll_ms));
            zamoku_os_sleep_ms(step);
            waited += static_cast<int>(step);
            continue;
        }
        if (r == Read::changed) {
            changes++;
            continue;
        }
        if (disk != nullptr) bring_in(dict, disk);
        if (dict->swept == nullptr || std::strcmp(dict->swept, target) != 0) {
            remove_stale_temporaries(target);
            std::free(dict->swept);
            dict->swept = copy_of(target, std::strlen(target), "");  // when memory ran out, swept again next time
        }
        Version made;
        Outcome o = write_replacement(dict, disk, target, r == Read::whole ? &st : nullptr, &made);
        ZAMOKU_Dict_delete(disk);
        if (o == Outcome::done) {
            if (zamoku_saved_hook != nullptr) zamoku_saved_hook(target);
            record_saved(lock, target, made);
            for (int i = 0; i < dict->saving_count; i++) dict->saving[i].chosen = 0;  // the file has them now
        }
        if (o != Outcome::changed) return o == Outcome::done;
        changes++;
    }
    zamoku_set_error("cannot save %s: another program kept changing it", target);
    return false;
}

} // namespace

// Written to a temporary file beside the target, flushed and synced, then
// renamed over it: a save that fails at any step leaves the old file as it
// was and returns 0.  Saves of one file are serialised by a lock, and each
// keeps what the file holds that this dictionary does not.
int ZAMOKU_Dict_save_user_dict(ZAMOKU_Dictionary *dict, const char *path)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return 0;
    if (dict->refuse_saves) {
        zamoku_set_error("cannot save %s: a user dictionary was not read whole, or had lines that are not "
                         "dictionary lines, when it was loaded",
                         path);
        return 0;
    }
    char *target = save_target(path);
    if (target == nullptr) {
        zamoku_set_error("cannot save %s: no file to save to", path);
        return 0;
    }
    ZAMOKU_FileInfo st;
    bool exists, ok = replaceable(dict, target, st, exists);  // before a lock file is made beside it
    int lock = ok ? lock_saves(target) : -1;
    ok = lock >= 0 && save_locked(dict, target, lock);
    if (lock >= 0) zamoku_os_close_lock(lock);
    std::free(target);
    zamoku_dict_changed(dict);  // a save takes in what the file gained meanwhile
    return ok ? 1 : 0;
}

// A refusal leaves a message naming its reason, where a save would drop
// the word without one.
int zamoku_dict_can_keep(const ZAMOKU_Char *reading, const ZAMOKU_Char *word)
{
    Encoded r, w;
    bool oom = false;
    bool reading_ok = writable_reading(reading) && r.encode(reading, &oom);
    bool word_ok = !oom && writable_candidate(word) && w.encode(word, &oom) && r.len + 2 + w.len + 1 <= max_line;
    if (word[0] == 0)
        zamoku_set_error("cannot register an empty word");
    else if (zamoku_str_is_blank(word))
        zamoku_set_error("cannot register a word of only white space");
    else if (oom)
        zamoku_set_error("cannot register a word: out of memory");
    else if (!reading_ok)
        zamoku_set_error("cannot register a word for a reading the user dictionary cannot hold");
    else if (!writable_candidate(word))
        zamoku_set_error("cannot register a word holding \"/\", which ends a candidate in the user dictionary");
    else if (!word_ok)
        zamoku_set_error("cannot register a word the user dictionary cannot hold: too long for a line, "
                         "or with a character it cannot write");
    return word_ok && reading_ok && !zamoku_str_is_blank(word);
}
