// line_reader.cpp: whole lines of the data files, however long.
#include <climits>
#include <cstdio>
#include <cstring>

#include "text.h"

// fgets reads whole lines quickly; a mark in the buffer's last byte tells a
// line that filled the buffer from one that ended in it, whatever NUL bytes
// the line holds.
long zamoku_read_line(FILE *f, ZAMOKU_LineBuffer *lb)
{
    if (lb->cap == 0) {
        lb->buf = static_cast<char *>(ZAMOKU_malloc(256));
        if (lb->buf == nullptr) return -1;
        lb->cap = 256;
    }
    size_t start = 0;
    for (;;) {
        lb->buf[lb->cap - 1] = 'x';
        if (std::fgets(lb->buf + start, static_cast<int>(lb->cap - start), f) == nullptr) {
            if (start == 0) return -1;  // the end of the file
            break;
        }
        bool filled = lb->buf[lb->cap - 1] == 0 && lb->buf[lb->cap - 2] != '\n';
        if (!filled) break;
        char *grown = lb->cap <= INT_MAX / 2 ? static_cast<char *>(ZAMOKU_realloc(lb->buf, 2 * lb->cap)) : nullptr;
        if (grown == nullptr) {  // a line cut short would read as something else
            for (int c; (c = getc_unlocked(f)) != EOF && c != '\n';) {
            }
            lb->buf[0] = 0;
            return 0;
        }
        start = lb->cap - 1;  // over the terminator
        lb->buf = grown;
        lb->cap *= 2;
    }
    size_t n = std::strlen(lb->buf);  // a NUL byte ends the line's text
    // A line ended by CR LF ends as if by LF alone: the CR is no part of the
    // text on it.  So does a CR at the very end of the file.
    if (n >= 2 && lb->buf[n - 1] == '\n' && lb->buf[n - 2] == '\r') lb->buf[--n - 1] = '\n';
    else if (n >= 1 && lb->buf[n - 1] == '\r' && std::feof(f)) lb->buf[--n] = 0;
    lb->buf[n] = 0;
    return static_cast<long>(n);
}
