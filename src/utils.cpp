// utils.cpp: allocation through one pair of wrappers that know how to fail,
// and the process-wide error handler they report to.
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "zamoku_internal.h"

namespace {

constexpr const char *error_messages[] = {
    "No Error",                             // ZAMOKU_NOERROR
    "Fatal Error: Memory allocation error", // ZAMOKU_MEMERROR
};

void ZAMOKU_default_error_handler(ZAMOKU_Error err)
{
    unsigned code = static_cast<unsigned>(err);
    const char *msg = code < sizeof error_messages / sizeof *error_messages
                          ? error_messages[code] : "Fatal Error: Unknown error";
    std::fprintf(stderr, "%s\n", msg);
    if (err != ZAMOKU_NOERROR)
        std::exit(static_cast<int>(err));
}

ZAMOKU_ErrorHandler error_handler = ZAMOKU_default_error_handler;  // never null

// True when the test hook asks this allocation to fail.
bool injected_failure()
{
    if (zamoku_fail_alloc_countdown <= 0)
        return false;
    return --zamoku_fail_alloc_countdown == 0;
}

} // namespace

long zamoku_fail_alloc_countdown = 0;

void zamoku_report_memerror(void)
{
    error_handler(ZAMOKU_MEMERROR);
}

void *ZAMOKU_malloc(size_t size)
{
    void *p = injected_failure() ? nullptr : std::malloc(size);
    if (p == nullptr)
        zamoku_report_memerror();  // returns only from an application handler
    return p;
}

void *ZAMOKU_realloc(void *ptr, size_t size)
{
    // realloc(ptr, 0) may free ptr and return null; never ask for 0 bytes.
    void *p = injected_failure() ? nullptr : std::realloc(ptr, size != 0 ? size : 1);
    if (p == nullptr)
        zamoku_report_memerror();  // ptr stays valid: realloc did not free it
    return p;
}

void ZAMOKU_set_error_func(ZAMOKU_ErrorHandler handler)
{
    error_handler = handler != nullptr ? handler : ZAMOKU_default_error_handler;
}

// ---------------------------------------------------------------------------
// Strs: zero-terminated arrays of ZAMOKU_Char, allocated at their exact size.

namespace {

ZAMOKU_Char *Str_alloc(size_t elements)
{
    if (elements > SIZE_MAX / sizeof(ZAMOKU_Char)) {
        zamoku_report_memerror();
        return nullptr;
    }
    return static_cast<ZAMOKU_Char *>(ZAMOKU_malloc(elements * sizeof(ZAMOKU_Char)));
}

void Str_move(ZAMOKU_Char *dst, const ZAMOKU_Char *src, int count)
{
    std::memmove(dst, src, static_cast<size_t>(count) * sizeof(ZAMOKU_Char));
}

} // namespace

int ZAMOKU_Str_len(const ZAMOKU_Char *str)
{
    const ZAMOKU_Char *p = str;
    while (*p != 0) p++;
    return static_cast<int>(p - str);
}

int ZAMOKU_str_equal(const ZAMOKU_Char *str1, const ZAMOKU_Char *str2)
{
    if (str1 == nullptr || str2 == nullptr) return 0;
    for (; *str1 == *str2; str1++, str2++)
        if (*str1 == 0) return 1;
    return 0;
}

ZAMOKU_Char *ZAMOKU_Str_new(const ZAMOKU_Char *str)
{
    int n = ZAMOKU_Str_len(str) + 1;
    ZAMOKU_Char *copy = Str_alloc(n);
    if (copy != nullptr) Str_move(copy, str, n);
    return copy;
}

ZAMOKU_Char *ZAMOKU_Str_new2(const char *str)
{
    ZAMOKU_Char *scratch = Str_alloc(std::strlen(str) + 1);  // a character takes a byte or more
    if (scratch == nullptr) return nullptr;
    zamoku_decode(str, scratch);
    // An exact copy rather than shrinking the scratch in place: a large block
    // shrunk by realloc goes back to the system and comes back page by page
    // on the next call.  A character that reads as 0 ends the Str there.
    ZAMOKU_Char *exact = ZAMOKU_Str_new(scratch);
    std::free(scratch);
    return exact;
}

namespace {

// The edits on a Str of known length; the Str functions measure it first,
// the growable strings know it already, so their edits cost no scan.
ZAMOKU_Char *insert_Char(ZAMOKU_Char *str, int len, int pos, ZAMOKU_Char c, int max_buf)
{
    if (len >= max_buf - 1 || pos < 0 || pos > len) return nullptr;
    Str_move(str + pos + 1, str + pos, len - pos + 1);
    str[pos] = c;
    return str;
}

ZAMOKU_Char *insert_Str(ZAMOKU_Char *str, int len, int pos, const ZAMOKU_Char *istr, int ilen, int max_buf)
{
    // One element stricter than insert_Char: the result must not fill the array.
    if (static_cast<long long>(len) + ilen + 1 >= max_buf || pos < 0 || pos > len) return nullptr;
    Str_move(str + pos + ilen, str + pos, len - pos + 1);
    Str_move(str + pos, istr, ilen);
    return str;
}

ZAMOKU_Char *delete_Char(ZAMOKU_Char *str, int len, int pos)
{
    if (pos < 0 || pos >= len) return nullptr;
    Str_move(str + pos, str + pos + 1, len - pos);
    return str;
}

} // namespace

