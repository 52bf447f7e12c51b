// SPDX-License-Identifier: Zlib
// context_edit.cpp: cursor movement, deletion, the mark, and cut, copy and
// yank through the cut buffer, in kakutei and the latin modes.  In kakutei
// mode pending romaji is dealt with first.
#include "context.h"

namespace zamoku {

namespace {

int min2(int a, int b) { return a < b ? a : b; }
int max2(int a, int b) { return a > b ? a : b; }

// The region's ends, kept within the line whatever the mark says.
int clamp_to_line(const ZAMOKU_Context *c, int pos) { return pos < 0 ? 0 : pos > c->str->len ? c->str->len : pos; }
int Context_begin_region(const ZAMOKU_Context *c) { return clamp_to_line(c, min2(c->marked_point, c->cursor_pos)); }
int Context_end_region(const ZAMOKU_Context *c) { return clamp_to_line(c, max2(c->marked_point, c->cursor_pos)); }

// Drops pending romaji; true when there was some.
bool drop_prefix(ZAMOKU_Context *c)
{
    if (c->prefix->len == 0) return false;
    ZAMOKU_XStr_clear(c->prefix);
    return true;
}

void Context_copy_to_buffer(ZAMOKU_Context *c)
{
    int b = Context_begin_region(c), e = Context_end_region(c);
    if (b == e) ZAMOKU_XStr_clear(c->cut_buffer);
    else ZAMOKU_XStr_slice_Str(c->cut_buffer, c->str->buf, b, e - 1);
}

// Drops the character before the cursor, and says so.
void line_backspace(ZAMOKU_Context *c)
{
    int before = c->str->len;
    zamoku_xstr_backspace(c->str, &c->cursor_pos);
    zamoku_line_changed(c, c->cursor_pos, before - c->str->len, 0);
}

} // namespace

void forward_on_latin_mode(ZAMOKU_Context *c, int)
{
    if (c->cursor_pos < c->str->len) c->cursor_pos++;
}

void forward_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    drop_prefix(c);
    forward_on_latin_mode(c, key);
}

void backward_on_latin_mode(ZAMOKU_Context *c, int)
{
    if (c->cursor_pos > 0) c->cursor_pos--;
}

void backward_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    if (!drop_prefix(c)) backward_on_latin_mode(c, key);
}

void backspace_on_latin_mode(ZAMOKU_Context *c, int)
{
    Context_unset_mark(c);
    line_backspace(c);
}

void backspace_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    if (drop_prefix(c)) Context_unset_mark(c);
    else backspace_on_latin_mode(c, key);
}

void delete_on_latin_mode(ZAMOKU_Context *c, int)
{
    if (c->cursor_pos >= c->str->len) return;  // the mark stays too
    Context_unset_mark(c);
    c->cursor_pos++;
    line_backspace(c);
}

void delete_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    drop_prefix(c);
    delete_on_latin_mode(c, key);
}

void mark_on_latin_mode(ZAMOKU_Context *c, int) { c->marked_point = c->cursor_pos; }

void mark_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    if (c->prefix->len == 0) mark_on_latin_mode(c, key);
}

void copy_on_latin_mode(ZAMOKU_Context *c, int)
{
    if (c->marked_point != -1) Context_copy_to_buffer(c);
}

void cut_on_latin_mode(ZAMOKU_Context *c, int)
{
    int b = Context_begin_region(c), e = Context_end_region(c);
    if (c->marked_point == -1) return;
    Context_copy_to_buffer(c);
    Context_unset_mark(c);
    int before = c->str->len;
    zamoku_xstr_delete_range(c->str, b, e - b);  // in one move: a long region costs no more than its length
    zamoku_line_changed(c, b, before - c->str->len, 0);
    c->cursor_pos = b;
}

void yank_on_latin_mode(ZAMOKU_Context *c, int)
{
    Context_unset_mark(c);
    Context_insert_XStr(c, c->cut_buffer);
}

void yank_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    if (c->prefix->len == 0) yank_on_latin_mode(c, key);
}

void beginning_of_line_on_latin_mode(ZAMOKU_Context *c, int) { c->cursor_pos = 0; }

void beginning_of_line_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    drop_prefix(c);
    beginning_of_line_on_latin_mode(c, key);
}

void end_of_line_on_latin_mode(ZAMOKU_Context *c, int) { c->cursor_pos = c->str->len; }

void end_of_line_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    drop_prefix(c);
    end_of_line_on_latin_mode(c, key);
}

} // namespace zamoku
