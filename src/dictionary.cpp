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
    *dict = {ZAMOKU_Map_new(dictionary_buckets), nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0};
    if (dict->map == nullptr) {
        std::free(dict);
        return nullptr;
    }
    return dict;
}


namespace {

// An item over the entry's list, at its first candidate, naming the reading.
ZAMOKU_DictionaryItem *new_item(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading, ZAMOKU_HashElement *entry)
{
    auto *item = static_cast<ZAMOKU_DictionaryItem *>(ZAMOKU_malloc(sizeof(ZAMOKU_DictionaryItem)));
    if (item != nullptr) *item = {dict, reading, entry->vals, entry->vals->begin->next, entry};
    return item;
}

} // namespace

ZAMOKU_DictionaryItem *ZAMOKU_Dict_get(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading)
{
    zamoku::DictGuard guard{dict};
    if (!guard) return nullptr;
    ZAMOKU_HashElement *e = zamoku_dict_entry(dict, reading);
    return e != nullptr ? new_item(dict, reading, e) : nullptr;
}

int zamoku_dict_add_empty_reading(ZAMOKU_Dictionary *dict, ZAMOKU_Char *reading)
{
    if (zamoku_dict_entry(dict, reading) != nullptr) return 0;  // the Str stays the caller's
    ZAMOKU_StrList *list = zamoku_map_new_list(dict->map);
    if (list != nullptr && zamoku_map_add(dict->map, reading, list) != nullptr) return 1;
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

namespace {

bool is_empty(const ZAMOKU_DictionaryItem *item) { return item->kanji->begin->next == item->kanji->end; }

// The user chose or registered a word of the item's entry.
void note_item(ZAMOKU_DictionaryItem *item) { zamoku_dict_note_saving(item->dict, item->entry, 1); }

} // namespace

ZAMOKU_Char *ZAMOKU_DictItem_get_current(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return nullptr;
    return is_empty(item) ? nullptr : item->cur->val;
}

int ZAMOKU_DictItem_is_end(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 1;  // a refused walk stops
    return is_empty(item) || item->cur == item->kanji->end->prev;
}

int ZAMOKU_DictItem_is_begin(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 1;  // a refused walk stops
    return is_empty(item) || item->cur == item->kanji->begin->next;
}

void ZAMOKU_DictItem_next(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (guard && !ZAMOKU_DictItem_is_end(item)) item->cur = item->cur->next;
}

void ZAMOKU_DictItem_prev(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (guard && !ZAMOKU_DictItem_is_begin(item)) item->cur = item->cur->prev;
}

void ZAMOKU_DictItem_reset(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (guard) item->cur = item->kanji->begin->next;
}

int ZAMOKU_DictItem_get_count(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard) return 0;
    ZAMOKU_DictionaryItem walker = *item;  // a copy is an independent cursor
    int count = 0;
    for (; !ZAMOKU_DictItem_is_begin(&walker); count++) ZAMOKU_DictItem_prev(&walker);
    return count;
}

void ZAMOKU_DictItem_commit(ZAMOKU_DictionaryItem *item)
{
    zamoku::DictGuard guard{item->dict};
    if (!guard || is_empty(item)) return;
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
    bool was_empty = is_empty(item);
    if (copy == nullptr || !zamoku_list_shift(item->kanji, copy, 1)) {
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
    if (ZAMOKU_ListElement *e = ZAMOKU_StrList_find(item->kanji, word)) item->cur = e;
}

// Not guarded: the item is the caller's, and freeing it never reads the
// dictionary, which may have gone first.
void ZAMOKU_DictItem_delete(ZAMOKU_DictionaryItem *item) { std::free(item); }