ZAMOKU_Char *ZAMOKU_Str_insert_Char(ZAMOKU_Char *str, int pos, ZAMOKU_Char c, int max_buf)
{
    return insert_Char(str, ZAMOKU_Str_len(str), pos, c, max_buf);
}

ZAMOKU_Char *ZAMOKU_Str_insert_Str(ZAMOKU_Char *str, int pos, const ZAMOKU_Char *istr, int max_buf)
{
    return insert_Str(str, ZAMOKU_Str_len(str), pos, istr, ZAMOKU_Str_len(istr), max_buf);
}

ZAMOKU_Char *ZAMOKU_Str_delete_Char(ZAMOKU_Char *str, int pos)
{
    return delete_Char(str, ZAMOKU_Str_len(str), pos);
}

void ZAMOKU_Str_clear(ZAMOKU_Char *str) { str[0] = 0; }

void ZAMOKU_Str_chop(ZAMOKU_Char *str)
{
    int len = ZAMOKU_Str_len(str);
    if (len != 0) str[len - 1] = 0;
}

// An offset outside the line gives the empty field and stays where it is.
ZAMOKU_Char *ZAMOKU_cstr_tokenize(const char *line, char delimiter, int *pos)
{
    if (*pos < 0 || static_cast<size_t>(*pos) > std::strlen(line)) {
        ZAMOKU_Char *empty = Str_alloc(1);
        if (empty != nullptr) empty[0] = 0;
        return empty;
    }
    return zamoku_tokenize(line, delimiter, pos);
}

// ---------------------------------------------------------------------------
// Growable strings.

namespace {

// Grows buf so that a text of size characters fits with a spare element
// beyond its terminator.  On exhaustion buf and max stay as they were, so the
// edit that asked for room is then refused by its own bounds check.
void XStr_realloc(ZAMOKU_XStr *str, size_t size)
{
    if (size + 1 < static_cast<size_t>(str->max)) return;
    if (size > INT_MAX / 2 - 1) {                   // max must stay an int
        zamoku_report_memerror();
        return;
    }
    int max = 2 * (static_cast<int>(size) + 1);
    void *buf = ZAMOKU_realloc(str->buf, static_cast<size_t>(max) * sizeof(ZAMOKU_Char));
    if (buf == nullptr) return;
    str->buf = static_cast<ZAMOKU_Char *>(buf);
    str->max = max;
}

ZAMOKU_XStr *XStr_make(const ZAMOKU_Char *text, int len, int max)
{
    auto *x = static_cast<ZAMOKU_XStr *>(ZAMOKU_malloc(sizeof(ZAMOKU_XStr)));
    if (x == nullptr) return nullptr;
    x->buf = Str_alloc(static_cast<size_t>(max));
    if (x->buf == nullptr) {
        std::free(x);
        return nullptr;
    }
    Str_move(x->buf, text, len);
    x->buf[len] = 0;
    x->len = len;
    x->max = max;
    return x;
}

ZAMOKU_XStr *XStr_from_bytes(const char *str, int maxlen)
{
    ZAMOKU_Char *text = ZAMOKU_Str_new2(str);
    if (text == nullptr) return nullptr;
    ZAMOKU_XStr *x = ZAMOKU_XStr_new2(text, maxlen);
    std::free(text);
    return x;
}

// Inserting a string's own text into it: growth may move buf, so such text
// is copied out first into copy, which the caller frees.  False when the copy
// could not be made; the edit is then skipped.
bool detach_if_inside(const ZAMOKU_XStr *x, const ZAMOKU_Char *&s, ZAMOKU_Char *&copy)
{
    copy = nullptr;
    auto at = reinterpret_cast<uintptr_t>(s), lo = reinterpret_cast<uintptr_t>(x->buf);
    if (at < lo || at >= lo + static_cast<uintptr_t>(x->max) * sizeof(ZAMOKU_Char)) return true;
    copy = ZAMOKU_Str_new(s);
    s = copy;
    return copy != nullptr;
}

} // namespace

ZAMOKU_XStr *ZAMOKU_XStr_new1(const ZAMOKU_Char *str)
{
    int len = ZAMOKU_Str_len(str);
    return XStr_make(str, len, len + 1);
}

ZAMOKU_XStr *ZAMOKU_XStr_new2(const ZAMOKU_Char *str, int maxlen)
{
    int len = ZAMOKU_Str_len(str);
    return XStr_make(str, len, maxlen > len + 1 ? maxlen : len + 1);
}

ZAMOKU_XStr *ZAMOKU_XStr_new3(const char *str) { return XStr_from_bytes(str, 0); }

ZAMOKU_XStr *ZAMOKU_XStr_new4(const char *str, int maxlen) { return XStr_from_bytes(str, maxlen); }

