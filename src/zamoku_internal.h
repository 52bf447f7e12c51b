/* zamoku_internal.h: the bodies of the library's structures and the functions
 * its modules share.  Nothing here is exported from the shared library. */
#ifndef ZAMOKU_INTERNAL_H
#define ZAMOKU_INTERNAL_H

#include <stdio.h>

#include "zamoku.h"

#define ZAMOKU_HIDDEN __attribute__((visibility("hidden")))

/* The number of input modes: the cells of a command-table row. */
#define ZAMOKU_MODE_COUNT 7

/* How deep word registrations may nest, and how often one key may be handed
 * back to its context by the handlers. */
#define ZAMOKU_MAX_REGISTRATION_DEPTH 8
#define ZAMOKU_MAX_REDISPATCH 8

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
    /* An index beside the buckets: open addressing over every entry by its
     * full hash, so that a lookup probes a few neighbouring slots instead of
     * walking a chain of scattered entries.  Null when it could not be
     * allocated; lookups then walk the chains. */
    ZAMOKU_HashElement **slots;
    uint32_t *slot_hash;
    uint32_t slot_mask;  /* slots - 1, a power of two less one */
    int count;           /* entries in the map */
};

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

/* The bindings found for recent keys, by what a key is matched on: the same
 * key pressed again is found without walking the list.  Emptied whenever a
 * binding is made. */
#define ZAMOKU_KEY_CACHE 64
typedef struct {
    unsigned sym;
    Uint16 c;                        /* the character matched on */
    unsigned char classes;           /* 1: control, 2: meta, 4: entry in use */
    ZAMOKU_KeybindElement *element;  /* or null: no binding */
} ZAMOKU_KeyCacheEntry;

struct ZAMOKU_Keybind {
    ZAMOKU_KeybindElement *top;
    ZAMOKU_KeyCacheEntry cache[ZAMOKU_KEY_CACHE];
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

/* A pool of nodes of one size; zero-initialise it with the size set. */
typedef struct {
    size_t size;
    void *free_list;
    unsigned char *cursor, *limit;  /* the unused end of the newest chunk */
    void *chunks;
    long live;
} ZAMOKU_NodePool;

/* A buffer for whole lines of a data file, however long; buf is released
 * with free(). */
typedef struct {
    char *buf;
    size_t cap;
} ZAMOKU_LineBuffer;

#ifdef __cplusplus
extern "C" {
#endif

/* utils: reads the next whole line of f into lb, newline included when there
 * is one, as a zero-terminated string (a NUL byte inside ends its text); a
 * CR before the newline is dropped.  Returns the text's length, or -1 at the
 * end of the file.  A line too long for the memory left reads as empty. */
ZAMOKU_HIDDEN long zamoku_read_line(FILE *f, ZAMOKU_LineBuffer *lb);

/* utils: a node from the pool, or null when memory ran out; and its release. */
ZAMOKU_HIDDEN void *zamoku_node_alloc(ZAMOKU_NodePool *pool);
ZAMOKU_HIDDEN void zamoku_node_free(ZAMOKU_NodePool *pool, void *node);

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

/* char: the next field of line from *pos, ended by delimiter, a newline or
 * the end, as a new Str; *pos moves past it.  *pos must lie within the line.
 * Null (and *pos unchanged) when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_Char *zamoku_tokenize(const char *line, char delimiter, int *pos);

/* char: decodes all of s into out (room for one element per byte plus one),
 * leaving out bytes that form no character; returns the count stored. */
ZAMOKU_HIDDEN int zamoku_decode(const char *s, ZAMOKU_Char *out);

/* list: links val in before locate; 0 when memory ran out (val is then
 * still the caller's). */
ZAMOKU_HIDDEN int zamoku_list_insert(ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save);

/* hash: ZAMOKU_Map_set that tells whether the key and list were taken: 0
 * when memory ran out, and they are then still the caller's. */
ZAMOKU_HIDDEN int zamoku_map_set(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list);

/* hash: as zamoku_map_set for a key known to be absent. */
ZAMOKU_HIDDEN int zamoku_map_add(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list);

/* hash: makes room in the index for entries in all, to spare rebuilds. */
ZAMOKU_HIDDEN void zamoku_map_reserve(ZAMOKU_Map *map, long entries);

/* hash: the entry of key, or null. */
ZAMOKU_HIDDEN ZAMOKU_HashElement *zamoku_map_entry(ZAMOKU_Map *map, const ZAMOKU_Char *key);

/* dictionary: ZAMOKU_Dict_add_empty_yomi that says whether the dictionary
 * kept yomi (1) or it is still the caller's (0). */
ZAMOKU_HIDDEN int zamoku_dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi);

/* dictionary: ZAMOKU_Dict_get whose item names the dictionary's own copy of
 * the key, valid as long as the dictionary. */
ZAMOKU_HIDDEN ZAMOKU_DictionaryItem *zamoku_dict_get_own(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key);

/* hash: the map's hash of a key, as a test can observe it. */
ZAMOKU_HIDDEN uint32_t zamoku_hash_value(const ZAMOKU_Char *key);

#ifdef __cplusplus
}
/* keybind: a key record's symbol as a plain number: a C caller may store any
 * value there, beyond the symbols the enumeration names. */
