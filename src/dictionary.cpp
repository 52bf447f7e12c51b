// SPDX-License-Identifier: Zlib
// dictionary.cpp: the dictionary, readings with their ordered candidate
// lists, the entries a save writes, and the items that walk a reading's
// candidates.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "dictionary.h"

namespace {

constexpr int dictionary_buckets = ZAMOKU_DICTIONARY_BUCKETS;

} // namespace

// --- the entries to save -----------------------------------------------------------

namespace {

// A lambda, of a type local to this file: the sort made for it is no global name.
constexpr auto save_order = [](const ZAMOKU_SavingEntry &a, const ZAMOKU_SavingEntry &b) {
    return a.bucket != b.bucket ? a.bucket < b.bucket : a.seq > b.seq;  // buckets in order, newest first
};

} // namespace

// Puts the noted entries in the order a save meets them, each once.
void zamoku_dict_sort_saving(ZAMOKU_Dictionary *dict)
{
    ZAMOKU_SavingEntry *s = dict->saving;
    std::sort(s, s + dict->saving_count, save_order);
    int n = 0;
    for (int i = 0; i < dict->saving_count; i++)
        if (n == 0 || s[n - 1].entry != s[i].entry) s[n++] = s[i];
        else s[n - 1].chosen |= s[i].chosen;
    dict->saving_count = n;
}

namespace {

void lose_saving(ZAMOKU_Dictionary *dict)
{
    std::free(dict->saving);
    dict->saving = nullptr;
    dict->saving_count = dict->saving_cap = 0;
    dict->saving_all = 1;
}

} // namespace

// Noted again and again as the user commits, an entry is kept once: a full
// set is sorted and its repeats dropped before it grows.
void zamoku_dict_note_saving(ZAMOKU_Dictionary *dict, ZAMOKU_HashElement *entry, int chosen)
{
    zamoku_dict_changed(dict);  // a word to save is one the user chose or a file gave
    if (dict->saving_all) return;
    if (dict->saving_count == dict->saving_cap) {
        zamoku_dict_sort_saving(dict);
        if (2 * dict->saving_count >= dict->saving_cap) {  // still more than half full
            int cap = dict->saving_cap == 0 ? 64 : dict->saving_cap * 2;
            auto *grown = dict->saving_cap <= INT_MAX / 2
                              ? static_cast<ZAMOKU_SavingEntry *>(
                                    ZAMOKU_realloc(dict->saving, size_t(cap) * sizeof(ZAMOKU_SavingEntry)))
                              : nullptr;
            if (grown == nullptr) {
                lose_saving(dict);
                return;
            }
            dict->saving = grown;
            dict->saving_cap = cap;
        }
    }
    uint32_t bucket = zamoku_hash_value(entry->key) % static_cast<uint32_t>(dict->map->table_size);
    dict->saving[dict->saving_count++] = {bucket, entry->seq, entry, chosen};
}

// --- the dictionary ------------------------------------------------------------

ZAMOKU_Dictionary *ZAMOKU_Dict_new(void)
{
    auto *dict = static_cast<ZAMOKU_Dictionary *>(ZAMOKU_malloc(sizeof(ZAMOKU_Dictionary)));
    if (dict == nullptr) return nullptr;
    *dict = {ZAMOKU_Map_new(dictionary_buckets), nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0};
    if (dict->map == nullptr) {
        std::free(dict);
        return nullptr;
    }
    return dict;
}


namespace {

// An item over the entry, at its first candidate, naming the reading: on
// the entry's list, or a view of its record while it has none.
ZAMOKU_DictionaryItem *new_item(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading, ZAMOKU_HashElement *entry)
{
    auto *item = static_cast<ZAMOKU_DictionaryItem *>(ZAMOKU_malloc(sizeof(ZAMOKU_DictionaryItem)));
    if (item == nullptr) return nullptr;
    if (entry->vals != nullptr)
        *item = {dict, reading, entry->vals, entry->vals->begin->next, entry, nullptr, nullptr, 0, 0};
    else
        *item = {dict, reading, nullptr, nullptr, entry, entry->record + 1, entry->record + 1, 0, *entry->record};
    return item;
}

} // namespace

ZAMOKU_DictionaryItem *ZAMOKU_Dict_get(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return nullptr;
    ZAMOKU_HashElement *e = zamoku_dict_entry_in_place(dict, reading);
    return e != nullptr ? new_item(dict, reading, e) : nullptr;
}

