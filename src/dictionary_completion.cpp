// SPDX-License-Identifier: Zlib
// dictionary_completion.cpp: the dictionary's readings in sorted order, and
// the words offered to complete a reading from what of it was typed.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "dictionary.h"

struct ZAMOKU_CompletionIndex {
    ZAMOKU_HashElement **entries;  // the map's readings' entries, sorted by reading
    int count;
    int own_count;       // the map's entries then, less those an image's reading order gives
    int image_count;     // the dictionary's images then
    int ordered_images;  // and those of them with a reading order
    // The words offered for the last prefix asked, best first: the first
    // offered of them, all there are when all is set.  Kept while the
    // dictionary's changes stand at changes, so that a board asking for
    // each word of its row in turn walks the readings once.
    ZAMOKU_Char *prefix;
    uint64_t changes;
    struct Offer {
        const ZAMOKU_Char *reading, *word;
    } *offers;
    size_t offered;
    bool all;
};

namespace {

bool is_ascii(ZAMOKU_Char c) { return c < 0x80; }

// Orders Strs by their characters' codes; kana share an order in every
// encoding, so what begins with a prefix lies together.  An image's reading
// order is sorted the same way.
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

int ordered_images(const ZAMOKU_Dictionary *dict)
{
    int n = 0;
    for (int i = 0; i < dict->image_count; i++) n += dict->images[i].order != nullptr;
    return n;
}

// The map's entries that an image's reading order does not give: those the
// orders give are found through them.
int own_entries(const ZAMOKU_Dictionary *dict) { return dict->map->count - dict->ordered_in; }

// Made over the map, once the readings of the images without a reading
// order are brought into it, so that one sorted array of the map's entries
// serves them all.  The images with one are left where they lie.
ZAMOKU_CompletionIndex *make_index(ZAMOKU_Dictionary *dict)
{
    if (!zamoku_dict_bring_in_unordered(dict)) return nullptr;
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
    index->prefix = nullptr;
    index->offers = nullptr;
    index->offered = 0;
    index->own_count = own_entries(dict);
    index->image_count = dict->image_count;
    index->ordered_images = ordered_images(dict);
    return index;
}

// The index as the dictionary stands: made again when readings came in
// since that no reading order gives (a registration, a load), or an
// image's order was given up as damaged.
ZAMOKU_CompletionIndex *current_index(ZAMOKU_Dictionary *dict)
{
    ZAMOKU_CompletionIndex *index = dict->completion;
    if (index != nullptr && index->own_count == own_entries(dict) && index->image_count == dict->image_count &&
        index->ordered_images == ordered_images(dict))
        return index;
    zamoku_completion_free(index);
    dict->completion = make_index(dict);
    return dict->completion;
}

// A reading that begins with the prefix: its entry when the map holds it,
// else the reading as an image's reading order gives it, brought into the
// map only if its words are offered.
struct Match {
    ZAMOKU_HashElement *entry;
    const ZAMOKU_Char *reading;  // the image's, while entry is null
    bool learned;
    uint64_t seq;  // the entry's, or the one it takes when brought in
};

// The user's words first, then the dictionary's order: the files' order of
// their entries, which a dictionary keeps most common first.
bool ranks_before(const Match &a, const Match &b)
{
    if (a.learned != b.learned) return a.learned;
    if (a.seq != b.seq) return a.seq < b.seq;
    return a.entry < b.entry;  // one entry met twice lies together
}

bool ranks_after(const Match &a, const Match &b) { return ranks_before(b, a); }

// Whether a word of the match at was offered before it: by the matches
// walked before, which lie from end - 1 (the first) down to at, or earlier
// in its own list.
bool offered_before(const Match *at, const Match *end, const ZAMOKU_ListElement *word)
{
    for (const Match *m = end; m-- != at;) {
        if (m->entry == nullptr) continue;  // could not be brought in: it offered nothing
        for (const ZAMOKU_ListElement *w = m->entry->vals->begin->next; w != m->entry->vals->end; w = w->next) {
            if (w == word) return false;  // reached the word itself: none before it
            if (ZAMOKU_str_equal(w->val, word->val)) return true;
        }
    }
    return false;
}

// An array grown as its items come; failed once memory ran out, and
// nothing more is added then.
template <typename T> struct Grown {
    T *at = nullptr;
    size_t count = 0, cap = 0;
    bool failed = false;

    Grown() = default;
    Grown(const Grown &) = delete;
    Grown &operator=(const Grown &) = delete;
    ~Grown() { std::free(at); }
    void add(const T &item)
    {
        if (failed) return;
        if (count == cap) {
            size_t n = cap * 2 + 16;
            auto *grown = static_cast<T *>(ZAMOKU_realloc(at, n * sizeof(T)));
            if (grown == nullptr) {
                failed = true;
                return;
            }
            at = grown;
            cap = n;
        }
        at[count++] = item;
    }
};

// The matches found so far.
using Matches = Grown<Match>;

// An entry of the map that begins with the prefix, its list made if its
// candidates were still read in place.
void add_entry(ZAMOKU_Dictionary *dict, Matches &out, ZAMOKU_HashElement *e)
{
    if (zamoku_dict_values(dict, e) == nullptr) out.failed = true;
    else if (offers_words(e)) out.add(Match{e, e->key, learned(e), e->seq});
}

// The first place of img's reading order whose reading does not come before
// prefix; past: nor begins with it.  False when a place met names no whole
// record.
bool order_bound(const ZAMOKU_Image *img, const ZAMOKU_Char *prefix, bool past, uint32_t *at)
{
    uint32_t lo = 0, hi = img->order_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        ZAMOKU_ImageEntry e;
        if (!zamoku_image_order_entry(img, mid, &e)) return false;
        bool before = compare(e.reading, prefix) < 0 || (past && starts_with(e.reading, prefix));
        if (before) lo = mid + 1;
        else hi = mid;
    }
    *at = lo;
    return true;
}

