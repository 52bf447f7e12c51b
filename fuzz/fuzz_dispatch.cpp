// SPDX-License-Identifier: Zlib
// A script of keys and SDL key events run through a context over the
// project's rule file, its starter dictionary and the default bindings;
// after every step the context's state, and that of every registration
// child it opened, must hold together.
//
// Input: byte 0 picks the encoding (low bits mod 3) and the minibuffer
// (bit 2).  The rest is the script; a step starts with a byte op:
//   op 0x00-0x7F  ZAMOKU_Context_input_key(op)
//   op 0x80-0x8F  ZAMOKU_Context_input_key of the int ((op & 7) << 8 | b),
//                 negated when op & 8
//   op 0x90-0xFF  an SDL event from three more bytes b1 b2 b3: key-up when
//                 op & 1, else key-down; sym b1 with a high byte from
//                 (op >> 1) & 3 (3 stands for 0xFF); mod from the bits of
//                 b2; unicode b3, or (b3 << 8 | b1) when op & 8
// Every 64 steps one more byte chooses ZAMOKU_Context_clear_text (even) or
// ZAMOKU_Context_clear (odd).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_context.h"
#include "context.h"

namespace {

using Chars = std::vector<ZAMOKU_Char>;

constexpr int max_steps = 4096;
constexpr int max_line = 1024;  // longer lines are cleared: yanks double them

// The rule tables, each checked once: what a rule leaves pending leads on
// to further rules, so pending romaji never stands at a dead end.
const ContextParts &checked_parts()
{
    static const ContextParts &parts = [] () -> const ContextParts & {
        const ContextParts &p = context_parts();
        for (int e = 0; e < 3; e++) {
            ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(e));
            CHECK(p.table[e]->top != nullptr);
            for (ZAMOKU_RomKanaElement *r = p.table[e]->top; r != nullptr; r = r->next) {
                ZAMOKU_RomKanaElement *cand;
                CHECK(r->next_state[0] == 0 ||
                      ZAMOKU_RomKanaRuleTable_get(p.table[e], r->next_state, &cand) != ZAMOKU_RomKana_NoCandidate);
            }
        }
        return p;
    }();
    return parts;
}

Chars to_vec(const ZAMOKU_XStr *x) { return Chars(x->buf, x->buf + x->len); }

Chars to_vec(const ZAMOKU_Char *s)
{
    Chars v;
    for (; *s != 0; s++) v.push_back(*s);
    return v;
}

void check_xstr(const ZAMOKU_XStr *x)
{
    CHECK(x != nullptr && x->len >= 0);
    CHECK(x->len == ZAMOKU_Str_len(x->buf));
    CHECK(x->len + 1 <= x->max);
}

