// SPDX-License-Identifier: Zlib
// dictionary_load.cpp: the reading of dictionary files into a dictionary:
// their lines parsed and merged into each reading's candidates, a system
// file taken as a text image, a user file taken in part noted so that no
// save replaces it, and an image's candidates brought into a list.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dictionary.h"
#include "platform.h"

namespace {

using zamoku::CandidateIndex;
using zamoku::find_candidate;
using zamoku::Found;
using zamoku::index_pushed;

constexpr long bytes_per_entry = 32;             // a dictionary file's bytes per reading, roughly
constexpr long max_reserved_entries = 1L << 18;  // what a file's size may reserve at once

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
    ZAMOKU_StrList *list = zamoku_dict_values(dict, entry);
    if (list == nullptr) return false;
    if (users) zamoku_dict_note_saving(dict, entry, 0);
    return add_line_candidates(ci, list, line, pos, users);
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

// The text image of a system dictionary into dict, its index and merge
// left to the first use (zamoku_dict_index_images).  An image whose lines,
// as tally counted them, are no dictionary is let go.
bool add_text_image(ZAMOKU_Dictionary *dict, const ZAMOKU_Image &img, const char *path, const ZAMOKU_LineTally *tally)
{
    if (!zamoku_tally_verdict(tally, path, "dictionary")) {
        zamoku_image_release(&img);
        return false;
    }
    return zamoku_dict_add_image(dict, &img, 0) || out_of_memory(path);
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
    int read = zamoku_text_image_read(&img, fd, tally);
    too_large = read < 0;
    if (too_large) return false;  // fd stays open, for a load line by line
    int why = errno;  // a failed read's
    bool closed = zamoku_close_file(fd);
    if (read == 0 || !closed) {
        if (read == 0) errno = why;
        else zamoku_image_release(&img);
        return read_failed(path);
    }
    return add_text_image(dict, img, path, tally);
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
        int made = zamoku_text_image_make(&img, bytes, len, tally);
        if (made > 0) return add_text_image(dict, img, ZAMOKU_STREAM_NAME, tally);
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

// The lines come in as a load of the file line by line adds them: after
// the image's first line of each reading, in the order of the file.
int zamoku_dict_add_text_lines(ZAMOKU_Dictionary *dict, const ZAMOKU_Image *img, ZAMOKU_LinePlaces *repeats)
{
    CandidateIndex ci;
    bool ok = true;
    for (size_t i = 0; ok && i < repeats->count; i++)
        ok = parse_zmk_jisyo_line(dict, &ci, static_cast<const char *>(img->base) + repeats->at[i], 0);
    std::free(repeats->at);
    *repeats = {};
    return ok ? 1 : 0;
}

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
    zamoku_dict_changed(dict);  // even a load that failed may have merged some of its file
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
    if (guard) zamoku_dict_changed(dict);
    return whole ? 1 : 0;
}

int zamoku_dict_is_partial(const ZAMOKU_Dictionary *dict, unsigned long long dev, unsigned long long ino)
{
    for (const ZAMOKU_PartialFile *p = dict->partial; p != nullptr; p = p->next)
        if (p->dev == dev && p->ino == ino) return 1;
    return 0;
}
