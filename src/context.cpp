// SPDX-License-Identifier: Zlib
// context.cpp: the input context's lifecycle, the operations its handlers
// share, the command table, and key dispatch.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "context.h"

namespace {

// The handler each command runs in each mode, one row a command in the
// order of the names the binding table knows (both come from one file).
constexpr ZAMOKU_Command command_tbl[][ZAMOKU_MODE_COUNT] = {
#include "command_str"
};
static_assert(sizeof command_tbl / sizeof *command_tbl == ZAMOKU_COMMAND_COUNT);

// The first capacities of a context's strings, in characters: room for a
// long line, a reading and its okurigana without growing.  They grow beyond.
constexpr int line_capacity = ZAMOKU_LINE_CAPACITY;
constexpr int romaji_capacity = ZAMOKU_ROMAJI_CAPACITY;
constexpr int reading_capacity = ZAMOKU_READING_CAPACITY;

ZAMOKU_XStr *empty_XStr(int capacity) { return ZAMOKU_XStr_new4("", capacity); }

void free_strings(ZAMOKU_Context *c)
{
    for (ZAMOKU_XStr *x : {c->str, c->prefix, c->reading, c->okurigana, c->display_str,
                           c->minibuffer_str, c->cut_buffer, c->reading_str})
        ZAMOKU_XStr_delete(x);
}

// The key character a handler receives: the low byte of the key, as a
// signed character.
int key_char(unsigned value) { return static_cast<signed char>(value & 0xFF); }

} // namespace

// --- lifecycle ------------------------------------------------------------------

ZAMOKU_Context *ZAMOKU_Context_new(ZAMOKU_Dictionary *dict, ZAMOKU_RomKanaRuleTable *table, ZAMOKU_Keybind *keybind,
                                   int use_minibuffer)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return nullptr;
    auto *c = static_cast<ZAMOKU_Context *>(ZAMOKU_malloc(sizeof(ZAMOKU_Context)));
    if (c == nullptr) return nullptr;
    std::memset(c, 0, sizeof *c);
    c->dict = dict;
    c->rule_table = table;
    c->keybind = keybind;
    c->use_minibuffer = use_minibuffer;
    c->mode = ZAMOKU_J_KAKUTEI_MODE;
    c->marked_point = -1;
    c->str = empty_XStr(line_capacity);
    c->prefix = empty_XStr(romaji_capacity);
    c->reading = empty_XStr(reading_capacity);
    c->okurigana = empty_XStr(romaji_capacity);
    c->display_str = empty_XStr(line_capacity);
    c->minibuffer_str = empty_XStr(line_capacity);
    c->cut_buffer = empty_XStr(line_capacity);
    c->reading_str = empty_XStr(reading_capacity);
    if (!c->str || !c->prefix || !c->reading || !c->okurigana || !c->display_str || !c->minibuffer_str ||
        !c->cut_buffer || !c->reading_str) {
        free_strings(c);  // an application handler returned from exhaustion
        std::free(c);
        return nullptr;
    }
    return c;
}

// Frees what the context alone owns and never reads its dictionary, which
// is why it is not guarded: it works when the dictionary has gone first.
void ZAMOKU_Context_delete(ZAMOKU_Context *context)
{
    if (context == nullptr) return;
    ZAMOKU_DictItem_delete(context->dict_item);
    ZAMOKU_Context_delete(context->child_context);  // and its own children
    free_strings(context);
    std::free(context);
}

// The cursor moves by what was really inserted: nothing, when the line
// could not grow.
void ZAMOKU_Context_insert_Char(ZAMOKU_Context *context, ZAMOKU_Char c)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    int before = context->str->len;
    ZAMOKU_XStr_insert_Char(context->str, context->cursor_pos, c);
    zamoku_line_changed(context, context->cursor_pos, 0, context->str->len - before);
    context->cursor_pos += context->str->len - before;
}

void ZAMOKU_Context_insert_Str(ZAMOKU_Context *context, const ZAMOKU_Char *s)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    int before = context->str->len;
    ZAMOKU_XStr_insert_Str(context->str, context->cursor_pos, s);
    zamoku_line_changed(context, context->cursor_pos, 0, context->str->len - before);
    context->cursor_pos += context->str->len - before;
}

int ZAMOKU_Context_get_basic_mode(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    switch (context->mode) {
    case ZAMOKU_J_KAKUTEI_MODE: return context->prefix->len == 0;
    case ZAMOKU_LATIN_MODE:
    case ZAMOKU_JISX0208_LATIN_MODE: return 1;
    default: return 0;
    }
}

void ZAMOKU_Context_clear(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    context->mode = ZAMOKU_J_KAKUTEI_MODE;
    for (ZAMOKU_XStr *x : {context->str, context->prefix, context->reading, context->okurigana})
        ZAMOKU_XStr_clear(x);
    ZAMOKU_DictItem_delete(context->dict_item);
    context->dict_item = nullptr;
    ZAMOKU_XStr_clear(context->display_str);
    zamoku_line_replaced(context);
    ZAMOKU_XStr_clear(context->minibuffer_str);
    context->cursor_pos = 0;
    context->reading_cursor = 0;
    context->katakana_on = 0;
    ZAMOKU_Context_delete(context->child_context);
    context->child_context = nullptr;
    context->parent_context = nullptr;
    ZAMOKU_XStr_clear(context->cut_buffer);
    context->marked_point = -1;
}

