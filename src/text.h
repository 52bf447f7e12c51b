/* text.h: the lowest layer, allocation and text.  The growable string's
 * body, the node pools and line reader every data structure and loader
 * draws on, and the encoding helpers the modules share.  Nothing here is
 * exported from the shared library. */
#ifndef ZAMOKU_TEXT_H
#define ZAMOKU_TEXT_H

#include <stdio.h>

#include "zamoku.h"

#define ZAMOKU_HIDDEN __attribute__((visibility("hidden")))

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

/* A buffer for whole lines of a data file, however long; buf is released
 * with free(). */
typedef struct {
    char *buf;
    size_t cap;
} ZAMOKU_LineBuffer;

#ifdef __cplusplus
extern "C" {
#endif

/* alloc: reports exhausted memory to the current handler without allocating;
 * used where a size cannot even be computed without overflow. */
ZAMOKU_HIDDEN void zamoku_report_memerror(void);

/* alloc: allocation fault injection for tests.  When positive, the counter is
 * decremented by every allocation, and the allocation that brings it to 0
 * fails as if memory were exhausted. */
ZAMOKU_HIDDEN extern long zamoku_fail_alloc_countdown;

/* node_pool: a node from the pool, or null when memory ran out; and its
 * release. */
ZAMOKU_HIDDEN void *zamoku_node_alloc(ZAMOKU_NodePool *pool);
ZAMOKU_HIDDEN void zamoku_node_free(ZAMOKU_NodePool *pool, void *node);

/* line_reader: reads the next whole line of f into lb, newline included when
 * there is one, as a zero-terminated string (a NUL byte inside ends its
 * text); a CR before the newline is dropped.  Returns the text's length, or
 * -1 at the end of the file.  A line too long for the memory left reads as
 * empty. */
ZAMOKU_HIDDEN long zamoku_read_line(FILE *f, ZAMOKU_LineBuffer *lb);

/* char: the current encoding as one of the three values; an encoding set to
 * any other number reads and writes as EUC-JP. */
ZAMOKU_HIDDEN ZAMOKU_Encoding zamoku_encoding_index(void);

/* char: the next field of line from *pos, ended by delimiter, a newline or
 * the end, as a new Str; *pos moves past it.  *pos must lie within the line.
 * Null (and *pos unchanged) when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_Char *zamoku_tokenize(const char *line, char delimiter, int *pos);

/* char: decodes all of s into out (room for one element per byte plus one),
 * leaving out bytes that form no character; returns the count stored. */
ZAMOKU_HIDDEN int zamoku_decode(const char *s, ZAMOKU_Char *out);

/* char: a new Str, str in katakana when katakana is nonzero, else in
 * hiragana; null when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_Char *convert_hiragana_katakana(const ZAMOKU_Char *str, int katakana);

/* str: drops the last character of xstr, if any. */
ZAMOKU_HIDDEN void ZAMOKU_XStr_chop(ZAMOKU_XStr *xstr);

/* str: deletes the character before *pos, if any, and moves *pos back by
 * what was deleted. */
ZAMOKU_HIDDEN void XStr_backspace(ZAMOKU_XStr *xstr, int *pos);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_TEXT_H */