int zamoku_dict_add_empty_reading(ZAMOKU_Dictionary *dict, ZAMOKU_Char *reading)
{
    if (zamoku_dict_entry(dict, reading) != nullptr) return 0;  // the Str stays the caller's
    ZAMOKU_StrList *list = zamoku_map_new_list(dict->map);
    if (list != nullptr && zamoku_map_add(dict->map, reading, list) != nullptr) {
        zamoku_dict_changed(dict);
        return 1;
    }
    ZAMOKU_StrList_delete(list);
    return 0;
}

void ZAMOKU_Dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi)
{
    zamoku::DictGuard guard{dict};
    if (guard) zamoku_dict_add_empty_reading(dict, yomi);
}

ZAMOKU_DictionaryItem *zamoku_dict_get_own(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key)
{
    ZAMOKU_HashElement *e = zamoku_dict_entry(dict, key);
    return e != nullptr ? new_item(dict, e->key, e) : nullptr;
}

void ZAMOKU_Dict_delete(ZAMOKU_Dictionary *dict) { ZAMOKU_Dict_delete_all(dict); }

// Refused while another thread is inside: the dictionary is then left as
// it is rather than freed under that thread.
void ZAMOKU_Dict_delete_all(ZAMOKU_Dictionary *dict)
{
    if (dict == nullptr) return;
    zamoku::DictGuard guard{dict};
    if (!guard) return;
    guard.forget();
    ZAMOKU_Map_delete_all(dict->map);  // before the images: values borrowed from them are not freed
    for (ZAMOKU_PartialFile *p = dict->partial, *next; p != nullptr; p = next) {
        next = p->next;
        std::free(p);
    }
    zamoku_dict_drop_images(dict);
    std::free(dict->saving);
    std::free(dict->swept);
    zamoku_completion_free(dict->completion);
    std::free(dict);
}

// --- items ----------------------------------------------------------------------

// The first lookup of a reading that one system image alone gives makes no
// list: that would cost an element per candidate, where a lookup that only
// shows candidates needs none.  The item then walks the image's record, a
// view kept in the item itself, and the entry stays without a list (see
// zamoku_dict_values) until something changes or adds to its candidates: a
// commit, a registration, a later load that merges into the reading, a save
// or a completion that reads them.  The view lives in the item rather than
// in the entry because the item is already the cursor, and a copy of it is
// an independent one; the entry needs only the mark of no list.  Since the
// list made from a record borrows the record's texts, an item finds its
// candidate in the list by the text's address, wherever commits put it.

namespace {

// Moves a view onto list, at the candidate it stood at.
void adopt(ZAMOKU_DictionaryItem *item, ZAMOKU_StrList *list)
{
    ZAMOKU_ListElement *e = list->begin->next;
    if (item->count > 0) {
        const ZAMOKU_Char *text = item->at + 1;
        ZAMOKU_ListElement *x = e;
        while (x != list->end && x->val != text) x = x->next;
        if (x != list->end) e = x;  // always found: no candidate ever leaves a list
    }
    item->kanji = list;
    item->cur = e;
}

// Whether the item walks a list: a view whose entry has had its list made
// since moves onto it first.
bool on_list(ZAMOKU_DictionaryItem *item)
{
    if (item->kanji != nullptr) return true;
    if (item->entry->vals == nullptr) return false;
    adopt(item, item->entry->vals);
    return true;
}

bool is_empty(ZAMOKU_DictionaryItem *item)
{
    return on_list(item) ? item->kanji->begin->next == item->kanji->end : item->count == 0;
}

bool view_at_last(const ZAMOKU_DictionaryItem *item) { return item->count == 0 || item->index + 1 == item->count; }

// The text before the current one of a view.  A text is its length, its
// characters (none of them 0) and a 0, so the one before ends just before
// at; its length word is the one whose value is its distance from there
// and that follows a 0 or starts the record, which no character inside the
// text can do.  The record was checked whole when its entry was made.
const uint32_t *view_text_before(const ZAMOKU_DictionaryItem *item)
{
    for (const uint32_t *p = item->at - 2;; p--) {
        if (*p == static_cast<uint32_t>(item->at - p - 2) && (p == item->first || p[-1] == 0)) return p;
        if (p == item->first) break;
    }
    const uint32_t *p = item->first;  // not reached for a sound record: walk from the front
    for (uint32_t i = 1; i < item->index; i++) p += *p + 2;
    return p;
}

// The user chose or registered a word of the item's entry.
void note_item(ZAMOKU_DictionaryItem *item) { zamoku_dict_note_saving(item->dict, item->entry, 1); }

} // namespace