int ZAMOKU_Context_clear_text(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    if (!ZAMOKU_Context_get_basic_mode(context)) return 0;
    ZAMOKU_Mode mode = context->mode;
    ZAMOKU_XStr *cut = ZAMOKU_XStr_new1(context->cut_buffer->buf);
    if (cut == nullptr) return 0;  // nothing is lost when the copy cannot be made
    ZAMOKU_Context_clear(context);
    context->mode = mode;
    ZAMOKU_XStr_copy_Str(context->cut_buffer, cut->buf);
    ZAMOKU_XStr_delete(cut);
    return 1;
}

// --- shared by the handlers ------------------------------------------------------

namespace zamoku {

void Context_insert_XStr(ZAMOKU_Context *context, const ZAMOKU_XStr *xstr)
{
    ZAMOKU_Context_insert_Str(context, xstr->buf);
}

void Context_unset_mark(ZAMOKU_Context *context) { context->marked_point = -1; }

void Context_henkan_kakutei(ZAMOKU_Context *context)
{
    if (ZAMOKU_Char *candidate = ZAMOKU_DictItem_get_current(context->dict_item))
        ZAMOKU_Context_insert_Str(context, candidate);
    Context_insert_XStr(context, context->okurigana);
    ZAMOKU_DictItem_commit(context->dict_item);
    ZAMOKU_DictItem_delete(context->dict_item);
    context->dict_item = nullptr;
    ZAMOKU_XStr_clear(context->okurigana);
    context->mode = ZAMOKU_J_KAKUTEI_MODE;
}

// Registrations nest, one child a level; the depth is bounded so that what
// walks the chain (dispatch, display, deletion, rendering) stays shallow.
// At the limit no further registration opens.
void change_to_word_register_mode(ZAMOKU_Context *context)
{
    int depth = 0;
    for (const ZAMOKU_Context *c = context; c->parent_context != nullptr; c = c->parent_context) depth++;
    if (depth >= ZAMOKU_MAX_REGISTRATION_DEPTH || context->child_context != nullptr) return;
    ZAMOKU_Context *child = ZAMOKU_Context_new(context->dict, context->rule_table, context->keybind, 0);
    if (child == nullptr) return;
    context->child_context = child;
    child->parent_context = context;
}

int Context_is_in_word_register_mode(const ZAMOKU_Context *context) { return context->parent_context != nullptr; }

int Context_is_in_minibuffer_wordselect_mode(ZAMOKU_Context *context)
{
    return context->dict_item != nullptr && context->use_minibuffer != 0 &&
           ZAMOKU_DictItem_get_count(context->dict_item) >= ZAMOKU_INLINE_CANDIDATES;
}

} // namespace zamoku

bool zamoku_is_text_key(int key) { return key >= 0x20 && key <= 0x7E; }

// --- the command table --------------------------------------------------------------

const ZAMOKU_Command *ZAMOKU_convert_command_str(const char *command_str)
{
    int row = zamoku::command_index(command_str);
    if (row >= 0) return command_tbl[row];
    zamoku_set_error("no command is named \"%.64s\"", command_str);
    return nullptr;
}

// The binding table yields the row; the row's cells are the context's. The
// mode indexes the row; a value outside the seven modes finds nothing.
ZAMOKU_Command ZAMOKU_Keybind_get_zcommand(ZAMOKU_Keybind *keybind, ZAMOKU_Key key, ZAMOKU_Mode mode)
{
    int row = zamoku::Keybind_command_of(keybind, key);
    if (static_cast<unsigned>(row) >= ZAMOKU_COMMAND_COUNT || static_cast<unsigned>(mode) >= ZAMOKU_MODE_COUNT)
        return nullptr;  // no binding, or not a mode
    return command_tbl[row][mode];
}

// --- key dispatch ---------------------------------------------------------------------

void ZAMOKU_Context_input_zkey(ZAMOKU_Context *context, ZAMOKU_Key key)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    if (context->child_context != nullptr) {
        ZAMOKU_Context_input_zkey(context->child_context, key);
        return;
    }
    ZAMOKU_Command handler = ZAMOKU_Keybind_get_zcommand(context->keybind, key, context->mode);
    if (handler != nullptr) handler(context, key_char(key.ch));
}

// Handlers hand a key back to their own context after changing its mode; a
// key is handled again at most a few times, whatever the bindings are.
void ZAMOKU_Context_input_key(ZAMOKU_Context *context, int key)
{
    static thread_local int redispatch_depth;  // of this thread's calls
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    int c = key_char(static_cast<unsigned>(key));
    if (c < 0 || redispatch_depth > ZAMOKU_MAX_REDISPATCH) return;  // not ASCII, or a loop
    if (context->child_context != nullptr) {
        ZAMOKU_Context_input_key(context->child_context, c);
        return;
    }
    ZAMOKU_Key zkey{0, 0, static_cast<uint32_t>(c)};
    if (c < 0x20 || c == 0x7F) {  // a control character: Ctrl and the letter's symbol
        zkey.sym = static_cast<uint32_t>(c + 96);
        zkey.mod = ZAMOKU_KMOD_CTRL;
    }
    ZAMOKU_Command handler = ZAMOKU_Keybind_get_zcommand(context->keybind, zkey, context->mode);
    if (handler == nullptr) return;
    redispatch_depth++;
    handler(context, c);
    redispatch_depth--;
}
