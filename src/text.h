// SPDX-License-Identifier: Zlib
/* text.h: the lowest layer, allocation and text.  The growable string's
 * body, the node pools and line reader every data structure and loader
 * draws on, and the encoding helpers the modules share.  Nothing here is
 * exported from the shared library. */
#ifndef ZAMOKU_TEXT_H
#define ZAMOKU_TEXT_H

#include <stdio.h>

#include "bounds.h"
#include "zamoku.h"

#ifndef ZAMOKU_HIDDEN
#if defined(_WIN32)
#define ZAMOKU_HIDDEN /* a DLL exports only what ZAMOKU_API marks */
#else
#define ZAMOKU_HIDDEN __attribute__((visibility("hidden")))
#endif
#endif

/* mingw builds with its own C99 printf (__USE_MINGW_ANSI_STDIO), which
 * knows %zu and %lld as the C library of Windows does not. */
#if defined(_WIN32)
#define ZAMOKU_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define ZAMOKU_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

/* A growable Str: len characters in buf, max elements allocated (the
 * terminating 0 included). */
struct ZAMOKU_XStr {
    ZAMOKU_Char *buf;
    int len;
    int max;
};

/* A pool of nodes of one size; zero-initialise it with the size set. */
typedef struct {
    size_t size;
    void *free_list;
    unsigned char *cursor, *limit;  /* the unused end of the newest chunk */
    void *chunks;
    long live;
} ZAMOKU_NodePool;

/* Reads whole lines of a data file through its descriptor; buf is released
 * by zamoku_line_reader_close. */
typedef struct {
    int fd;
    char *buf;
    size_t cap;
    size_t start, end;  /* the unread bytes are buf[start, end) */
    int at_eof;
    int failed;         /* a read or an allocation failed: the file was not read whole */
    int error;          /* then the errno of the fault, ENOMEM when memory ran out */
    long number;        /* lines ended so far, the long ones skipped among them */
} ZAMOKU_LineReader;

/* Where the line text[start, stop) ends without the CR before its newline
 * that a file written on Windows has. */
static inline size_t zamoku_line_end_without_cr(const char *text, size_t start, size_t stop)
{
    return stop > start && text[stop - 1] == '\r' ? stop - 1 : stop;
}

/* What the messages of a failed load from a stream call it. */
#define ZAMOKU_STREAM_NAME "SDL_RWops stream"

/* What a load made of a data file's lines: how many were entries in their
 * full form (rules of four fields, a dictionary's readings with a space and
 * a slash), how many were taken in a looser form (a rule of fewer fields, a
 * dictionary line without its space or its slash), how many were skipped
 * (too long to read), and the numbers of the first of those. */
typedef struct {
    long entries;
    long loose;
    long first_loose;
    long bad;
    long first_bad;
    long seen;  /* the lines accounted for, from the first */
} ZAMOKU_LineTally;

