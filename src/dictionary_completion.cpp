// SPDX-License-Identifier: Zlib
// dictionary_completion.cpp: the dictionary's readings in sorted order, and
// the words offered to complete a reading from what of it was typed.
#include <algorithm>
#include <cstdlib>

#include "dictionary.h"

struct ZAMOKU_CompletionIndex {
    ZAMOKU_HashElement **entries;  // the readings' entries, sorted by reading
    int count;
    int map_count;    // the map's entries when it was made: more means new readings
    int image_count;  // the dictionary's images then
};

namespace {

bool is_ascii(ZAMOKU_Char c) { return c < 0x80; }

// Orders Strs by their characters' codes; kana share an order in every
// encoding, so what begins with a prefix lies together.
int compare(const ZAMOKU_Char *a, const ZAMOKU_Char *b)
{
    while (*a != 0 && *a == *b) a++, b++;
    return (*a > *b) - (*a < *b);
}

bool starts_with(const ZAMOKU_Char *s, const ZAMOKU_Char *prefix)
{
    while (*prefix != 0 && *s == *prefix) s++, prefix++;
    return *prefix == 0;
}

// An okurigana entry (kana, then the ending's letter) completes nothing:
// its candidates are stems that need their ending.
bool completes(const ZAMOKU_Char *key)
{
    int n = ZAMOKU_Str_len(key);
    return n > 0 && !(n >= 2 && is_ascii(key[n - 1]) && !is_ascii(key[n - 2]));
}

bool offers_words(const ZAMOKU_HashElement *e) { return e->vals != nullptr && e->vals->begin->next != e->vals->end; }

// The user chose or registered one of its words: it comes first.
bool learned(const ZAMOKU_HashElement *e)
{
    for (const ZAMOKU_ListElement *w = e->vals->begin->next; w != e->vals->end; w = w->next)
        if (w->save) return true;
    return false;
}

// Made over every reading, the images' brought into the map first, so that
// one sorted array of the map's entries serves them all.
ZAMOKU_CompletionIndex *make_index(ZAMOKU_Dictionary *dict)
{
    if (!zamoku_dict_bring_in_all(dict)) return nullptr;
    ZAMOKU_Map *map = dict->map;
    auto *index = static_cast<ZAMOKU_CompletionIndex *>(ZAMOKU_malloc(sizeof(ZAMOKU_CompletionIndex)));
    if (index == nullptr) return nullptr;
    size_t cap = static_cast<size_t>(map->count) + 1;
    index->entries = static_cast<ZAMOKU_HashElement **>(ZAMOKU_malloc(cap * sizeof(ZAMOKU_HashElement *)));
    if (index->entries == nullptr) {
        std::free(index);
        return nullptr;
    }
    int n = 0;
    bool made = true;  // every entry the index holds has its list: the walks below read them
    for (int b = 0; b < map->table_size; b++)
        for (ZAMOKU_HashElement *e = map->table[b]; e != nullptr && static_cast<size_t>(n) < cap; e = e->next)
            if (completes(e->key)) {
                made = made && zamoku_dict_values(dict, e) != nullptr;
                index->entries[n++] = e;
            }
    if (!made) {
        zamoku_completion_free(index);
        return nullptr;
    }
    std::sort(index->entries, index->entries + n,
              [](const ZAMOKU_HashElement *a, const ZAMOKU_HashElement *b) { return compare(a->key, b->key) < 0; });
    index->count = n;
    index->map_count = map->count;
    index->image_count = dict->image_count;
    return index;
}

// The index as the dictionary stands: made again when readings came in
// since (a registration, a load).
ZAMOKU_CompletionIndex *current_index(ZAMOKU_Dictionary *dict)
{
    ZAMOKU_CompletionIndex *index = dict->completion;
    if (index != nullptr && index->map_count == dict->map->count && index->image_count == dict->image_count)
        return index;
    zamoku_completion_free(index);
    dict->completion = make_index(dict);
    return dict->completion;
}

struct Match {
    ZAMOKU_HashElement *entry;
    bool learned;
};

// The user's words first, then the dictionary's order: the files' order of
// their entries, which a dictionary keeps most common first.
bool ranks_before(const Match &a, const Match &b)
{
    if (a.learned != b.learned) return a.learned;
    return a.entry->seq < b.entry->seq;
}

bool offered_before(const Match *matches, int upto, const ZAMOKU_ListElement *word)
{
    for (int m = 0; m <= upto; m++)
        for (const ZAMOKU_ListElement *w = matches[m].entry->vals->begin->next; w != matches[m].entry->vals->end;
             w = w->next) {
            if (w == word) return false;  // reached the word itself: none before it
            if (ZAMOKU_str_equal(w->val, word->val)) return true;
        }
    return false;
}

} // namespace

void zamoku_completion_free(ZAMOKU_CompletionIndex *index)
{
    if (index == nullptr) return;
    std::free(index->entries);
    std::free(index);
}

int zamoku_dict_completion(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *prefix, int i, const ZAMOKU_Char **reading,
                           const ZAMOKU_Char **word)
{
    if (i < 0 || prefix == nullptr || *prefix == 0) return 0;
    ZAMOKU_CompletionIndex *index = current_index(dict);
    if (index == nullptr) return 0;
    ZAMOKU_HashElement **end = index->entries + index->count;
    ZAMOKU_HashElement **first = std::lower_bound(
        index->entries, end, prefix, [](const ZAMOKU_HashElement *e, const ZAMOKU_Char *p) { return compare(e->key, p) < 0; });
    ZAMOKU_HashElement **last = first;
    while (last != end && starts_with((*last)->key, prefix)) last++;
    if (last == first) return 0;
    auto *matches = static_cast<Match *>(ZAMOKU_malloc(static_cast<size_t>(last - first) * sizeof(Match)));
    if (matches == nullptr) return 0;
    int n = 0;
    for (ZAMOKU_HashElement **e = first; e != last; e++)
        if (offers_words(*e)) matches[n++] = Match{*e, learned(*e)};
    std::sort(matches, matches + n, ranks_before);
    int found = 0;
    for (int m = 0; m < n && found == 0; m++)
        for (ZAMOKU_ListElement *w = matches[m].entry->vals->begin->next; w != matches[m].entry->vals->end;
             w = w->next) {
            if (offered_before(matches, m, w)) continue;
            if (i-- == 0) {
                *reading = matches[m].entry->key;
                *word = w->val;
                found = 1;
                break;
            }
        }
    std::free(matches);
    return found;
}
