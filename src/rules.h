// SPDX-License-Identifier: Zlib
/* rules.h: the romaji-kana rule table, read from a rule file and walked by
 * the first character of the pending romaji. */
#ifndef ZAMOKU_RULES_H
#define ZAMOKU_RULES_H

#include "containers.h"

struct ZAMOKU_RomKanaElement {
    ZAMOKU_RomKanaElement *next;
    ZAMOKU_Char *key;
    ZAMOKU_Char *next_state;
    ZAMOKU_Char *hiragana;
    ZAMOKU_Char *katakana;
    ZAMOKU_RomKanaElement *next_same_first;  /* the next rule whose key starts alike */
};

/* Rules whose keys start with the same character, in table order: only
 * those can match a pending text that starts with it.  Slot 128 chains keys
 * starting beyond ASCII; slot 0 the empty keys. */
#define ZAMOKU_RULE_CHAINS 129

struct ZAMOKU_RomKanaRuleTable {
    ZAMOKU_RomKanaElement *top;
    ZAMOKU_RomKanaElement *by_first[ZAMOKU_RULE_CHAINS];
};

#endif /* ZAMOKU_RULES_H */
