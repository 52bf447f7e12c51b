// SPDX-License-Identifier: Zlib
// list.cpp: doubly linked lists of Strs between two sentinels, each value
// carried with the flag that marks it for the user dictionary.
#include <cstdlib>

#include "containers.h"

namespace {

// A list and its two sentinels live in one block: the sentinels exist for
// the whole life of the list, so they need no allocations of their own.
struct ListBlock {
    ZAMOKU_StrList list;
    ZAMOKU_ListElement begin, end;
    ZAMOKU_ListPools *pools;  // null: the list's nodes are allocated one by one
};

ListBlock *block_of(const ZAMOKU_StrList *list)
{
    return reinterpret_cast<ListBlock *>(const_cast<ZAMOKU_StrList *>(list));  // the list comes first
}

void *node_alloc(ZAMOKU_NodePool *pool, size_t size)
{
    return pool != nullptr ? zamoku_node_alloc(pool) : ZAMOKU_malloc(size);
}

void node_free(ZAMOKU_NodePool *pool, void *node)
{
    if (pool != nullptr) zamoku_node_free(pool, node);
    else std::free(node);
}

ZAMOKU_NodePool *element_pool(const ZAMOKU_StrList *list)
{
    if (list == nullptr) return nullptr;
    ZAMOKU_ListPools *pools = block_of(list)->pools;
    return pools != nullptr ? &pools->elements : nullptr;
}

bool is_sentinel_of(const ZAMOKU_StrList *list, const ZAMOKU_ListElement *e)
{
    return e == list->begin || e == list->end;
}

template <bool free_values>
void list_delete(ZAMOKU_StrList *list)
{
    if (list == nullptr) return;
    ZAMOKU_NodePool *elements = element_pool(list);
    for (ZAMOKU_ListElement *e = list->begin, *next; e != nullptr; e = next) {
        next = e->next;
        if (is_sentinel_of(list, e)) continue;
        if (free_values) zamoku_list_free_value(e);
        node_free(elements, e);
    }
    ZAMOKU_ListPools *pools = block_of(list)->pools;
    node_free(pools != nullptr ? &pools->blocks : nullptr, block_of(list));  // the block, sentinels included
}

} // namespace

ZAMOKU_ListPools zamoku_list_pools(void)
{
    ZAMOKU_ListPools p{};
    p.blocks.size = sizeof(ListBlock);
    p.elements.size = sizeof(ZAMOKU_ListElement);
    return p;
}

ZAMOKU_StrList *zamoku_list_new(ZAMOKU_ListPools *pools)
{
    auto *b = static_cast<ListBlock *>(node_alloc(pools != nullptr ? &pools->blocks : nullptr, sizeof(ListBlock)));
    if (b == nullptr) return nullptr;
    b->list.begin = &b->begin;
    b->list.end = &b->end;
    b->begin = {&b->end, nullptr, nullptr, 0, 0};
    b->end = {nullptr, &b->begin, nullptr, 0, 0};
    b->pools = pools;
    return &b->list;
}

ZAMOKU_StrList *ZAMOKU_StrList_new(void) { return zamoku_list_new(nullptr); }

int zamoku_list_in(const ZAMOKU_StrList *list, const ZAMOKU_ListPools *pools)
{
    return block_of(list)->pools == pools;
}

void zamoku_list_free_value(ZAMOKU_ListElement *e)
{
    if (!e->borrowed) std::free(e->val);
}

void zamoku_list_free_values(ZAMOKU_StrList *list)
{
    for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) zamoku_list_free_value(e);
}

ZAMOKU_ListElement *ZAMOKU_StrList_find(ZAMOKU_StrList *list, const ZAMOKU_Char *str)
{
    for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
        if (ZAMOKU_str_equal(e->val, str)) return e;
    return nullptr;
}

namespace {

bool link_before(ZAMOKU_StrList *list, ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save, int borrowed)
{
    auto *e = static_cast<ZAMOKU_ListElement *>(node_alloc(element_pool(list), sizeof(ZAMOKU_ListElement)));
    if (e == nullptr) return false;
    *e = {locate, locate->prev, val, save, borrowed};
    locate->prev->next = e;
    locate->prev = e;
    return true;
}

} // namespace

int zamoku_list_insert(ZAMOKU_StrList *list, ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save)
{
    return link_before(list, locate, val, save, 0);
}

// The value is never written through: the mark keeps every delete from
// freeing it, and a copy is made wherever one must be owned.
int zamoku_list_push_borrowed(ZAMOKU_StrList *list, const ZAMOKU_Char *val, int save)
{
    return link_before(list, list->end, const_cast<ZAMOKU_Char *>(val), save, 1);
}

// The elements are taken from the pool in runs and linked in one pass: a
// record of a million candidates costs little more than reading it.
int zamoku_list_push_borrowed_texts(ZAMOKU_StrList *list, const uint32_t *texts, uint32_t count, int save)
{
    ZAMOKU_NodePool *pool = element_pool(list);
    ZAMOKU_ListElement *last = list->end->prev;
    const uint32_t *t = texts;
    uint32_t left = count;
    while (left > 0) {
        size_t got = 1;
        auto *run = static_cast<ZAMOKU_ListElement *>(
            pool != nullptr ? zamoku_node_alloc_run(pool, left, &got) : ZAMOKU_malloc(sizeof(ZAMOKU_ListElement)));
        if (run == nullptr) break;
        for (size_t i = 0; i < got; i++, t += *t + 2) {
            run[i] = {nullptr, last, const_cast<ZAMOKU_Char *>(t + 1), save, 1};
            last->next = &run[i];
            last = &run[i];
        }
        left -= static_cast<uint32_t>(got);
    }
    last->next = list->end;  // when memory ran out, after those pushed before
    list->end->prev = last;
    return left == 0 ? 1 : 0;
}

int zamoku_list_push(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save)
{
    return zamoku_list_insert(list, list->end, val, save);
}

int zamoku_list_shift(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save)
{
    return zamoku_list_insert(list, list->begin->next, val, save);
}

// locate alone says where the element goes; the list, when given, says where
// its node comes from.  Lists made through the public functions allocate
// their nodes one by one, so a null list does as well.
void ZAMOKU_StrList_insert(ZAMOKU_StrList *list, ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save)
{
    zamoku_list_insert(list, locate, val, save);
}

void ZAMOKU_StrList_push(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save) { zamoku_list_push(list, val, save); }

void ZAMOKU_StrList_shift(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save) { zamoku_list_shift(list, val, save); }

void ZAMOKU_StrList_delete(ZAMOKU_StrList *list) { list_delete<false>(list); }

void ZAMOKU_StrList_delete_all(ZAMOKU_StrList *list) { list_delete<true>(list); }