void check_one(ZAMOKU_Context *c, ZAMOKU_RomKanaRuleTable *table, Chars &checked_prefix)
{
    for (const ZAMOKU_XStr *x : {c->str, c->prefix, c->reading, c->okurigana, c->cut_buffer}) check_xstr(x);
    const int len = c->str->len;
    CHECK(c->cursor_pos >= 0 && c->cursor_pos <= len);
    CHECK(c->marked_point == -1 || (c->marked_point >= 0 && c->marked_point <= len));
    CHECK(c->mode >= ZAMOKU_J_KAKUTEI_MODE && c->mode <= ZAMOKU_ABBREV_MODE);
    CHECK(c->katakana_on == 0 || c->katakana_on == 1);
    const bool at_rest = (c->mode == ZAMOKU_J_KAKUTEI_MODE && c->prefix->len == 0) || c->mode == ZAMOKU_LATIN_MODE ||
                         c->mode == ZAMOKU_JISX0208_LATIN_MODE;
    CHECK(ZAMOKU_Context_get_basic_mode(c) == (at_rest ? 1 : 0));
    // A lookup result only while candidates are on show, and always with a
    // candidate; a registration only above a reading, an abbreviation or
    // candidates.
    CHECK((c->dict_item != nullptr) == (c->mode == ZAMOKU_J_HENKAN_ACTIVE_MODE));
    if (c->dict_item != nullptr) CHECK(ZAMOKU_DictItem_get_current(c->dict_item) != nullptr);
    if (c->child_context != nullptr)
        CHECK(c->mode == ZAMOKU_J_HENKAN_ON_MODE || c->mode == ZAMOKU_ABBREV_MODE ||
              c->mode == ZAMOKU_J_HENKAN_ACTIVE_MODE);
    if (c->mode == ZAMOKU_J_HENKAN_ON_MODE || c->mode == ZAMOKU_J_HENKAN_OKURI_MODE || c->mode == ZAMOKU_ABBREV_MODE)
        CHECK(c->reading_cursor == c->reading->len);

    // Pending romaji is typed text that some rule still begins with (looked
    // up only when it changed: lookups are most of the cost of a step), and
    // only where romaji is typed.
    Chars prefix = to_vec(c->prefix);
    if (c->mode > ZAMOKU_J_HENKAN_OKURI_MODE) CHECK(prefix.empty());
    if (prefix != checked_prefix) {
        for (ZAMOKU_Char ch : prefix) CHECK(ch >= 0x20 && ch <= 0x7E);
        ZAMOKU_RomKanaElement *cand;
        if (!prefix.empty()) CHECK(ZAMOKU_RomKanaRuleTable_get(table, c->prefix->buf, &cand) != ZAMOKU_RomKana_NoCandidate);
        checked_prefix = prefix;
    }

    // The line holds characters only: no marks of bytes or forms that are none.
    for (ZAMOKU_Char ch : to_vec(c->str)) CHECK(ch != 0 && ch != ZAMOKU_BAD_CHAR && ch != ZAMOKU_NO_JISX0208);

    // The line as bytes reads back as the line.
    std::vector<char> bytes(6 * static_cast<size_t>(len) + 1);
    CHECK(ZAMOKU_Context_get_str(c, bytes.data(), bytes.size()) == bytes.data());
    ZAMOKU_Char *back = ZAMOKU_Str_new2(bytes.data());
    CHECK(back != nullptr && to_vec(back) == to_vec(c->str));
    std::free(back);
}

void check_context(ZAMOKU_Context *top, ZAMOKU_RomKanaRuleTable *table, ZAMOKU_XStr *scratch, Chars &checked_prefix)
{
    CHECK(top->parent_context == nullptr);
    int depth = 0;
    for (ZAMOKU_Context *c = top; c != nullptr; c = c->child_context, depth++) {
        CHECK(depth <= ZAMOKU_MAX_REGISTRATION_DEPTH);
        if (c != top) CHECK(c->use_minibuffer == 0);
        if (c->child_context != nullptr) CHECK(c->child_context->parent_context == c);
        Chars unchecked = checked_prefix;  // only the innermost context's prefix is cached
        check_one(c, table, c->child_context == nullptr ? checked_prefix : unchecked);
    }

    // The display string is the shown context's line with its conversion
    // text at its cursor: the innermost registration without a minibuffer.
    ZAMOKU_Context *shown = top;
    while (shown->child_context != nullptr && shown->use_minibuffer == 0) shown = shown->child_context;
    ZAMOKU_Context_get_henkan_XStr(shown, scratch);
    check_xstr(scratch);
    Chars line = to_vec(shown->str);
    Chars expected(line.begin(), line.begin() + shown->cursor_pos);
    expected.insert(expected.end(), scratch->buf, scratch->buf + scratch->len);
    expected.insert(expected.end(), line.begin() + shown->cursor_pos, line.end());
    CHECK(to_vec(ZAMOKU_Context_get_display_Str(top)) == expected);

    // The minibuffer shows a registration or a page of candidates, or nothing.
    const ZAMOKU_Char *mb = ZAMOKU_Context_get_minibuffer_Str(top);
    if (top->use_minibuffer == 0) CHECK(mb == nullptr);
    else if (top->child_context == nullptr)
        CHECK((mb != nullptr) == (zamoku::Context_is_in_minibuffer_wordselect_mode(top) != 0));
    else CHECK(mb != nullptr);
}

void check_cleared(const ZAMOKU_Context *c)
{
    CHECK(c->str->len == 0 && c->cursor_pos == 0 && c->marked_point == -1 && c->katakana_on == 0);
    CHECK(c->prefix->len == 0 && c->reading->len == 0 && c->okurigana->len == 0);
    CHECK(c->dict_item == nullptr && c->child_context == nullptr);
}

