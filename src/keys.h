// SPDX-License-Identifier: Zlib
/* keys.h: key descriptions, the command names, the bindings of keys to
 * commands, the cache that finds a recent key's binding, and the keys of
 * SDL's events as the library's own.  A binding holds the command's row
 * number; what the row runs in each mode is the context's, a layer above. */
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
    ZAMOKU_Key key;  /* as described or given, never the empty key */
    int command;     /* the row of the command table it runs */
    ZAMOKU_KeybindElement *next;
};

/* The bindings found for recent keys, by what a key is matched on: the same
 * key pressed again is found without walking the list.  Emptied whenever a
 * binding is made. */
#define ZAMOKU_KEY_CACHE 64
typedef struct {
    uint32_t sym;
    uint32_t c;                      /* the character matched on */
    unsigned char classes;           /* 1: control, 2: meta, 4: entry in use */
    ZAMOKU_KeybindElement *element;  /* or null: no binding */
} ZAMOKU_KeyCacheEntry;

struct ZAMOKU_Keybind {
    ZAMOKU_KeybindElement *top;
    ZAMOKU_KeyCacheEntry cache[ZAMOKU_KEY_CACHE];
};

/* The named keys that are not characters, each X(name) for the SDL symbol
 * SDLK_name and the library's ZAMOKU_KEY_name, which SDL 1.2 and SDL2 name
 * alike: the one list both key translations are made from. */
#define ZAMOKU_NAMED_KEYS(X)                                                                      \
    X(UP) X(DOWN) X(RIGHT) X(LEFT) X(INSERT) X(HOME) X(END) X(PAGEUP) X(PAGEDOWN) X(F1) X(F2) X(F3) \
    X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(F13) X(F14) X(F15) X(HELP) X(KP_ENTER)

#ifdef __cplusplus
namespace zamoku {
#if SDL_MAJOR_VERSION < 2
/* keys_sdl1: a key record's symbol as a plain number: a C caller may store
 * any value there, beyond the symbols the enumeration names. */
ZAMOKU_HIDDEN unsigned sym_of(const SDL_keysym &key);
/* keys_sdl1: an SDL 1.2 key record as the library's key. */
ZAMOKU_HIDDEN ZAMOKU_Key key_of(const SDL_keysym &key);
#else
/* keys_sdl2: an SDL2 key press as the library's key, with the character
 * the key stands for when it types no text (a control code for Ctrl with
 * a letter, 13 for RET), as SDL 1.2 gave it. */
ZAMOKU_HIDDEN ZAMOKU_Key key_of(const SDL_Keysym &key);
/* keys_sdl2: whether a key press also sends its text as SDL_TEXTINPUT, so
 * that the text, not the press, is the key. */
ZAMOKU_HIDDEN bool types_text(const SDL_Keysym &key);
/* keys_sdl2: whether the key is one that types text when no Ctrl or Meta
 * is held: with them, some platforms still send its text. */
ZAMOKU_HIDDEN bool types_text_without_modifiers(const SDL_Keysym &key);
#endif

/* keybind: the row of the command with that name (case matters, whole
 * name), or -1. */
ZAMOKU_HIDDEN int command_index(const char *name);

/* keybind: the element a key finds (the first from the front that matches
 * it), or null; and the row of its command, or -1 when no element does. */
ZAMOKU_HIDDEN const ZAMOKU_KeybindElement *Keybind_find(ZAMOKU_Keybind *keybind, const ZAMOKU_Key &key);
ZAMOKU_HIDDEN int Keybind_command_of(ZAMOKU_Keybind *keybind, const ZAMOKU_Key &key);
} // namespace zamoku
#endif

#endif /* ZAMOKU_KEYS_H */
