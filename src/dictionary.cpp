// dictionary.cpp: readings with their ordered candidate lists, the dictionary
// file format, the user-dictionary writer, and the items that walk a
// reading's candidates.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dictionary.h"

namespace {

constexpr int dictionary_buckets = 10297;
constexpr size_t reading_buffer = 1000;  // bytes for a reading, terminator included
constexpr size_t candidate_limit = 999;  // bytes for a candidate, leaving room for "/"
constexpr size_t line_buffer = 5000;     // bytes for a written line, terminator included
constexpr long bytes_per_entry = 32;     // a dictionary file's bytes per reading, roughly

// --- reading ----------------------------------------------------------------

bool skipped_line(const char *line)
{
    return line[0] == ';' || line[0] == ' ' || line[0] == '\n' || line[0] == 0;
}

// The entry's list for reading, made empty when the reading is new.  The map
// keeps the reading Str as its key; a reading already known is freed.
ZAMOKU_StrList *entry_for(ZAMOKU_Map *map, ZAMOKU_Char *reading)
{
    if (ZAMOKU_StrList *list = ZAMOKU_Map_get(map, reading)) {
        std::free(reading);
        return list;
    }
    ZAMOKU_StrList *list = ZAMOKU_StrList_new();
    if (list != nullptr && zamoku_map_add(map, reading, list)) return list;
    ZAMOKU_StrList_delete(list);
    std::free(reading);
    return nullptr;
}

void parse_zmk_jisyo_line(ZAMOKU_Map *map, const char *line, int users)
{
    if (skipped_line(line)) return;
    int pos = 0;
    ZAMOKU_Char *reading = zamoku_tokenize(line, '/', &pos);
    if (reading == nullptr) return;
    ZAMOKU_Str_chop(reading);  // the separator space before the first slash
    ZAMOKU_StrList *list = entry_for(map, reading);
    if (list == nullptr) return;
    for (;;) {
        ZAMOKU_Char *candidate = zamoku_tokenize(line, '/', &pos);
        if (candidate == nullptr) return;
        if (candidate[0] == 0) {  // an empty candidate ends the line
            std::free(candidate);
            return;
        }
        if (ZAMOKU_StrList_find(list, candidate) != nullptr || !zamoku_list_push(list, candidate, users))
            std::free(candidate);  // already offered: the first keeps its place and flag
    }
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

// Builds the line of one entry into line; false when no candidate of it
// belongs in the user dictionary or none of those can be written.
bool format_entry(const ZAMOKU_Char *reading, const ZAMOKU_StrList *list, char *line)
{
    char text[reading_buffer];
    if (!writable_reading(reading) || !encodes(reading, text, sizeof text)) return false;
    size_t len = static_cast<size_t>(std::snprintf(line, line_buffer, "%s /", text));
    bool written = false;
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) {
        if (e->save == 0 || !writable_candidate(e->val)) continue;
        if (!encodes(e->val, text, candidate_limit)) continue;  // too long, or not a line's text
        size_t clen = std::strlen(text);
        if (len + clen + 2 > line_buffer - 1) continue;  // a shorter one may still fit
        std::memcpy(line + len, text, clen);
        len += clen;
        line[len++] = '/';
        line[len] = 0;
        written = true;
    }
    return written;
}

bool write_entries(ZAMOKU_Map *map, FILE *f)
{
    char line[line_buffer];
    for (int i = 0; i < map->table_size; i++)
        for (ZAMOKU_HashElement *e = map->table[i]; e != nullptr; e = e->next)
            if (format_entry(e->key, e->vals, line) && (std::fputs(line, f) < 0 || std::fputc('\n', f) == EOF))
                return false;
    return true;
}

// The file a save replaces: a symbolic link is followed to the file it
// names, so that the link stays a link.  Returns a malloc'd path.
char *save_target(const char *path)
{
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path, nullptr)) return real;
        // A dangling link: write the file it points to, relative to the link.
        char dest[PATH_MAX];
        ssize_t n = readlink(path, dest, sizeof dest - 1);
        if (n > 0) {
            dest[n] = 0;
            const char *slash = std::strrchr(path, '/');
            size_t dir = dest[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - path + 1);
            char *joined = static_cast<char *>(ZAMOKU_malloc(dir + static_cast<size_t>(n) + 1));
            if (joined == nullptr) return nullptr;
            std::memcpy(joined, path, dir);
            std::memcpy(joined + dir, dest, static_cast<size_t>(n) + 1);
            return joined;
        }
    }
    size_t n = std::strlen(path) + 1;
    char *copy = static_cast<char *>(ZAMOKU_malloc(n));
    if (copy != nullptr) std::memcpy(copy, path, n);
    return copy;
}

