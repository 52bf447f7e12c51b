// SPDX-License-Identifier: Zlib
// context_convert.cpp: conversion.  A reading typed after an upper-case
// letter (with okurigana after a second one), its lookup, candidate
// selection and commit, word registration in a child context, and the
// latin, full-width latin and abbreviation modes.
#include <cctype>
#include <cstdlib>

#include "context.h"

namespace zamoku {

namespace {

int lower(int key) { return std::tolower(static_cast<unsigned char>(key)); }

void set_reading_end(ZAMOKU_Context *c) { c->reading_cursor = c->reading->len; }

void clear_reading(ZAMOKU_Context *c)
{
    ZAMOKU_XStr_clear(c->reading);
    c->reading_cursor = 0;
}

void resolve_into_reading(ZAMOKU_Context *c)
{
    resolve_romkana(c->rule_table, c->prefix, c->reading, &c->reading_cursor, 0);
}

void append_to_prefix(ZAMOKU_Context *c, int key)
{
    ZAMOKU_XStr_insert_Char(c->prefix, c->prefix->len, static_cast<ZAMOKU_Char>(key));
}

// Inserts a copy of the reading in katakana or hiragana, and ends it.
void commit_reading_as(ZAMOKU_Context *c, int katakana)
{
    if (ZAMOKU_Char *kana = zamoku_convert_hiragana_katakana(c->reading->buf, katakana)) {
        ZAMOKU_Context_insert_Str(c, kana);
        std::free(kana);
    }
    clear_reading(c);
    c->mode = ZAMOKU_J_KAKUTEI_MODE;
}

// Closes the registration child c: it is unlinked from its parent first and
// freed last, so nothing reaches the parent through it afterwards.
ZAMOKU_Context *close_registration(ZAMOKU_Context *c)
{
    ZAMOKU_Context *parent = c->parent_context;
    parent->child_context = nullptr;
    ZAMOKU_Context_delete(c);
    return parent;
}

void enter_latin(ZAMOKU_Context *c, ZAMOKU_Mode mode)
{
    ZAMOKU_XStr_clear(c->prefix);
    Context_insert_XStr(c, c->reading);  // the reading as stored: hiragana
    clear_reading(c);
    c->mode = mode;
}

bool in_minibuffer_phase(ZAMOKU_Context *c) { return Context_is_in_minibuffer_wordselect_mode(c) != 0; }

// The offset of a selection key on a page of the minibuffer, or -1.
constexpr auto selection_offset = [] {
    struct Table {
        int v[256];
    } t{};
    for (int &x : t.v) x = -1;
    const char keys[] = ZAMOKU_SELECTION_KEYS;
    static_assert(sizeof keys - 1 == ZAMOKU_PAGE_SIZE, "a selection key for every candidate of a page");
    for (int i = 0; i < ZAMOKU_PAGE_SIZE; i++) t.v[static_cast<unsigned char>(keys[i])] = i;
    return t;
}();

} // namespace

// A key whose list is empty counts as not found.  The item refers to the
// dictionary's own copy of the key, so it never outlives the text it names.
bool look_up(ZAMOKU_Context *c, const ZAMOKU_Char *key)
{
    ZAMOKU_DictionaryItem *item = zamoku_dict_get_own(c->dict, key);
    if (item != nullptr && ZAMOKU_DictItem_get_current(item) == nullptr) {
        ZAMOKU_DictItem_delete(item);
        item = nullptr;
    }
    if (item == nullptr) return false;
    ZAMOKU_DictItem_delete(c->dict_item);
    c->dict_item = item;
    c->mode = ZAMOKU_J_HENKAN_ACTIVE_MODE;
    return true;
}

// --- a reading and its lookup -------------------------------------------------

void upper_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    Context_unset_mark(c);
    ZAMOKU_XStr_clear(c->prefix);
    clear_reading(c);
    ZAMOKU_XStr_clear(c->okurigana);
    c->mode = ZAMOKU_J_HENKAN_ON_MODE;
    append_to_prefix(c, lower(key));
    resolve_into_reading(c);
}

