// SPDX-License-Identifier: Zlib
// line_reader.cpp: whole lines of the data files, read through the file's
// descriptor so that every read error is seen as one, never taken for the
// end of the file.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "text.h"

int zamoku_open_data_file(const char *path)
{
    // The open does not wait for a FIFO's writer; it is refused just after,
    // like every file that is not a regular one.
    int fd = zamoku_os_open_read(path);
    if (fd < 0) return -1;
    ZAMOKU_FileInfo st;
    bool known = zamoku_os_fstat(fd, &st) != 0;
    if (!known || st.kind != ZAMOKU_FILE_REGULAR) {
        int why = !known ? errno : st.kind == ZAMOKU_FILE_DIRECTORY ? EISDIR : EINVAL;
        zamoku_close_file(fd);
        errno = why;
        return -1;
    }
    return fd;
}

const char *zamoku_open_failure(int err) { return err == EINVAL ? "not a regular file" : std::strerror(err); }

int zamoku_file_size(int fd, unsigned long long *size)
{
    ZAMOKU_FileInfo st;
    if (!zamoku_os_fstat(fd, &st)) return 0;
    *size = st.size;
    return 1;
}

long long zamoku_read_at(int fd, void *buf, size_t n, unsigned long long off)
{
    size_t done = 0;
    while (done < n) {
        long long got = zamoku_os_read_at(fd, static_cast<char *>(buf) + done, n - done, off + done);
        if (got < 0) return -1;
        if (got == 0) break;  // the end of the file
        done += static_cast<size_t>(got);
    }
    return static_cast<long long>(done);
}

int zamoku_close_file(int fd) { return zamoku_os_close(fd); }

void zamoku_line_reader_init(ZAMOKU_LineReader *r, int fd) { *r = {fd, nullptr, 0, 0, 0, 0, 0, 0, 0}; }

// The bytes stand in the buffer as if read to the end of a file.
void zamoku_line_reader_init_memory(ZAMOKU_LineReader *r, char *bytes, size_t len)
{
    *r = {-1, bytes, len, 0, len, 1, 0, 0, 0};
}

namespace {

constexpr size_t line_chunk = 64 * 1024;  // bytes asked of each read

// Makes room to read into: the unread bytes move to the front, and the buffer
// grows when they fill it.  False when memory ran out.
bool reader_room(ZAMOKU_LineReader *r)
{
    if (r->start > 0) {
        std::memmove(r->buf, r->buf + r->start, r->end - r->start);
        r->end -= r->start;
        r->start = 0;
    }
    if (r->cap - r->end > line_chunk / 2) return true;
    size_t cap = r->cap == 0 ? line_chunk : 2 * r->cap;
    auto *grown = static_cast<char *>(ZAMOKU_realloc(r->buf, cap + 1));  // and a terminator
    if (grown == nullptr) return false;
    r->buf = grown;
    r->cap = cap;
    return true;
}

// Reads what follows into the buffer: false at the end of the file or on a
// failure (then marked).
bool reader_fill(ZAMOKU_LineReader *r)
{
    if (r->at_eof || r->failed) return false;
    if (!reader_room(r)) {
        r->failed = 1;
        r->error = ENOMEM;
        return false;
    }
    long long n = zamoku_os_read(r->fd, r->buf + r->end, r->cap - r->end);
    if (n < 0) r->failed = 1, r->error = errno;
    else if (n == 0) r->at_eof = 1;
    else r->end += static_cast<size_t>(n);
    return n > 0;
}

// Ends the line buf[start, stop) in place: a terminator over its newline,
// or over a CR before it, as over a CR that ends the file.  The bytes after
// the newline stay as they were.
char *take_line(ZAMOKU_LineReader *r, size_t stop, size_t next)
{
    char *line = r->buf + r->start;
    size_t n = zamoku_line_end_without_cr(line, 0, stop - r->start);
    line[n] = 0;
    r->start = next;
    r->number++;
    return line;
}

} // namespace

char *zamoku_read_line(ZAMOKU_LineReader *r)
{
    size_t scanned = r->start;  // bytes known to hold no newline end here
    bool skipping = false;      // within a line too long to keep
    for (;;) {
        void *nl = r->end > scanned ? std::memchr(r->buf + scanned, '\n', r->end - scanned) : nullptr;
        if (nl != nullptr) {
            size_t at = static_cast<size_t>(static_cast<char *>(nl) - r->buf);
            // A long line held whole, as all of a reader over memory is,
            // is skipped as one read in pieces is.
            if (!skipping && at - r->start <= static_cast<size_t>(ZAMOKU_MAX_LINE_BYTES))
                return take_line(r, at, at + 1);
            r->start = scanned = at + 1;  // the long line ends here: read on
            skipping = false;
            r->number++;
            continue;
        }
        if (r->end - r->start > static_cast<size_t>(ZAMOKU_MAX_LINE_BYTES)) {
            r->start = r->end;  // drop what is held of a line that long
            skipping = true;
        }
        size_t held = r->end - r->start;
        if (!reader_fill(r)) {
            if (skipping && !r->failed) r->number++;  // a long last line without a newline
            if (r->failed || skipping || held == 0) return nullptr;
            return take_line(r, r->end, r->end);  // the last line has no newline
        }
        scanned = r->start + held;  // the buffer may have moved its bytes
    }
}

int zamoku_line_reader_close(ZAMOKU_LineReader *r)
{
    std::free(r->buf);
    r->buf = nullptr;
    bool closed = r->fd < 0 || zamoku_close_file(r->fd);
    r->fd = -1;
    if (r->failed) errno = r->error;  // the fault that cut the file short, not the close's
    return !r->failed && closed ? 1 : 0;
}

void zamoku_tally_bad(ZAMOKU_LineTally *t, long number)
{
    if (t->bad++ == 0) t->first_bad = number;
}

void zamoku_tally_loose(ZAMOKU_LineTally *t, long number)
{
    if (t->loose++ == 0) t->first_loose = number;
}

void zamoku_tally_up_to(ZAMOKU_LineTally *t, long next)
{
    while (t->seen + 1 < next) zamoku_tally_bad(t, ++t->seen);
    if (t->seen < next) t->seen = next;
}

// A file without one entry in its full form, but with other lines than
// comments, is some other file given by mistake (/etc/passwd reads as a
// dictionary of loose lines, and as rules of one field): taking it would
// hide the mistake, and a user dictionary would then be saved over it.  In
// a file that has entries, loose lines are taken as the format has always
// taken them.
int zamoku_tally_verdict(const ZAMOKU_LineTally *t, const char *path, const char *kind)
{
    if (t->entries == 0 && (t->bad > 0 || t->loose > 0)) {
        long first = t->bad == 0 ? t->first_loose : t->loose == 0 ? t->first_bad : std::min(t->first_bad, t->first_loose);
        zamoku_set_error("cannot load %s: not a %s file: line %ld is not a %s line", path, kind, first, kind);
        return 0;
    }
    if (t->bad == 0) return 1;
    if (t->bad == 1)
        zamoku_set_error("%s: skipped line %ld, which is not a %s line", path, t->first_bad, kind);
    else
        zamoku_set_error("%s: skipped %ld lines that are not %s lines, the first line %ld", path, t->bad, kind,
                         t->first_bad);
    return 1;
}
