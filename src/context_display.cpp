// SPDX-License-Identifier: Zlib
// context_display.cpp: the text an application shows for a context: the
// conversion text at the cursor, the line with it inlined, the minibuffer's
// candidate list or registration line, and both as byte strings.
#include <algorithm>
#include <cstdlib>

#include "context.h"
#include "encoding.h"

namespace {

constexpr char selection_keys[] = ZAMOKU_SELECTION_KEYS;

// A page's label for its candidate i: the selection key in upper case.
ZAMOKU_Char label(int i) { return static_cast<ZAMOKU_Char>(selection_keys[i] - 'a' + 'A'); }

// The markers of a reading being typed and of candidates on show.
ZAMOKU_Char henkan_marker() { return zamoku::current_encoding().reading_marker; }
ZAMOKU_Char henkan_active_marker() { return zamoku::current_encoding().candidate_marker; }

void XStr_concat_Char(ZAMOKU_XStr *xstr, ZAMOKU_Char c) { ZAMOKU_XStr_insert_Char(xstr, xstr->len, c); }

// Appends text, in katakana when asked; the stored text stays hiragana.
void concat_kana(ZAMOKU_XStr *xstr, const ZAMOKU_Char *text, int katakana)
{
    if (!katakana) {
        ZAMOKU_XStr_concat_Str(xstr, text);
        return;
    }
    ZAMOKU_Char *kata = ZAMOKU_Str_hiragana_to_katakana(text);
    if (kata == nullptr) return;
    ZAMOKU_XStr_concat_Str(xstr, kata);
    std::free(kata);
}

void format_henkan_XStr_on_j_henkan_on_mode(ZAMOKU_Context *c, ZAMOKU_XStr *xstr)
{
    XStr_concat_Char(xstr, henkan_marker());
    concat_kana(xstr, c->henkan_key->buf, c->katakana_on);
    ZAMOKU_XStr_concat_Str(xstr, c->prefix->buf);
}

void format_henkan_XStr_on_j_henkan_okuri_mode(ZAMOKU_Context *c, ZAMOKU_XStr *xstr)
{
    XStr_concat_Char(xstr, henkan_marker());
    concat_kana(xstr, c->henkan_key->buf, c->katakana_on);
    XStr_concat_Char(xstr, '*');
    concat_kana(xstr, c->henkan_okurigana->buf, c->katakana_on);
    ZAMOKU_XStr_concat_Str(xstr, c->prefix->buf);
}

void format_active(ZAMOKU_Context *c, ZAMOKU_XStr *xstr)
{
    XStr_concat_Char(xstr, henkan_active_marker());
    if (zamoku::Context_is_in_minibuffer_wordselect_mode(c)) return;  // the minibuffer lists them
    if (c->dict_item != nullptr)
        if (ZAMOKU_Char *candidate = ZAMOKU_DictItem_get_current(c->dict_item)) ZAMOKU_XStr_concat_Str(xstr, candidate);
    ZAMOKU_XStr_concat_Str(xstr, c->henkan_okurigana->buf);
}

} // namespace

namespace {

// Appends the conversion text of the context's own mode to xstr.
void append_conversion(ZAMOKU_Context *context, ZAMOKU_XStr *xstr)
{
    switch (context->mode) {
    case ZAMOKU_J_KAKUTEI_MODE: ZAMOKU_XStr_concat_Str(xstr, context->prefix->buf); break;
    case ZAMOKU_J_HENKAN_ON_MODE: format_henkan_XStr_on_j_henkan_on_mode(context, xstr); break;
    case ZAMOKU_J_HENKAN_OKURI_MODE: format_henkan_XStr_on_j_henkan_okuri_mode(context, xstr); break;
    case ZAMOKU_J_HENKAN_ACTIVE_MODE: format_active(context, xstr); break;
    case ZAMOKU_ABBREV_MODE:
        XStr_concat_Char(xstr, henkan_marker());
        ZAMOKU_XStr_concat_Str(xstr, context->henkan_key->buf);
        break;
    default: break;  // the latin modes show the line alone
    }
}

} // namespace

void ZAMOKU_Context_get_henkan_XStr(ZAMOKU_Context *context, ZAMOKU_XStr *xstr)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    ZAMOKU_XStr_clear(xstr);
    append_conversion(context, xstr);
}

namespace {

// Writes the display string's characters [a, len - b) for a context with
// line L, cursor c and conversion text K: L's [a, c), K, L's [c, n - b).
// The conversion text stands at the string's end, from `conversion` on;
// the rest of the string is kept as it stands, and the end is cut off.
void write_display(ZAMOKU_Context *shown, int conversion, int a, int b)
{
    ZAMOKU_DisplayCache &d = shown->display_cache;
    ZAMOKU_XStr *out = shown->display_str;
    const ZAMOKU_Char *line = shown->str->buf;
    int n = shown->str->len, c = shown->cursor_pos, k = out->len - conversion;
    d.line = nullptr;  // until the string is whole again
    ZAMOKU_Char *at = zamoku_xstr_splice(out, a, conversion - a - b, n + k - a - b);
    if (at == nullptr) {  // memory ran out: the old string stays, to be built afresh next time
        out->len = conversion;
        out->buf[conversion] = 0;
        return;
    }
    const ZAMOKU_Char *text = out->buf + n + k;  // moved along with the end
    int split = std::clamp(c, a, n - b);        // c itself whenever there is a conversion text
    at = std::copy(line + a, line + split, at);
    at = std::copy(text, text + k, at);
    std::copy(line + split, line + n - b, at);
    out->len = n + k;
    out->buf[n + k] = 0;
    d = {shown->str, n, n, n, n, c, k};
}

// The characters of the display string to keep at its start and its end:
// those that were the same then and are the same now.  So typing costs
// what it changes, not the line's length.  False when it must be built
// afresh: never built, or a line changed without telling.
bool kept_ends(const ZAMOKU_Context *shown, int built, int conversion_len, int *a, int *b)
{
    const ZAMOKU_DisplayCache &d = shown->display_cache;
    int n = shown->str->len, c = shown->cursor_pos;
    if (d.line != shown->str || d.line_len != n || built != d.built_len + d.conversion_len) return false;
    *a = d.same_head;
    *b = d.same_tail;
    if (d.conversion_len != 0 || conversion_len != 0) {  // with no conversion the display is the line
        *a = std::min({*a, d.cursor, c});
        *b = std::min({*b, d.built_len - d.cursor, n - c});
    }
    int shorter = std::min(d.built_len, n);  // the two ends must not overlap in either line
    *a = std::min(*a, shorter);
    *b = std::min(*b, shorter - *a);
    return true;
}

} // namespace