void normal_on_j_henkan_on_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    append_to_prefix(c, key);
    resolve_into_reading(c);
}

void upper_on_j_henkan_on_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    int l = lower(key);
    if (c->reading->len == 0) {  // an okurigana needs a reading before it
        normal_on_j_henkan_on_mode(c, l);
        return;
    }
    if (c->prefix->len > 0) {
        normal_on_j_henkan_on_mode(c, l);
        if (c->prefix->len == 0) return;  // the letter completed a kana of the reading
        c->okuri_char = static_cast<ZAMOKU_Char>(l);
        ZAMOKU_XStr_clear(c->okurigana);
        c->mode = ZAMOKU_J_HENKAN_OKURI_MODE;
        return;
    }
    c->okuri_char = static_cast<ZAMOKU_Char>(l);
    ZAMOKU_XStr_clear(c->okurigana);
    c->mode = ZAMOKU_J_HENKAN_OKURI_MODE;
    ZAMOKU_Context_input_key(c, l);  // the letter begins the okurigana
}

void graph_on_j_henkan_on_mode(ZAMOKU_Context *c, int key)
{
    if (key >= 'a' && key <= 'z') normal_on_j_henkan_on_mode(c, key);
    else if (key >= 'A' && key <= 'Z') upper_on_j_henkan_on_mode(c, key);
}

void graph_on_j_henkan_okuri_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    if (c->okuri_char == 0) c->okuri_char = static_cast<ZAMOKU_Char>(lower(key));  // begun without a letter
    append_to_prefix(c, lower(key));
    int pos = c->okurigana->len;
    resolve_romkana(c->rule_table, c->prefix, c->okurigana, &pos, 0);
    if (c->prefix->len > 0) return;  // the okurigana's romaji is still pending
    int before = c->reading->len;
    ZAMOKU_XStr_insert_Char(c->reading, before, c->okuri_char);
    bool found = c->reading->len > before && look_up(c, c->reading->buf);
    if (c->reading->len > before) ZAMOKU_XStr_chop(c->reading);
    if (found) return;
    // Nothing for the inflected form: the kana typed stay, as part of the
    // reading, and no registration opens from here.
    int grown = c->reading->len;
    ZAMOKU_XStr_insert_Str(c->reading, c->reading_cursor, c->okurigana->buf);
    c->reading_cursor += c->reading->len - grown;
    c->mode = ZAMOKU_J_HENKAN_ON_MODE;
    ZAMOKU_XStr_clear(c->okurigana);
}

void space_on_j_henkan_on_mode(ZAMOKU_Context *c, int)
{
    resolve_finish(c->rule_table, c->prefix, c->reading, &c->reading_cursor);
    if (!look_up(c, c->reading->buf)) change_to_word_register_mode(c);
}

void kakutei_on_j_henkan_on_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_XStr_clear(c->prefix);
    commit_reading_as(c, c->katakana_on);
}

void toggle_kata_on_j_henkan_on_mode(ZAMOKU_Context *c, int)
{
    resolve_finish(c->rule_table, c->prefix, c->reading, &c->reading_cursor);
    commit_reading_as(c, !c->katakana_on);
}

void backspace_on_j_henkan_on_mode(ZAMOKU_Context *c, int)
{
    if (c->prefix->len > 0) ZAMOKU_XStr_clear(c->prefix);
    else if (c->reading->len > 0) zamoku_xstr_backspace(c->reading, &c->reading_cursor);
    else c->mode = ZAMOKU_J_KAKUTEI_MODE;
}

void cancel_on_j_henkan_on_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_XStr_clear(c->prefix);
    clear_reading(c);
    c->mode = ZAMOKU_J_KAKUTEI_MODE;
}

void backspace_on_j_henkan_okuri_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_XStr_clear(c->prefix);
    ZAMOKU_XStr_clear(c->okurigana);
    c->mode = ZAMOKU_J_HENKAN_ON_MODE;
}

void cancel_on_j_henkan_okuri_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_XStr_clear(c->prefix);
    clear_reading(c);
    ZAMOKU_XStr_clear(c->okurigana);
    c->mode = ZAMOKU_J_KAKUTEI_MODE;
}

