// SPDX-License-Identifier: Zlib
// context_state.cpp: what an application reads of a context to draw its own
// input UI: the mode, the kana, open registrations and the candidates.
#include "context.h"

ZAMOKU_Mode ZAMOKU_Context_get_mode(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return ZAMOKU_J_KAKUTEI_MODE;
    return context->mode;
}

int ZAMOKU_Context_get_katakana_on(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    return context->katakana_on != 0;
}

int ZAMOKU_Context_is_in_word_register_mode(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    return context->child_context != nullptr;
}

int ZAMOKU_Context_get_registration_depth(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    int depth = 0;
    for (const ZAMOKU_Context *c = context->child_context; c != nullptr; c = c->child_context) depth++;
    return depth;
}

ZAMOKU_Context *ZAMOKU_Context_get_registration_context(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    return context->child_context;
}

// The innermost registration registers under its parent's reading.
const ZAMOKU_Char *ZAMOKU_Context_get_registration_Str(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    while (context->child_context != nullptr) context = context->child_context;
    return context->parent_context != nullptr ? context->parent_context->reading->buf : nullptr;
}

namespace {

int candidate_count(ZAMOKU_Context *context)
{
    if (context->dict_item == nullptr || ZAMOKU_DictItem_get_current(context->dict_item) == nullptr) return 0;
    ZAMOKU_DictionaryItem walker = *context->dict_item;  // the context's cursor stays
    int count = ZAMOKU_DictItem_get_count(&walker) + 1;
    for (; !ZAMOKU_DictItem_is_end(&walker); count++) ZAMOKU_DictItem_next(&walker);
    return count;
}

// Whether the minibuffer lists a page of candidates: an open registration
// takes it over.
bool shows_candidate_page(ZAMOKU_Context *context)
{
    return context->child_context == nullptr && zamoku::Context_is_in_minibuffer_wordselect_mode(context);
}

// The page, from 1, that shows the candidate at index: pages begin after
// the candidates shown inline, one a page size.
int page_of(int index) { return (index - ZAMOKU_INLINE_CANDIDATES) / ZAMOKU_PAGE_SIZE + 1; }

} // namespace

int ZAMOKU_Context_get_candidate_count(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    return candidate_count(context);
}

int ZAMOKU_Context_get_candidate_index(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return -1;
    if (context->dict_item == nullptr || ZAMOKU_DictItem_get_current(context->dict_item) == nullptr) return -1;
    return ZAMOKU_DictItem_get_count(context->dict_item);
}

int ZAMOKU_Context_is_in_minibuffer_wordselect_mode(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    return zamoku::Context_is_in_minibuffer_wordselect_mode(context);
}

int ZAMOKU_Context_get_candidate_page(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard || !shows_candidate_page(context)) return 0;
    return page_of(ZAMOKU_DictItem_get_count(context->dict_item));
}

int ZAMOKU_Context_get_candidate_pages(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard || !shows_candidate_page(context)) return 0;
    return page_of(candidate_count(context) - 1);  // the last candidate's page
}