// Creates a new file beside target, readable and writable as target is (or
// as the umask allows for a new file).  Returns its descriptor, its name in
// tmp (malloc'd), or -1.
int open_temporary(const char *target, char **tmp)
{
    static unsigned counter;
    struct stat st;
    bool exists = stat(target, &st) == 0;
    size_t n = std::strlen(target) + 32;
    *tmp = static_cast<char *>(ZAMOKU_malloc(n));
    if (*tmp == nullptr) return -1;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::snprintf(*tmp, n, "%s.tmp%ld.%u", target, static_cast<long>(getpid()), counter++);
        int fd = open(*tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? (st.st_mode & 07777) : 0666);
        if (fd >= 0) {
            if (exists) fchmod(fd, st.st_mode & 07777);  // the umask must not narrow the user's mode
            return fd;
        }
        if (errno != EEXIST) break;
    }
    std::free(*tmp);
    *tmp = nullptr;
    return -1;
}

} // namespace

// --- the dictionary ------------------------------------------------------------

ZAMOKU_Dictionary *ZAMOKU_Dict_new(void)
{
    auto *dict = static_cast<ZAMOKU_Dictionary *>(ZAMOKU_malloc(sizeof(ZAMOKU_Dictionary)));
    if (dict == nullptr) return nullptr;
    dict->map = ZAMOKU_Map_new(dictionary_buckets);
    if (dict->map == nullptr) {
        std::free(dict);
        return nullptr;
    }
    return dict;
}

int ZAMOKU_Dict_load(ZAMOKU_Dictionary *dict, const char *path, int users)
{
    FILE *f = std::fopen(path, "rt");
    if (f == nullptr) return 0;
    // Room in the index for the entries the file is likely to hold, so that
    // a large dictionary does not rebuild it as it grows.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
        zamoku_map_reserve(dict->map, dict->map->count + static_cast<long>(st.st_size / bytes_per_entry));
    ZAMOKU_LineBuffer line{};
    for (long len; (len = zamoku_read_line(f, &line)) >= 0;)
        if (len > 0) parse_zmk_jisyo_line(dict->map, line.buf, users);
    std::free(line.buf);
    std::fclose(f);
    return 1;
}

// Written to a temporary file beside the target, flushed and synced, then
// renamed over it: a save that fails at any step leaves the old file as it
// was and returns 0.
int ZAMOKU_Dict_save_user_dict(ZAMOKU_Dictionary *dict, const char *path)
{
    char *target = save_target(path);
    if (target == nullptr) return 0;
    char *tmp = nullptr;
    int fd = open_temporary(target, &tmp);
    if (fd < 0) {
        std::free(target);
        return 0;
    }
    FILE *f = fdopen(fd, "w");
    bool ok = f != nullptr && write_entries(dict->map, f) && std::fflush(f) == 0 && fsync(fd) == 0;
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    else close(fd);
    ok = ok && std::rename(tmp, target) == 0;
    if (!ok) unlink(tmp);
    std::free(tmp);
    std::free(target);
    return ok ? 1 : 0;
}

namespace {

// An item over list, at its first candidate, naming the reading hiragana.
ZAMOKU_DictionaryItem *new_item(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *hiragana, ZAMOKU_StrList *list)
{
    auto *item = static_cast<ZAMOKU_DictionaryItem *>(ZAMOKU_malloc(sizeof(ZAMOKU_DictionaryItem)));
    if (item != nullptr) *item = {dict, hiragana, list, list->begin->next};
    return item;
}

} // namespace