// --- word registration -----------------------------------------------------------

void register_word_on_j_kakutei_mode(ZAMOKU_Context *c, int key)
{
    ZAMOKU_Context *parent = c->parent_context;
    if (parent == nullptr) return;
    const ZAMOKU_Char *word = c->str->buf;
    if (zamoku_str_is_blank(word)) {  // an empty word, or one of only spaces, cancels
        cancel_on_j_kakutei_mode(c, key);
        return;
    }
    // A word the user dictionary could not hold would be lost at the next
    // save: it is refused, and the registration stays open to be edited.
    const ZAMOKU_Char *reading = parent->dict_item != nullptr ? parent->dict_item->reading : parent->reading->buf;
    if (!zamoku_dict_can_keep(reading, word)) return;
    ZAMOKU_DictionaryItem *item = parent->dict_item;
    const bool made = item == nullptr;
    if (made) {
        // Not found before: the reading enters the dictionary with an empty
        // list.  Whether the dictionary kept the copy is asked, not guessed.
        ZAMOKU_Char *copy = ZAMOKU_Str_new(parent->reading->buf);
        if (copy == nullptr) return;
        if (!zamoku_dict_add_empty_reading(parent->dict, copy)) std::free(copy);
        item = zamoku_dict_get_own(parent->dict, parent->reading->buf);
        if (item == nullptr) return;  // memory ran out: the registration stays open
    }
    // A word already offered (a nested registration may have just added it)
    // is not added twice; committing it moves it to the front all the same.
    ZAMOKU_StrList *offered = zamoku_dict_item_list(item);  // the commit below makes it all the same
    if (offered == nullptr ||
        (ZAMOKU_StrList_find(offered, word) == nullptr && !ZAMOKU_DictItem_register_word(item, word))) {
        if (made) ZAMOKU_DictItem_delete(item);  // memory ran out: the registration stays open
        return;
    }
    parent->dict_item = item;
    ZAMOKU_DictItem_set_current(item, word);
    Context_henkan_kakutei(parent);
    close_registration(c);
}

void cancel_on_j_kakutei_mode(ZAMOKU_Context *c, int)
{
    if (c->parent_context == nullptr) return;
    ZAMOKU_Context *parent = close_registration(c);
    ZAMOKU_DictItem_delete(parent->dict_item);
    parent->dict_item = nullptr;
    parent->mode = ZAMOKU_J_HENKAN_ON_MODE;
    set_reading_end(parent);
}

// --- latin, full-width latin and abbreviation modes ---------------------------------

void change_to_latin_mode_on_j_kakutei_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_XStr_clear(c->prefix);
    c->mode = ZAMOKU_LATIN_MODE;
}

void change_to_jisx0208_latin_mode_on_j_kakutei_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_XStr_clear(c->prefix);
    c->mode = ZAMOKU_JISX0208_LATIN_MODE;
}

void change_to_abbrev_mode_on_j_kakutei_mode(ZAMOKU_Context *c, int)
{
    Context_unset_mark(c);
    c->mode = ZAMOKU_ABBREV_MODE;
    ZAMOKU_XStr_clear(c->prefix);
    clear_reading(c);
}

void change_to_latin_mode_on_j_henkan_on_mode(ZAMOKU_Context *c, int) { enter_latin(c, ZAMOKU_LATIN_MODE); }

void change_to_jisx0208_latin_mode_on_j_henkan_on_mode(ZAMOKU_Context *c, int)
{
    enter_latin(c, ZAMOKU_JISX0208_LATIN_MODE);
}

void graph_on_latin_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    Context_unset_mark(c);
    ZAMOKU_Context_insert_Char(c, static_cast<ZAMOKU_Char>(key));
}

void space_on_latin_mode(ZAMOKU_Context *c, int) { ZAMOKU_Context_insert_Char(c, ' '); }

// A character without a full-width form inserts nothing: the table's mark
// for it is no character.
void graph_on_jisx0208_latin_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    ZAMOKU_Char full = ZAMOKU_latin_to_jisx0208_Char(static_cast<ZAMOKU_Char>(key));
    if (full == ZAMOKU_NO_JISX0208) return;
    Context_unset_mark(c);
    ZAMOKU_Context_insert_Char(c, full);
}

