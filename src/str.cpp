// SPDX-License-Identifier: Zlib
// str.cpp: Strs, zero-terminated arrays of ZAMOKU_Char allocated at their
// exact size, and the growable strings built on them, which share their
// edits.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text.h"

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

// A 0 would end the text short of its length: it is no character, and
// nothing is inserted.
void ZAMOKU_XStr_insert_Char(ZAMOKU_XStr *str, int pos, ZAMOKU_Char c)
{
    if (c == 0) return;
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

void zamoku_xstr_delete_range(ZAMOKU_XStr *str, int pos, int count)
{
    if (pos < 0 || count <= 0 || pos > str->len || count > str->len - pos) return;
    Str_move(str->buf + pos, str->buf + pos + count, str->len - pos - count + 1);
    str->len -= count;
}

ZAMOKU_Char *zamoku_xstr_splice(ZAMOKU_XStr *str, int pos, int count, int n)
{
    if (pos < 0 || count < 0 || n < 0 || pos > str->len || count > str->len - pos) return nullptr;
    long long len = static_cast<long long>(str->len) - count + n;
    XStr_realloc(str, static_cast<size_t>(len));
    if (len + 1 >= str->max) return nullptr;        // growth failed
    Str_move(str->buf + pos + n, str->buf + pos + count, str->len - pos - count + 1);
    str->len = static_cast<int>(len);
    return str->buf + pos;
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

void ZAMOKU_XStr_chop(ZAMOKU_XStr *xstr) { ZAMOKU_XStr_delete_Char(xstr, xstr->len - 1); }

void zamoku_xstr_backspace(ZAMOKU_XStr *xstr, int *pos)
{
    if (*pos <= 0) return;
    int before = xstr->len;
    ZAMOKU_XStr_delete_Char(xstr, *pos - 1);
    if (xstr->len != before) --*pos;
}