#ifdef __cplusplus
extern "C" {
#endif

/* alloc: reports exhausted memory to the current handler without allocating;
 * used where a size cannot even be computed without overflow. */
ZAMOKU_HIDDEN void zamoku_report_memerror(void);

/* alloc: sets the message ZAMOKU_GetError gives, printf-style, and passes it
 * to SDL_SetError. */
ZAMOKU_HIDDEN void zamoku_set_error(const char *format, ...) ZAMOKU_PRINTF_FORMAT;

/* alloc: zamoku_set_error for this thread's ZAMOKU_GetError alone, for a
 * failure that comes of two threads at once: SDL 1.2 keeps one message for
 * every thread it did not start, and setting it would be a race itself. */
ZAMOKU_HIDDEN void zamoku_set_thread_error(const char *format, ...) ZAMOKU_PRINTF_FORMAT;

/* alloc: allocation fault injection for tests.  When positive, the counter is
 * decremented by every allocation, and the allocation that brings it to 0
 * fails as if memory were exhausted. */
ZAMOKU_HIDDEN extern long zamoku_fail_alloc_countdown;

/* node_pool: a node from the pool, or null when memory ran out; and its
 * release. */
ZAMOKU_HIDDEN void *zamoku_node_alloc(ZAMOKU_NodePool *pool);
ZAMOKU_HIDDEN void zamoku_node_free(ZAMOKU_NodePool *pool, void *node);

/* node_pool: up to n nodes side by side (*got of them, at least 1), for a
 * caller that takes many at once; each is freed as one.  Null when memory
 * ran out. */
ZAMOKU_HIDDEN void *zamoku_node_alloc_run(ZAMOKU_NodePool *pool, size_t n, size_t *got);

/* node_pool: frees every chunk of the pool at once, its nodes with them. */
ZAMOKU_HIDDEN void zamoku_node_pool_release(ZAMOKU_NodePool *pool);

/* line_reader: opens a data file for reading: a descriptor, or -1 with errno
 * set.  Only a regular file is a data file: a directory gives -1 with errno
 * EISDIR, a FIFO or a device -1 with EINVAL, and opening never waits for a
 * FIFO's writer.  Here and below, a call interrupted by a signal is made
 * again. */
ZAMOKU_HIDDEN int zamoku_open_data_file(const char *path);

/* line_reader: why zamoku_open_data_file failed with errno err, in words
 * for a message. */
ZAMOKU_HIDDEN const char *zamoku_open_failure(int err);

/* line_reader: the size of the file open on fd into *size: 1, or 0 with
 * errno set. */
ZAMOKU_HIDDEN int zamoku_file_size(int fd, unsigned long long *size);

/* line_reader: reads n bytes of fd from offset off into buf, through
 * partial reads, without moving the file's offset: the count read, less
 * than n only at the end of the file, or -1 with errno set. */
ZAMOKU_HIDDEN long long zamoku_read_at(int fd, void *buf, size_t n, unsigned long long off);

/* line_reader: closes fd: 1, or 0 with errno set when the close reported a
 * fault.  A close interrupted by a signal has released fd all the same: it
 * counts as closed and is not made again. */
ZAMOKU_HIDDEN int zamoku_close_file(int fd);

/* line_reader: a reader of the lines of fd, which it owns from now on. */
ZAMOKU_HIDDEN void zamoku_line_reader_init(ZAMOKU_LineReader *r, int fd);

/* line_reader: the next line without its newline (nor a CR before it, nor
 * a CR that ends the file), as a zero-terminated string that lives until
 * the next call: a NUL byte inside ends its text; r->number is then its
 * number, from 1.  Null at the end of the file, or when a read or an
 * allocation failed (r->failed is then set).  A line longer than
 * ZAMOKU_MAX_LINE_BYTES is skipped, and counted in r->number. */
ZAMOKU_HIDDEN char *zamoku_read_line(ZAMOKU_LineReader *r);

/* line_reader: a reader of the len bytes at bytes, which it owns from now
 * on (freed by zamoku_line_reader_close); bytes has one byte to spare after
 * them.  It gives the lines a reader of a file of those bytes gives. */
ZAMOKU_HIDDEN void zamoku_line_reader_init_memory(ZAMOKU_LineReader *r, char *bytes, size_t len);

/* line_reader: counts line number of a data file as one that is skipped,
 * or as one taken in a looser form than an entry's. */
ZAMOKU_HIDDEN void zamoku_tally_bad(ZAMOKU_LineTally *t, long number);
ZAMOKU_HIDDEN void zamoku_tally_loose(ZAMOKU_LineTally *t, long number);

/* line_reader: accounts for the lines before line next: those not yet
 * accounted for were skipped as too long, and are no entries.  Line next
 * is the caller's to count. */
ZAMOKU_HIDDEN void zamoku_tally_up_to(ZAMOKU_LineTally *t, long next);

/* line_reader: whether the load of path, whose lines went as t, stands: 1
 * when some line was an entry in its full form, or no line was anything but
 * a comment (an empty or comment-only file is an empty one), with a message
 * saying how many lines were skipped when some were; else 0 with a message
 * that path is no file of its kind ("dictionary", "rule"). */
ZAMOKU_HIDDEN int zamoku_tally_verdict(const ZAMOKU_LineTally *t, const char *path, const char *kind);

/* line_reader: closes the reader's file and frees its buffer; 1 when the
 * whole file was read and closed without a fault, else 0 with errno set to
 * the fault's. */
ZAMOKU_HIDDEN int zamoku_line_reader_close(ZAMOKU_LineReader *r);

/* stream_reader: reads src from its position to its end into new memory
 * with one byte to spare after the bytes: 1 with *bytes (the caller's to
 * free) and *len set, or 0 with a message when a read or a seek failed,
 * memory ran out or there were more than limit bytes. */
ZAMOKU_HIDDEN int zamoku_stream_read_whole(SDL_RWops *src, size_t limit, char **bytes, size_t *len);

/* stream_reader: closes src when freesrc is nonzero (and src not null), as
 * a load from a stream does whatever its outcome. */
ZAMOKU_HIDDEN void zamoku_stream_done(SDL_RWops *src, int freesrc);

/* char: the current encoding as one of the three values; an encoding set to
 * any other number reads and writes as EUC-JP. */
ZAMOKU_HIDDEN ZAMOKU_Encoding zamoku_encoding_index(void);

/* char: the next field of line from *pos, ended by delimiter, a newline or
 * the end, as a new Str; *pos moves past it.  *pos must lie within the line.
 * Null (and *pos unchanged) when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_Char *zamoku_tokenize(const char *line, char delimiter, int *pos);

/* char: zamoku_tokenize into out, which has room for cap elements: the
 * field's length, or -1 (and *pos unchanged) when it has more than cap - 1
 * characters. */
ZAMOKU_HIDDEN int zamoku_decode_field(const char *line, char delimiter, int *pos, ZAMOKU_Char *out, size_t cap);

/* char: decodes all of s into out (room for one element per byte plus one),
 * leaving out bytes that form no character; returns the count stored. */
ZAMOKU_HIDDEN int zamoku_decode(const char *s, ZAMOKU_Char *out);

/* char: the bytes ZAMOKU_Str_to_cstr needs for str in the current
 * encoding, its terminator included; 0 when no size would do (a character
 * UTF-8 cannot write). */
ZAMOKU_HIDDEN size_t zamoku_cstr_size(const ZAMOKU_Char *str);

/* char: whether str holds nothing but white space (ASCII space and TAB,
 * and the ideographic space of the current encoding); the empty Str does. */
ZAMOKU_HIDDEN int zamoku_str_is_blank(const ZAMOKU_Char *str);

/* char: a new Str, str in katakana when katakana is nonzero, else in
 * hiragana; null when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_Char *zamoku_convert_hiragana_katakana(const ZAMOKU_Char *str, int katakana);

/* str: removes count characters of str from pos in one move; a range
 * outside the text removes nothing. */
ZAMOKU_HIDDEN void zamoku_xstr_delete_range(ZAMOKU_XStr *str, int pos, int count);

/* str: replaces the count characters at pos by n characters that the caller
 * then writes, moving what follows once; returns where they go, or null
 * (str unchanged) when the range is outside str or str cannot grow. */
ZAMOKU_HIDDEN ZAMOKU_Char *zamoku_xstr_splice(ZAMOKU_XStr *str, int pos, int count, int n);

/* str: drops the last character of xstr, if any. */
ZAMOKU_HIDDEN void ZAMOKU_XStr_chop(ZAMOKU_XStr *xstr);

/* str: deletes the character before *pos, if any, and moves *pos back by
 * what was deleted. */
ZAMOKU_HIDDEN void zamoku_xstr_backspace(ZAMOKU_XStr *xstr, int *pos);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <cerrno>

/* Calls f again for as long as it fails with EINTR: a signal that arrives
 * during a system call is no failure of the call. */
template <typename F>
inline auto zamoku_retry(F f) -> decltype(f())
{
    decltype(f()) r;
    do r = f();
    while (r < 0 && errno == EINTR);
    return r;
}
#endif

#endif /* ZAMOKU_TEXT_H */