// Whether a reading the map does not hold would bring words in: the record
// e of image i has some, or a later image's record of it has.
bool brings_words(const ZAMOKU_Dictionary *dict, int i, const ZAMOKU_ImageEntry &e)
{
    if (e.count > 0) return true;
    for (int j = i + 1; j < dict->image_count; j++) {
        ZAMOKU_ImageEntry later;
        if (zamoku_image_find(&dict->images[j], e.reading, &later) && (later.line != nullptr || later.count > 0))
            return true;
    }
    return false;
}

// Adds the readings of image i's reading order that begin with prefix.  A
// reading the map holds is its entry; one an earlier image holds is that
// image's to give.  False when the order is found damaged: a place met
// names no whole record, or the range found holds a reading that does not
// begin with prefix or is out of order.
bool add_ordered(ZAMOKU_Dictionary *dict, int i, const ZAMOKU_Char *prefix, Matches &out)
{
    const ZAMOKU_Image *img = &dict->images[i];
    uint32_t first, last;
    if (!order_bound(img, prefix, false, &first) || !order_bound(img, prefix, true, &last)) return false;
    const ZAMOKU_Char *before = nullptr;
    for (uint32_t k = first; k < last; k++) {
        ZAMOKU_ImageEntry e;
        if (!zamoku_image_order_entry(img, k, &e) || !starts_with(e.reading, prefix) ||
            (before != nullptr && compare(before, e.reading) >= 0))
            return false;
        before = e.reading;
        if (!completes(e.reading)) continue;
        if (ZAMOKU_HashElement *held = zamoku_map_entry(dict->map, e.reading)) {
            add_entry(dict, out, held);
            continue;
        }
        bool earlier = false;  // an earlier image without an order has been brought in
        for (int j = 0; j < i && !earlier; j++) {
            ZAMOKU_ImageEntry other;
            earlier = dict->images[j].order != nullptr && zamoku_image_find(&dict->images[j], e.reading, &other);
        }
        if (!earlier && brings_words(dict, i, e)) out.add(Match{nullptr, e.reading, false, img->first_seq + e.number});
    }
    return true;
}

// The readings that begin with prefix, in no order, an entry perhaps twice
// (sorted here and met in an order); -1 when memory ran out, else the image
// whose reading order was found damaged, or image_count when none was.
int gather(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *prefix, Matches &out)
{
    ZAMOKU_CompletionIndex *index = current_index(dict);
    if (index == nullptr) return -1;
    ZAMOKU_HashElement **end = index->entries + index->count;
    ZAMOKU_HashElement **e = std::lower_bound(
        index->entries, end, prefix, [](const ZAMOKU_HashElement *h, const ZAMOKU_Char *p) { return compare(h->key, p) < 0; });
    for (; e != end && starts_with((*e)->key, prefix); e++) add_entry(dict, out, *e);
    for (int i = 0; i < dict->image_count; i++)
        if (dict->images[i].order != nullptr && !add_ordered(dict, i, prefix, out)) return i;
    return out.failed ? -1 : dict->image_count;
}

