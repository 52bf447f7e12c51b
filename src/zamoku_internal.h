/* zamoku_internal.h: the bodies of the library's structures and the functions
 * its modules share.  Nothing here is exported from the shared library. */
#ifndef ZAMOKU_INTERNAL_H
#define ZAMOKU_INTERNAL_H

#include "zamoku.h"

#define ZAMOKU_HIDDEN __attribute__((visibility("hidden")))

/* A growable Str: len characters in buf, max elements allocated (the
 * terminating 0 included). */
struct ZAMOKU_XStr {
    ZAMOKU_Char *buf;
    int len;
    int max;
};

/* One element of a string list; the sentinels carry no value. */
struct ZAMOKU_ListElement {
    ZAMOKU_ListElement *next;
    ZAMOKU_ListElement *prev;
    ZAMOKU_Char *val;
    int save;  /* 1: the value belongs in the user dictionary */
};

struct ZAMOKU_StrList {
    ZAMOKU_ListElement *begin;
    ZAMOKU_ListElement *end;
};

typedef struct ZAMOKU_HashElement ZAMOKU_HashElement;
struct ZAMOKU_HashElement {
    ZAMOKU_HashElement *next;
    ZAMOKU_Char *key;
    ZAMOKU_StrList *vals;
};

struct ZAMOKU_Map {
    ZAMOKU_HashElement **table;
    int table_size;
};

struct ZAMOKU_RomKanaElement {
    ZAMOKU_RomKanaElement *next;
    ZAMOKU_Char *key;
    ZAMOKU_Char *next_state;
    ZAMOKU_Char *hiragana;
    ZAMOKU_Char *katakana;
};

struct ZAMOKU_RomKanaRuleTable {
    ZAMOKU_RomKanaElement *top;
};

struct ZAMOKU_Dictionary {
    ZAMOKU_Map *map;
};

struct ZAMOKU_DictionaryItem {
    ZAMOKU_Dictionary *dict;
    const ZAMOKU_Char *hiragana;
    ZAMOKU_StrList *kanji;
    ZAMOKU_ListElement *cur;
};

typedef struct ZAMOKU_KeybindElement ZAMOKU_KeybindElement;
struct ZAMOKU_KeybindElement {
    SDL_keysym key;
    const ZAMOKU_Command *commands;  /* a row of the command table */
    ZAMOKU_KeybindElement *next;
};

struct ZAMOKU_Keybind {
    ZAMOKU_KeybindElement *top;
};

struct ZAMOKU_Context {
    ZAMOKU_Dictionary *dict;
    ZAMOKU_RomKanaRuleTable *rule_table;
    ZAMOKU_XStr *str;
    int cursor_pos;
    ZAMOKU_XStr *prefix;
    ZAMOKU_XStr *henkan_key;
    int henkan_buf_pos;
    ZAMOKU_Char okuri_char;
    ZAMOKU_XStr *henkan_okurigana;
    ZAMOKU_DictionaryItem *dict_item;
    int katakana_on;
    ZAMOKU_XStr *display_str;
    ZAMOKU_XStr *minibuffer_str;
    ZAMOKU_Mode mode;
    int use_minibuffer;
    ZAMOKU_Context *child_context;
    ZAMOKU_Context *parent_context;
    ZAMOKU_XStr *cut_buffer;
    int marked_point;
    ZAMOKU_Keybind *keybind;
};

#ifdef __cplusplus
extern "C" {
#endif

/* utils: reports exhausted memory to the current handler without allocating;
 * used where a size cannot even be computed without overflow. */
ZAMOKU_HIDDEN void zamoku_report_memerror(void);

/* utils: allocation fault injection for tests.  When positive, the counter is
 * decremented by every allocation, and the allocation that brings it to 0
 * fails as if memory were exhausted. */
ZAMOKU_HIDDEN extern long zamoku_fail_alloc_countdown;

/* char: the current encoding as one of the three values; an encoding set to
 * any other number reads and writes as EUC-JP. */
ZAMOKU_HIDDEN ZAMOKU_Encoding zamoku_encoding_index(void);

/* char: the next character of s at *pos in the current encoding, skipping
 * bytes that form no character; 0 at the end, with *pos on the terminator. */
ZAMOKU_HIDDEN ZAMOKU_Char zamoku_next_char(const char *s, int *pos);

/* char: decodes all of s into out (room for one element per byte plus one),
 * leaving out bytes that form no character; returns the count stored. */
ZAMOKU_HIDDEN int zamoku_decode(const char *s, ZAMOKU_Char *out);

/* char: debugging aid, writes str to stdout in the current encoding. */
ZAMOKU_HIDDEN void print_Str(const ZAMOKU_Char *str);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_INTERNAL_H */
