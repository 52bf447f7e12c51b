/* dictionary.h: readings mapped to their candidate lists, loaded from and
 * saved to dictionary files, and the item that walks one reading's
 * candidates. */
#ifndef ZAMOKU_DICTIONARY_H
#define ZAMOKU_DICTIONARY_H

#include "containers.h"

struct ZAMOKU_Dictionary {
    ZAMOKU_Map *map;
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

/* dictionary: ZAMOKU_Dict_get whose item names the dictionary's own copy of
 * the key, valid as long as the dictionary. */
ZAMOKU_HIDDEN ZAMOKU_DictionaryItem *zamoku_dict_get_own(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_DICTIONARY_H */