void clear_text(ZAMOKU_Context *c)
{
    const int at_rest = ZAMOKU_Context_get_basic_mode(c);
    const ZAMOKU_Mode mode = c->mode;
    const Chars line = to_vec(c->str), prefix = to_vec(c->prefix), cut = to_vec(c->cut_buffer);
    const int cursor = c->cursor_pos, mark = c->marked_point, kana = c->katakana_on;
    const int done = ZAMOKU_Context_clear_text(c);
    CHECK(done == at_rest);
    CHECK(c->mode == mode && to_vec(c->cut_buffer) == cut);
    if (done) {
        check_cleared(c);
    } else {
        CHECK(to_vec(c->str) == line && to_vec(c->prefix) == prefix);
        CHECK(c->cursor_pos == cursor && c->marked_point == mark && c->katakana_on == kana);
    }
}

void clear(ZAMOKU_Context *c)
{
    ZAMOKU_Context_clear(c);
    check_cleared(c);
    CHECK(c->mode == ZAMOKU_J_KAKUTEI_MODE && c->cut_buffer->len == 0);
    CHECK(ZAMOKU_Context_get_basic_mode(c) == 1);
}

SDLMod mod_of(uint8_t b)
{
    static constexpr unsigned bits[8] = {KMOD_LSHIFT, KMOD_RSHIFT, KMOD_LCTRL, KMOD_RCTRL,
                                         KMOD_LALT,   KMOD_RALT,   KMOD_LMETA, KMOD_CAPS | KMOD_NUM};
    unsigned m = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1u << i)) m |= bits[i];
    return static_cast<SDLMod>(m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    ZAMOKU_RomKanaRuleTable *const table = checked_parts().table[data[0] % 3];
    const FreshContext fresh = fresh_context(data[0]);
    ZAMOKU_Context *ctx = fresh.ctx;
    ZAMOKU_XStr *scratch = ZAMOKU_XStr_new4("", 16);
    CHECK(scratch != nullptr);
    Chars checked_prefix;
    check_context(ctx, table, scratch, checked_prefix);

    size_t i = 1;
    for (int step = 0; step < max_steps && i < size; step++) {
        const uint8_t op = data[i++];
        if (op < 0x80) {
            ZAMOKU_Context_input_key(ctx, op);
        } else if (op < 0x90) {
            if (i >= size) break;
            int key = (op & 7) << 8 | data[i++];
            ZAMOKU_Context_input_key(ctx, op & 8 ? -key : key);
        } else {
            if (i + 3 > size) break;
            const uint8_t b1 = data[i], b2 = data[i + 1], b3 = data[i + 2];
            i += 3;
            const unsigned hi = (op >> 1) & 3;
            SDL_Event ev{};
            ev.type = op & 1 ? SDL_KEYUP : SDL_KEYDOWN;
            ev.key.state = op & 1 ? SDL_RELEASED : SDL_PRESSED;
            ev.key.keysym.scancode = static_cast<Uint8>(b1 ^ b3);
            // Stored as a C caller stores it: any value fits the field.
            const unsigned sym = (hi == 3 ? 0xFF : hi) << 8 | b1;
            static_assert(sizeof ev.key.keysym.sym == sizeof sym);
            std::memcpy(&ev.key.keysym.sym, &sym, sizeof sym);
            ev.key.keysym.mod = mod_of(b2);
            ev.key.keysym.unicode = static_cast<Uint16>(op & 8 ? b3 << 8 | b1 : b3);
            ZAMOKU_Context_input_event(ctx, &ev);
        }
        check_context(ctx, table, scratch, checked_prefix);

        if (step % 64 == 63 && i < size) {
            if (data[i++] % 2 == 0) clear_text(ctx);  // a child, if any, goes with it
            else clear(ctx);
            check_context(ctx, table, scratch, checked_prefix);
        }
        if (ctx->str->len > max_line || ctx->cut_buffer->len > max_line) clear(ctx);
    }
    ZAMOKU_XStr_delete(scratch);
    ZAMOKU_Context_delete(ctx);
    ZAMOKU_Dict_delete(fresh.dict);
    return 0;
}