void kakutei_on_latin_mode(ZAMOKU_Context *c, int) { c->mode = ZAMOKU_J_KAKUTEI_MODE; }

void cancel_on_latin_mode(ZAMOKU_Context *c, int key) { cancel_on_j_kakutei_mode(c, key); }

void graph_on_abbrev_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    int before = c->reading->len;
    ZAMOKU_XStr_insert_Char(c->reading, c->reading_cursor, static_cast<ZAMOKU_Char>(key));
    c->reading_cursor += c->reading->len - before;
}

void space_on_abbrev_mode(ZAMOKU_Context *c, int)
{
    if (!look_up(c, c->reading->buf)) change_to_word_register_mode(c);
}

void kakutei_on_abbrev_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_Context_insert_Str(c, c->reading->buf);
    clear_reading(c);
    c->mode = ZAMOKU_J_KAKUTEI_MODE;
}

void backspace_on_abbrev_mode(ZAMOKU_Context *c, int)
{
    if (c->reading->len > 0) zamoku_xstr_backspace(c->reading, &c->reading_cursor);
    else c->mode = ZAMOKU_J_KAKUTEI_MODE;
}

void cancel_on_abbrev_mode(ZAMOKU_Context *c, int)
{
    clear_reading(c);
    c->mode = ZAMOKU_J_KAKUTEI_MODE;
}

// --- candidate selection -------------------------------------------------------------

void space_on_j_henkan_active_mode(ZAMOKU_Context *c, int)
{
    int steps = in_minibuffer_phase(c) ? ZAMOKU_PAGE_SIZE : 1;
    for (int i = 0; i < steps; i++) {
        if (ZAMOKU_DictItem_is_end(c->dict_item)) {  // past the last: ask for the word
            change_to_word_register_mode(c);
            return;
        }
        ZAMOKU_DictItem_next(c->dict_item);
    }
}

void kouho_backward_on_j_henkan_active_mode(ZAMOKU_Context *c, int)
{
    // From the first page the way back is one candidate: into the line.
    int first_page = ZAMOKU_DictItem_get_count(c->dict_item) == ZAMOKU_INLINE_CANDIDATES;
    int steps = in_minibuffer_phase(c) && !first_page ? ZAMOKU_PAGE_SIZE : 1;
    for (int i = 0; i < steps; i++) ZAMOKU_DictItem_prev(c->dict_item);
}

void graph_on_j_henkan_active_mode(ZAMOKU_Context *c, int key)
{
    if (!zamoku_is_text_key(key)) return;
    if (!in_minibuffer_phase(c)) {
        Context_henkan_kakutei(c);
        ZAMOKU_Context_input_key(c, key);  // the key goes on in kakutei mode
        return;
    }
    int n = selection_offset.v[key];
    if (n < 0) return;
    ZAMOKU_DictionaryItem walker = *c->dict_item;
    for (int i = 0; i < n; i++) {
        if (ZAMOKU_DictItem_is_end(&walker)) return;  // this label has no candidate
        ZAMOKU_DictItem_next(&walker);
    }
    *c->dict_item = walker;
    Context_henkan_kakutei(c);
}

void kakutei_on_j_henkan_active_mode(ZAMOKU_Context *c, int)
{
    if (!in_minibuffer_phase(c)) Context_henkan_kakutei(c);
}

void backspace_on_j_henkan_active_mode(ZAMOKU_Context *c, int key)
{
    if (in_minibuffer_phase(c)) return;
    Context_henkan_kakutei(c);
    backspace_on_j_kakutei_mode(c, key);
}

// The okurigana is kept, as a cancelled registration keeps it.
void cancel_on_j_henkan_active_mode(ZAMOKU_Context *c, int)
{
    ZAMOKU_DictItem_delete(c->dict_item);
    c->dict_item = nullptr;
    c->mode = ZAMOKU_J_HENKAN_ON_MODE;
    set_reading_end(c);
}

} // namespace zamoku
