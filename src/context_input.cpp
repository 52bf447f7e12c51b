// SPDX-License-Identifier: Zlib
// context_input.cpp: romaji typed into a context becomes kana through the
// rule table; the kakutei-mode handlers for text, the kana switch and space.
#include "context.h"

namespace zamoku {

namespace {

ZAMOKU_Char *get_kana(ZAMOKU_RomKanaElement *kana, int katakana_on)
{
    return katakana_on ? kana->katakana : kana->hiragana;
}

// Inserts text into target at *pos and moves *pos past what went in.
void insert_at(ZAMOKU_XStr *target, int *pos, const ZAMOKU_Char *text)
{
    int before = target->len;
    ZAMOKU_XStr_insert_Str(target, *pos, text);
    *pos += target->len - before;
}

} // namespace

// Resolves as much of prefix as can be decided now.  Every pass either
// stops or shortens the pending text, so the loop ends.  Characters dropped
// from the front only move where the pending text starts; the prefix is
// moved once at the end, so a long pending text costs no more than its length.
void resolve_romkana(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_XStr *prefix, ZAMOKU_XStr *inserted_str, int *pos,
                     int katakana_on)
{
    int from = 0;  // the pending text is prefix->buf + from
    while (from < prefix->len) {
        ZAMOKU_Char *text = prefix->buf + from;
        int len = prefix->len - from;
        ZAMOKU_RomKanaElement *rule = nullptr;
        switch (ZAMOKU_RomKanaRuleTable_get(table, text, &rule)) {
        case ZAMOKU_RomKana_SomeCandidates:
        case ZAMOKU_RomKana_UnresolvedCandidate:
            zamoku_xstr_delete_range(prefix, 0, from);
            return;  // the next character decides
        case ZAMOKU_RomKana_OneCandidate:
            insert_at(inserted_str, pos, get_kana(rule, katakana_on));
            ZAMOKU_XStr_copy_Str(prefix, rule->next_state);
            return;
        case ZAMOKU_RomKana_NoCandidate:
            break;
        }
        if (len == 1) {  // a character that begins no rule is dropped
            ZAMOKU_XStr_clear(prefix);
            return;
        }
        ZAMOKU_Char last = text[len - 1];
        text[len - 1] = 0;  // look up the text less its last character
        ZAMOKU_RomKanaSolveState shorter = ZAMOKU_RomKanaRuleTable_get(table, text, &rule);
        text[len - 1] = last;
        if (shorter == ZAMOKU_RomKana_UnresolvedCandidate) {
            insert_at(inserted_str, pos, get_kana(rule, katakana_on));
            prefix->buf[0] = last;  // only the last character stays pending
            prefix->buf[1] = 0;
            prefix->len = 1;
            from = 0;
        } else {
            from++;
        }
    }
    ZAMOKU_XStr_clear(prefix);
}

// Closes a reading's romaji for good.  Nothing pending is nothing to close:
// an empty prefix is not looked up, or a rule with an empty key would add
// its kana to every reading.
void resolve_finish(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_XStr *prefix, ZAMOKU_XStr *inserted_str, int *pos)
{
    if (prefix->len > 0) {
        ZAMOKU_RomKanaElement *rule = nullptr;
        if (ZAMOKU_RomKanaRuleTable_get(table, prefix->buf, &rule) == ZAMOKU_RomKana_UnresolvedCandidate)
            insert_at(inserted_str, pos, rule->hiragana);
    }
    ZAMOKU_XStr_clear(prefix);
}

void normal_on_j_kakutei_mode(ZAMOKU_Context *context, int key)
{
    if (!zamoku_is_text_key(key)) return;
    Context_unset_mark(context);
    ZAMOKU_XStr_insert_Char(context->prefix, context->prefix->len, static_cast<ZAMOKU_Char>(key));
    int at = context->cursor_pos, before = context->str->len;  // the kana go in at the cursor, one after another
    resolve_romkana(context->rule_table, context->prefix, context->str, &context->cursor_pos, context->katakana_on);
    zamoku_line_changed(context, at, 0, context->str->len - before);
}

void toggle_katakana_on_j_kakutei_mode(ZAMOKU_Context *context, int)
{
    ZAMOKU_XStr_clear(context->prefix);
    context->katakana_on = !context->katakana_on;
}

void space_on_j_kakutei_mode(ZAMOKU_Context *context, int)
{
    Context_unset_mark(context);
    ZAMOKU_XStr_clear(context->prefix);
    ZAMOKU_Context_insert_Char(context, ' ');
}

} // namespace zamoku
