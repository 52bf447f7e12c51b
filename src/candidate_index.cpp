// SPDX-License-Identifier: Zlib
// candidate_index.cpp: the index that finds a duplicate among a reading's
// candidates without walking a long list, kept for the span of one load or
// merge.
#include <cstdlib>

#include "dictionary.h"

namespace {

using zamoku::CandidateIndex;
using zamoku::CandidateSlot;

constexpr int short_list = 16;  // lists searched for duplicates without an index

uint64_t slot_hash(const ZAMOKU_StrList *list, uint64_t h)
{
    return h ^ reinterpret_cast<uintptr_t>(list) * 0x9E3779B97F4A7C15u;
}

void index_put(CandidateIndex *ci, const CandidateSlot &slot)
{
    size_t i = slot.hash & ci->mask;
    while (ci->slots[i].e != nullptr) i = (i + 1) & ci->mask;
    ci->slots[i] = slot;
    ci->count++;
}

// Room for one more, the index kept at most half full.
bool index_room(CandidateIndex *ci)
{
    if (ci->slots != nullptr && 2 * (ci->count + 1) <= ci->mask + 1) return true;
    size_t n = ci->slots == nullptr ? 1024 : 2 * (ci->mask + 1);
    auto *slots = static_cast<CandidateSlot *>(ZAMOKU_malloc(n * sizeof(CandidateSlot)));
    if (slots == nullptr) return false;
    for (size_t i = 0; i < n; i++) slots[i].e = nullptr;
    CandidateSlot *old = ci->slots;
    size_t old_n = old != nullptr ? ci->mask + 1 : 0;
    ci->slots = slots;
    ci->mask = n - 1;
    ci->count = 0;
    for (size_t i = 0; i < old_n; i++)
        if (old[i].e != nullptr) index_put(ci, old[i]);
    std::free(old);
    return true;
}

bool index_add(CandidateIndex *ci, const ZAMOKU_StrList *list, ZAMOKU_ListElement *e, uint64_t h)
{
    if (!index_room(ci)) return false;
    index_put(ci, {list, e, slot_hash(list, h)});
    return true;
}

bool index_has_list(const CandidateIndex *ci, const ZAMOKU_StrList *list)
{
    if (ci->slots == nullptr) return false;
    for (size_t i = slot_hash(list, 0) & ci->mask; ci->slots[i].e != nullptr; i = (i + 1) & ci->mask)
        if (ci->slots[i].e == list->begin) return true;
    return false;
}

// Indexes every candidate of list and marks it indexed.  On exhaustion the
// index is given up: a half-indexed list would hide duplicates.
bool index_list(CandidateIndex *ci, ZAMOKU_StrList *list)
{
    bool ok = index_add(ci, list, list->begin, 0);
    for (ZAMOKU_ListElement *e = list->begin->next; ok && e != list->end; e = e->next)
        ok = index_add(ci, list, e, zamoku_keyed_hash(e->val));
    if (!ok) {
        std::free(ci->slots);
        ci->slots = nullptr;
        ci->broken = true;
    }
    return ok;
}

} // namespace

zamoku::CandidateIndex::~CandidateIndex() { std::free(slots); }

zamoku::Found zamoku::find_candidate(CandidateIndex *ci, ZAMOKU_StrList *list, const ZAMOKU_Char *val)
{
    int n = 0;
    for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) {
        if (n++ == short_list) goto long_list;
        if (ZAMOKU_str_equal(e->val, val)) return {e, false, 0};
    }
    return {nullptr, false, 0};
long_list:
    if (ci->broken || (!index_has_list(ci, list) && !index_list(ci, list)))
        return {ZAMOKU_StrList_find(list, val), false, 0};
    uint64_t h = zamoku_keyed_hash(val), sh = slot_hash(list, h);
    for (size_t i = sh & ci->mask; ci->slots[i].e != nullptr; i = (i + 1) & ci->mask) {
        const CandidateSlot &s = ci->slots[i];
        if (s.hash == sh && s.list == list && s.e != list->begin && ZAMOKU_str_equal(s.e->val, val))
            return {s.e, true, h};
    }
    return {nullptr, true, h};
}

void zamoku::index_pushed(CandidateIndex *ci, ZAMOKU_StrList *list, const Found &f)
{
    if (f.indexed && !index_add(ci, list, list->end->prev, f.hash)) {
        std::free(ci->slots);  // the list is no longer wholly indexed
        ci->slots = nullptr;
        ci->broken = true;
    }
}