using Offer = ZAMOKU_CompletionIndex::Offer;

// The words offered so far, best first.
using Offers = Grown<Offer>;

// A reading of an image's order comes into the map only when the walk
// reaches it, so that a completion brings in the readings it offers and
// those ranked before them, no more.  The matches are taken best first from
// a heap, since a walk seldom goes past a few of the many a short prefix
// finds.  A damaged reading order is given up (with a message): that
// image's readings are then sorted as an image without one has them, and
// the completion made again.  The first want words offered go to out;
// false when memory ran out.
bool offer(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *prefix, size_t want, Offers &out)
{
    Matches matches;
    for (int damaged; (damaged = gather(dict, prefix, matches)) != dict->image_count;) {
        if (damaged < 0) return false;
        zamoku_set_error("a damaged reading order in a dictionary image: its readings are sorted instead");
        dict->images[damaged].order = nullptr;
        dict->images[damaged].order_count = 0;
        matches.count = 0;
    }
    Match *m = matches.at, *end = matches.at + matches.count;
    std::make_heap(m, end, ranks_after);
    for (size_t heap = matches.count; heap > 0 && out.count < want;) {
        std::pop_heap(m, m + heap, ranks_after);  // the best left goes to m[heap - 1]
        Match &cur = m[--heap];
        if (cur.entry != nullptr && &cur + 1 != end && (&cur)[1].entry == cur.entry)
            continue;  // one entry met twice is walked once
        if (cur.entry == nullptr && (cur.entry = zamoku_dict_entry(dict, cur.reading)) == nullptr) continue;
        for (ZAMOKU_ListElement *w = cur.entry->vals->begin->next; w != cur.entry->vals->end && out.count < want;
             w = w->next)
            if (!offered_before(&cur, end, w)) out.add(Offer{cur.entry->key, w->val});
    }
    return !out.failed;
}

// What the last completion worked out, if it still holds for prefix.
ZAMOKU_CompletionIndex *kept_offers(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *prefix)
{
    ZAMOKU_CompletionIndex *index = dict->completion;
    bool kept = index != nullptr && index->prefix != nullptr && index->changes == dict->changes &&
                ZAMOKU_str_equal(index->prefix, prefix);
    return kept ? index : nullptr;
}

} // namespace

void zamoku_completion_free(ZAMOKU_CompletionIndex *index)
{
    if (index == nullptr) return;
    std::free(index->prefix);
    std::free(index->offers);
    std::free(index->entries);
    std::free(index);
}

// A walk is made again only for a word past those kept: for twice as many
// as were kept, so that asking for each word in turn costs a few walks.
int zamoku_dict_completion(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *prefix, int i, const ZAMOKU_Char **reading,
                           const ZAMOKU_Char **word)
{
    if (i < 0 || prefix == nullptr || *prefix == 0) return 0;
    const size_t n = static_cast<size_t>(i);
    ZAMOKU_CompletionIndex *kept = kept_offers(dict, prefix);
    const Offer *offers = kept != nullptr ? kept->offers : nullptr;
    size_t offered = kept != nullptr ? kept->offered : 0;
    Offers found;
    if (kept == nullptr || (n >= offered && !kept->all)) {
        size_t want = std::max(kept == nullptr ? 8 : 2 * offered, n + 1);
        if (!offer(dict, prefix, want, found)) return 0;
        offers = found.at;
        offered = found.count;
        ZAMOKU_CompletionIndex *index = dict->completion;  // the walk may have made it again
        // Kept where there is room for them; else this answer is this walk's alone.
        if (ZAMOKU_Char *copy = index != nullptr ? ZAMOKU_Str_new(prefix) : nullptr) {
            std::free(index->prefix);
            std::free(index->offers);
            index->prefix = copy;
            index->changes = dict->changes;
            index->offers = found.at;
            index->offered = found.count;
            index->all = found.count < want;
            found.at = nullptr;
        }
    }
    if (n >= offered) return 0;
    *reading = offers[n].reading;
    *word = offers[n].word;
    return 1;
}