ZAMOKU_DictionaryItem *ZAMOKU_Dict_get(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *hiragana)
{
    ZAMOKU_StrList *list = ZAMOKU_Map_get(dict->map, hiragana);
    return list != nullptr ? new_item(dict, hiragana, list) : nullptr;
}

int zamoku_dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi)
{
    if (ZAMOKU_Map_get(dict->map, yomi) != nullptr) return 0;  // the Str stays the caller's
    ZAMOKU_StrList *list = ZAMOKU_StrList_new();
    if (list != nullptr && zamoku_map_add(dict->map, yomi, list)) return 1;
    ZAMOKU_StrList_delete(list);
    return 0;
}

void ZAMOKU_Dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi) { zamoku_dict_add_empty_yomi(dict, yomi); }

ZAMOKU_DictionaryItem *zamoku_dict_get_own(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key)
{
    ZAMOKU_HashElement *e = zamoku_map_entry(dict->map, key);
    return e != nullptr ? new_item(dict, e->key, e->vals) : nullptr;
}

void ZAMOKU_Dict_delete(ZAMOKU_Dictionary *dict) { ZAMOKU_Dict_delete_all(dict); }

void ZAMOKU_Dict_delete_all(ZAMOKU_Dictionary *dict)
{
    if (dict == nullptr) return;
    ZAMOKU_Map_delete_all(dict->map);
    std::free(dict);
}

// --- items ----------------------------------------------------------------------

namespace {

bool is_empty(const ZAMOKU_DictionaryItem *item) { return item->kanji->begin->next == item->kanji->end; }

} // namespace

ZAMOKU_Char *ZAMOKU_DictItem_get_current(ZAMOKU_DictionaryItem *item)
{
    return is_empty(item) ? nullptr : item->cur->val;
}

int ZAMOKU_DictItem_is_end(ZAMOKU_DictionaryItem *item)
{
    return is_empty(item) || item->cur == item->kanji->end->prev;
}

int ZAMOKU_DictItem_is_begin(ZAMOKU_DictionaryItem *item)
{
    return is_empty(item) || item->cur == item->kanji->begin->next;
}

void ZAMOKU_DictItem_next(ZAMOKU_DictionaryItem *item)
{
    if (!ZAMOKU_DictItem_is_end(item)) item->cur = item->cur->next;
}

void ZAMOKU_DictItem_prev(ZAMOKU_DictionaryItem *item)
{
    if (!ZAMOKU_DictItem_is_begin(item)) item->cur = item->cur->prev;
}

void ZAMOKU_DictItem_reset(ZAMOKU_DictionaryItem *item) { item->cur = item->kanji->begin->next; }

int ZAMOKU_DictItem_get_count(ZAMOKU_DictionaryItem *item)
{
    ZAMOKU_DictionaryItem walker = *item;  // a copy is an independent cursor
    int count = 0;
    for (; !ZAMOKU_DictItem_is_begin(&walker); count++) ZAMOKU_DictItem_prev(&walker);
    return count;
}

void ZAMOKU_DictItem_commit(ZAMOKU_DictionaryItem *item)
{
    if (is_empty(item)) return;
    ZAMOKU_ListElement *e = item->cur, *begin = item->kanji->begin;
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
    ZAMOKU_Char *copy = ZAMOKU_Str_new(word);
    if (copy == nullptr) return;
    bool was_empty = is_empty(item);
    if (!zamoku_list_shift(item->kanji, copy, 1)) {
        std::free(copy);
        return;
    }
    if (was_empty) item->cur = item->kanji->begin->next;  // the end sentinel stood for no candidate
}

// A word that is not among the candidates leaves the item where it was.
void ZAMOKU_DictItem_set_current(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word)
{
    if (ZAMOKU_ListElement *e = ZAMOKU_StrList_find(item->kanji, word)) item->cur = e;
}

void ZAMOKU_DictItem_delete(ZAMOKU_DictionaryItem *item) { std::free(item); }
