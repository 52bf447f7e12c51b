// SPDX-License-Identifier: Zlib
/* keys.h: key descriptions, the command names, the bindings of keys to
 * commands, and the cache that finds a recent key's binding.  A binding
 * holds the command's row number; what the row runs in each mode is the
 * context's, a layer above. */
#ifndef ZAMOKU_KEYS_H
#define ZAMOKU_KEYS_H

#include "text.h"

/* The number of input modes: the cells of a command-table row. */
#define ZAMOKU_MODE_COUNT 7

/* ZAMOKU_COMMAND_COUNT: the rows of the command table, counted at build
 * time from the table itself. */
#include "command_count"

typedef struct ZAMOKU_KeybindElement ZAMOKU_KeybindElement;
struct ZAMOKU_KeybindElement {
    SDL_keysym key;
    int command;  /* the row of the command table it runs */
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

#ifdef __cplusplus
namespace zamoku {
/* keybind: a key record's symbol as a plain number: a C caller may store any
 * value there, beyond the symbols the enumeration names. */
ZAMOKU_HIDDEN unsigned sym_of(const SDL_keysym &key);

/* keybind: the row of the command with that name (case matters, whole
 * name), or -1. */
ZAMOKU_HIDDEN int command_index(const char *name);

/* keybind: the element a key finds (the first from the front that matches
 * it), or null; and the row of its command, or -1 when no element does. */
ZAMOKU_HIDDEN const ZAMOKU_KeybindElement *Keybind_find(ZAMOKU_Keybind *keybind, const SDL_keysym &key);
ZAMOKU_HIDDEN int Keybind_command_of(ZAMOKU_Keybind *keybind, const SDL_keysym &key);
} // namespace zamoku
#endif

#endif /* ZAMOKU_KEYS_H */