ZAMOKU_StrList *zamoku_dict_item_list(ZAMOKU_DictionaryItem *item)
{
    if (on_list(item)) return item->kanji;
    ZAMOKU_StrList *list = zamoku_dict_values(item->dict, item->entry);
    if (list != nullptr) adopt(item, list);
    return list;
}

ZAMOKU_Char *ZAMOKU_DictItem_get_current(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard || is_empty(item)) return nullptr;
    return on_list(item) ? item->cur->val : const_cast<ZAMOKU_Char *>(item->at + 1);  // read-only in an image
}

int ZAMOKU_DictItem_is_end(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 1;  // a refused walk stops
    if (!on_list(item)) return view_at_last(item);
    return is_empty(item) || item->cur == item->kanji->end->prev;
}

int ZAMOKU_DictItem_is_begin(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 1;  // a refused walk stops
    if (!on_list(item)) return item->index == 0;
    return is_empty(item) || item->cur == item->kanji->begin->next;
}

void ZAMOKU_DictItem_next(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard || ZAMOKU_DictItem_is_end(item)) return;
    if (on_list(item)) {
        item->cur = item->cur->next;
    } else {
        item->at += *item->at + 2;
        item->index++;
    }
}

void ZAMOKU_DictItem_prev(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard || ZAMOKU_DictItem_is_begin(item)) return;
    if (on_list(item)) {
        item->cur = item->cur->prev;
    } else {
        item->at = view_text_before(item);
        item->index--;
    }
}

void ZAMOKU_DictItem_reset(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return;
    if (on_list(item)) {
        item->cur = item->kanji->begin->next;
    } else {
        item->at = item->first;
        item->index = 0;
    }
}

int ZAMOKU_DictItem_get_count(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 0;
    if (!on_list(item)) return static_cast<int>(item->index);
    ZAMOKU_DictionaryItem walker = *item;  // a copy is an independent cursor
    int count = 0;
    for (; !ZAMOKU_DictItem_is_begin(&walker); count++) ZAMOKU_DictItem_prev(&walker);
    return count;
}

// A commit reorders the list, so a view's entry gets its list first; memory
// running out then leaves item and dictionary as they were.
void ZAMOKU_DictItem_commit(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard || is_empty(item) || zamoku_dict_item_list(item) == nullptr) return;
    ZAMOKU_ListElement *e = item->cur, *begin = item->kanji->begin;
    note_item(item);
    e->save = 1;
    if (e == begin->next) return;
    e->prev->next = e->next;  // unlink
    e->next->prev = e->prev;
    e->prev = begin;          // and link in first
    e->next = begin->next;
    begin->next->prev = e;
    begin->next = e;
}

int ZAMOKU_DictItem_register_word(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 0;
    if (!zamoku_dict_can_keep(item->reading, word)) return 0;  // it would be lost at the next save
    ZAMOKU_Char *copy = ZAMOKU_Str_new(word);
    if (copy == nullptr || zamoku_dict_item_list(item) == nullptr) {
        std::free(copy);
        zamoku_set_error("cannot register a word: out of memory");
        return 0;
    }
    bool was_empty = is_empty(item);
    if (!zamoku_list_shift(item->kanji, copy, 1)) {
        std::free(copy);
        zamoku_set_error("cannot register a word: out of memory");
        return 0;
    }
    note_item(item);
    if (was_empty) item->cur = item->kanji->begin->next;  // the end sentinel stood for no candidate
    return 1;
}

// A word that is not among the candidates leaves the item where it was.
void ZAMOKU_DictItem_set_current(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return;
    if (on_list(item)) {
        if (ZAMOKU_ListElement *e = ZAMOKU_StrList_find(item->kanji, word)) item->cur = e;
        return;
    }
    const uint32_t *t = item->first;
    for (uint32_t i = 0; i < item->count; i++, t += *t + 2)
        if (ZAMOKU_str_equal(t + 1, word)) {
            item->at = t;
            item->index = i;
            return;
        }
}

// Not guarded: the item is the caller's, and freeing it never reads the
// dictionary, which may have gone first.
void ZAMOKU_DictItem_delete(ZAMOKU_DictionaryItem *item) { std::free(item); }