// The line before the cursor, the conversion text, the line from the
// cursor on; rewritten only where it changed.  The conversion text is
// built first at the end of the string, where nothing needs allocating.
const ZAMOKU_Char *ZAMOKU_Context_get_display_Str(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    ZAMOKU_Context *shown = zamoku_shown_context(context);
    ZAMOKU_XStr *out = shown->display_str;
    if (shown->cursor_pos < 0 || shown->cursor_pos > shown->str->len) {  // no place to show the conversion
        shown->display_cache.line = nullptr;
        ZAMOKU_XStr_copy_Str(out, shown->str->buf);
        return out->buf;
    }
    int built = out->len, a = 0, b = 0;
    append_conversion(shown, out);
    if (!kept_ends(shown, built, out->len - built, &a, &b)) a = b = 0;  // all of it anew
    write_display(shown, built, a, b);
    return out->buf;
}

void zamoku_line_changed(ZAMOKU_Context *context, int pos, int removed, int inserted)
{
    ZAMOKU_DisplayCache &d = context->display_cache;
    if (d.line == nullptr) return;
    d.same_head = std::min(d.same_head, pos);
    d.same_tail = std::min(d.same_tail, d.line_len - pos - removed);
    d.line_len += inserted - removed;
    if (pos < 0 || removed < 0 || inserted < 0 || d.same_tail < 0) d.line = nullptr;  // beyond the line: afresh
}

void zamoku_line_replaced(ZAMOKU_Context *context) { context->display_cache.line = nullptr; }

const ZAMOKU_Char *ZAMOKU_Context_get_minibuffer_Str(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    if (context->use_minibuffer == 0) return nullptr;
    if (context->child_context != nullptr) return ZAMOKU_Context_get_display_Str(context->child_context);
    if (!zamoku::Context_is_in_minibuffer_wordselect_mode(context)) return nullptr;
    ZAMOKU_DictionaryItem item = *context->dict_item;  // walk a copy: the context's cursor stays
    ZAMOKU_XStr *mb = context->minibuffer_str;
    ZAMOKU_XStr_clear(mb);
    for (int i = 0; i < ZAMOKU_PAGE_SIZE; i++) {
        XStr_concat_Char(mb, label(i));
        XStr_concat_Char(mb, ':');
        if (ZAMOKU_Char *candidate = ZAMOKU_DictItem_get_current(&item)) ZAMOKU_XStr_concat_Str(mb, candidate);
        XStr_concat_Char(mb, ' ');
        if (ZAMOKU_DictItem_is_end(&item)) break;
        ZAMOKU_DictItem_next(&item);
    }
    return mb->buf;
}

namespace {

// A text written into the caller's buffer, or null with a message when it
// did not fit.
char *fitted(char *written, const char *what, size_t size)
{
    if (written == nullptr) zamoku_set_error("the %s does not fit in %zu bytes", what, size);
    return written;
}

} // namespace

char *ZAMOKU_Context_get_display_str(ZAMOKU_Context *context, char *cstr, size_t size)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    return fitted(ZAMOKU_Str_to_cstr(ZAMOKU_Context_get_display_Str(context), cstr, size), "display string", size);
}

char *ZAMOKU_Context_get_str(ZAMOKU_Context *context, char *cstr, size_t size)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    return fitted(ZAMOKU_Str_to_cstr(context->str->buf, cstr, size), "line", size);
}

size_t ZAMOKU_Context_get_display_str_size(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    return zamoku_cstr_size(ZAMOKU_Context_get_display_Str(context));
}

size_t ZAMOKU_Context_get_str_size(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    return zamoku_cstr_size(context->str->buf);
}

// Without a minibuffer the innermost registration context is shown; with
// one, the context itself, and the registration goes to the minibuffer.
ZAMOKU_Context *zamoku_shown_context(ZAMOKU_Context *c)
{
    while (c->child_context != nullptr && c->use_minibuffer == 0) c = c->child_context;
    return c;
}

// The display string is the line with the conversion text inserted at the
// cursor, so the cursor stands as far from its end as the committed text
// after the cursor is long.
int zamoku_display_cursor(const ZAMOKU_Context *shown, const ZAMOKU_Char *display)
{
    int len = display == shown->display_str->buf ? shown->display_str->len : ZAMOKU_Str_len(display);
    return len - (shown->str->len - shown->cursor_pos);
}

int ZAMOKU_Context_get_display_cursor(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    return zamoku_display_cursor(zamoku_shown_context(context), ZAMOKU_Context_get_display_Str(context));
}

int ZAMOKU_Context_get_minibuffer_cursor(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return -1;
    if (context->use_minibuffer == 0 || context->child_context == nullptr) return -1;
    return ZAMOKU_Context_get_display_cursor(context->child_context);
}
