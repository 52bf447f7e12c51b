// SPDX-License-Identifier: Zlib
/* dictionary.h: readings mapped to their candidate lists, loaded from and
 * saved to dictionary files, and the item that walks one reading's
 * candidates. */
#ifndef ZAMOKU_DICTIONARY_H
#define ZAMOKU_DICTIONARY_H

#include "containers.h"

/* A user file that a dictionary took only in part, by its identity. */
typedef struct ZAMOKU_PartialFile ZAMOKU_PartialFile;
struct ZAMOKU_PartialFile {
    ZAMOKU_PartialFile *next;
    unsigned long long dev, ino;
};

struct ZAMOKU_Dictionary {
    ZAMOKU_Map *map;
    /* User files whose load failed part way: saving over one of them would
     * lose the words that were not read, so no save replaces them.  When
     * such a file could not even be named, no save is made at all. */
    ZAMOKU_PartialFile *partial;
    int refuse_saves;
};

struct ZAMOKU_DictionaryItem {
    ZAMOKU_Dictionary *dict;
    const ZAMOKU_Char *hiragana;
    ZAMOKU_StrList *kanji;
    ZAMOKU_ListElement *cur;
};

#ifdef __cplusplus
extern "C" {
#endif

/* dictionary: ZAMOKU_Dict_add_empty_yomi that says whether the dictionary
 * kept yomi (1) or it is still the caller's (0). */
ZAMOKU_HIDDEN int zamoku_dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi);

/* dictionary: whether the user dictionary can keep word as a candidate of
 * reading in the current encoding: a registration that could not be saved
 * is refused rather than lost. */
ZAMOKU_HIDDEN int zamoku_dict_can_keep(const ZAMOKU_Char *reading, const ZAMOKU_Char *word);

/* dictionary: ZAMOKU_Dict_get whose item names the dictionary's own copy of
 * the key, valid as long as the dictionary. */
ZAMOKU_HIDDEN ZAMOKU_DictionaryItem *zamoku_dict_get_own(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_DICTIONARY_H */