ZAMOKU_HIDDEN unsigned zamoku_sym_of(const SDL_keysym &key);
extern "C" {
#endif

/* context: operations the mode handlers share. */
ZAMOKU_HIDDEN void Context_insert_XStr(ZAMOKU_Context *context, const ZAMOKU_XStr *xstr);
ZAMOKU_HIDDEN void ZAMOKU_XStr_chop(ZAMOKU_XStr *xstr);
ZAMOKU_HIDDEN void Context_unset_mark(ZAMOKU_Context *context);
ZAMOKU_HIDDEN void XStr_backspace(ZAMOKU_XStr *xstr, int *pos);
ZAMOKU_HIDDEN void Context_henkan_kakutei(ZAMOKU_Context *context);
ZAMOKU_HIDDEN void change_to_word_register_mode(ZAMOKU_Context *context);
ZAMOKU_HIDDEN int Context_is_in_word_register_mode(const ZAMOKU_Context *context);
ZAMOKU_HIDDEN int Context_is_in_minibuffer_wordselect_mode(ZAMOKU_Context *context);

/* context: whether a key character is text the handlers insert: printable
 * ASCII.  Others (0, controls, negative bytes from application bindings)
 * are ignored by every handler that inserts. */
ZAMOKU_HIDDEN bool zamoku_is_text_key(int key);

/* context_input: the romaji resolver and its closing step for a reading. */
ZAMOKU_HIDDEN void resolve_romkana(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_XStr *prefix, ZAMOKU_XStr *inserted_str,
                                   int *pos, int katakana_on);
ZAMOKU_HIDDEN void resolve_finish(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_XStr *prefix, ZAMOKU_XStr *inserted_str,
                                  int *pos);

/* context_input: a new Str, str in katakana when katakana is nonzero, else
 * in hiragana. */
ZAMOKU_HIDDEN ZAMOKU_Char *convert_hiragana_katakana(const ZAMOKU_Char *str, int katakana);

/* render: the UTF-8 text drawn for n characters of s in the encoding in
 * force, into out (room for 4 bytes a character and a terminator); returns
 * its length.  What has no Unicode form is drawn as U+FFFD. */
ZAMOKU_HIDDEN size_t zamoku_utf8_for_drawing(const ZAMOKU_Char *s, int n, char *out);

/* The mode handlers of the command table. */
#include "command_handlers"

/* char: debugging aid, writes str to stdout in the current encoding. */
ZAMOKU_HIDDEN void print_Str(const ZAMOKU_Char *str);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_INTERNAL_H */
