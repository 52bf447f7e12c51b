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
};

ZAMOKU_NodePool list_pool = {sizeof(ListBlock), nullptr, nullptr, nullptr, nullptr, 0};
ZAMOKU_NodePool element_pool = {sizeof(ZAMOKU_ListElement), nullptr, nullptr, nullptr, nullptr, 0};

bool is_sentinel_of(const ZAMOKU_StrList *list, const ZAMOKU_ListElement *e)
{
    return e == list->begin || e == list->end;
}

template <bool free_values>
void list_delete(ZAMOKU_StrList *list)
{
    if (list == nullptr) return;
    for (ZAMOKU_ListElement *e = list->begin, *next; e != nullptr; e = next) {
        next = e->next;
        if (is_sentinel_of(list, e)) continue;
        if (free_values) std::free(e->val);
        zamoku_node_free(&element_pool, e);
    }
    zamoku_node_free(&list_pool, list);  // the block, sentinels included
}

} // namespace

ZAMOKU_StrList *ZAMOKU_StrList_new(void)
{
    auto *b = static_cast<ListBlock *>(zamoku_node_alloc(&list_pool));
    if (b == nullptr) return nullptr;
    b->list.begin = &b->begin;
    b->list.end = &b->end;
    b->begin = {&b->end, nullptr, nullptr, 0};
    b->end = {nullptr, &b->begin, nullptr, 0};
    return &b->list;
}

ZAMOKU_ListElement *ZAMOKU_StrList_find(ZAMOKU_StrList *list, const ZAMOKU_Char *str)
{
    for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
        if (ZAMOKU_str_equal(e->val, str)) return e;
    return nullptr;
}

int zamoku_list_insert(ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save)
{
    auto *e = static_cast<ZAMOKU_ListElement *>(zamoku_node_alloc(&element_pool));
    if (e == nullptr) return 0;
    e->val = val;
    e->save = save;
    e->prev = locate->prev;
    e->next = locate;
    locate->prev->next = e;
    locate->prev = e;
    return 1;
}

int zamoku_list_push(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save)
{
    return zamoku_list_insert(list->end, val, save);
}

int zamoku_list_shift(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save)
{
    return zamoku_list_insert(list->begin->next, val, save);
}

// locate alone says where the element goes.
void ZAMOKU_StrList_insert(ZAMOKU_StrList *, ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save)
{
    zamoku_list_insert(locate, val, save);
}

void ZAMOKU_StrList_push(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save) { zamoku_list_push(list, val, save); }

void ZAMOKU_StrList_shift(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save) { zamoku_list_shift(list, val, save); }

void ZAMOKU_StrList_delete(ZAMOKU_StrList *list) { list_delete<false>(list); }

void ZAMOKU_StrList_delete_all(ZAMOKU_StrList *list) { list_delete<true>(list); }