ZAMOKU_XStr *ZAMOKU_XStr_new5(const ZAMOKU_XStr *str) { return XStr_make(str->buf, str->len, str->max); }

void ZAMOKU_XStr_delete(ZAMOKU_XStr *str)
{
    if (str == nullptr) return;
    std::free(str->buf);
    std::free(str);
}

const ZAMOKU_Char *ZAMOKU_XStr_get_Str(const ZAMOKU_XStr *str) { return str != nullptr ? str->buf : nullptr; }

int ZAMOKU_XStr_len(const ZAMOKU_XStr *str) { return str != nullptr ? str->len : 0; }

void ZAMOKU_XStr_insert_Char(ZAMOKU_XStr *str, int pos, ZAMOKU_Char c)
{
    XStr_realloc(str, static_cast<size_t>(str->len) + 1);
    if (insert_Char(str->buf, str->len, pos, c, str->max) != nullptr) str->len++;
}

void ZAMOKU_XStr_insert_Str(ZAMOKU_XStr *str, int pos, const ZAMOKU_Char *istr)
{
    ZAMOKU_Char *copy;
    if (!detach_if_inside(str, istr, copy)) return;
    int ilen = ZAMOKU_Str_len(istr);
    XStr_realloc(str, static_cast<size_t>(str->len) + ilen);
    if (insert_Str(str->buf, str->len, pos, istr, ilen, str->max) != nullptr) str->len += ilen;
    std::free(copy);
}

void ZAMOKU_XStr_delete_Char(ZAMOKU_XStr *str, int pos)
{
    if (delete_Char(str->buf, str->len, pos) != nullptr) str->len--;
}

void ZAMOKU_XStr_clear(ZAMOKU_XStr *str)
{
    str->buf[0] = 0;
    str->len = 0;
}

void ZAMOKU_XStr_concat_Str(ZAMOKU_XStr *str1, const ZAMOKU_Char *str2)
{
    ZAMOKU_XStr_insert_Str(str1, str1->len, str2);
}

void ZAMOKU_XStr_copy_Str(ZAMOKU_XStr *str1, const ZAMOKU_Char *str2)
{
    ZAMOKU_Char *copy;                                 // clearing would erase it
    if (!detach_if_inside(str1, str2, copy)) return;
    ZAMOKU_XStr_clear(str1);
    ZAMOKU_XStr_insert_Str(str1, 0, str2);
    std::free(copy);
}

void ZAMOKU_XStr_slice_Str(ZAMOKU_XStr *dest, const ZAMOKU_Char *src, int start, int end)
{
    if (start < 0 || start > end || end >= ZAMOKU_Str_len(src)) return;
    ZAMOKU_Char *copy;
    if (!detach_if_inside(dest, src, copy)) return;
    int count = end - start + 1;
    XStr_realloc(dest, static_cast<size_t>(count));
    if (count < dest->max) {                        // growth may have failed
        Str_move(dest->buf, src + start, count);
        dest->buf[count] = 0;
        dest->len = count;
    }
    std::free(copy);
}

// ---------------------------------------------------------------------------
// Whole lines of the data files.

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

// ---------------------------------------------------------------------------
// Node pools: the list and map nodes of a large dictionary are hundreds of
// thousands of small blocks of three sizes; taking them from chunks saves
// the allocator's header on each and keeps neighbours together.  A pool
// gives its chunks back once its last node is freed.

namespace {

constexpr size_t pool_chunk_bytes = 64 * 1024;

struct Chunk {
    Chunk *next;
    alignas(std::max_align_t) unsigned char nodes[1];
};

} // namespace

void *zamoku_node_alloc(ZAMOKU_NodePool *pool)
{
    if (pool->free_list != nullptr) {
        void *node = pool->free_list;
        pool->free_list = *static_cast<void **>(node);
        pool->live++;
        return node;
    }
    if (pool->cursor == nullptr || pool->cursor + pool->size > pool->limit) {
        auto *chunk = static_cast<Chunk *>(ZAMOKU_malloc(pool_chunk_bytes));
        if (chunk == nullptr) return nullptr;
        chunk->next = static_cast<Chunk *>(pool->chunks);
        pool->chunks = chunk;
        pool->cursor = chunk->nodes;
        pool->limit = reinterpret_cast<unsigned char *>(chunk) + pool_chunk_bytes;
    }
    void *node = pool->cursor;
    pool->cursor += pool->size;
    pool->live++;
    return node;
}

void zamoku_node_free(ZAMOKU_NodePool *pool, void *node)
{
    if (node == nullptr) return;
    *static_cast<void **>(node) = pool->free_list;  // a node is at least a pointer wide
    pool->free_list = node;
    if (--pool->live > 0) return;
    for (Chunk *c = static_cast<Chunk *>(pool->chunks), *next; c != nullptr; c = next) {
        next = c->next;
        std::free(c);
    }
    pool->chunks = nullptr;
    pool->free_list = nullptr;
    pool->cursor = pool->limit = nullptr;
}
