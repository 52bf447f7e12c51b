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
    return context->parent_context != nullptr ? context->parent_context->henkan_key->buf : nullptr;
}

int ZAMOKU_Context_get_candidate_count(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    if (context->dict_item == nullptr || ZAMOKU_DictItem_get_current(context->dict_item) == nullptr) return 0;
    ZAMOKU_DictionaryItem walker = *context->dict_item;  // the context's cursor stays
    int count = ZAMOKU_DictItem_get_count(&walker) + 1;
    for (; !ZAMOKU_DictItem_is_end(&walker); count++) ZAMOKU_DictItem_next(&walker);
    return count;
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
