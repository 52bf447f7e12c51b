// SPDX-License-Identifier: Zlib
// keybind.cpp: key descriptions such as "C-j" or "SPC" as SDL key records,
// the command names, and the table that binds keys to commands by their row
// of the command table.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "keys.h"

namespace {

constexpr Uint16 control_bits = KMOD_LCTRL | KMOD_RCTRL;                        // 0x00C0
constexpr Uint16 meta_bits = KMOD_LALT | KMOD_RALT | KMOD_LMETA | KMOD_RMETA;   // 0x0F00

struct KeyStrTable {
    char str[15];
    SDLKey sym;
    Uint16 unicode;
};

constexpr KeyStrTable key_str_tbl[] = {
    {"SPC", SDLK_SPACE, 32},      {"BS", SDLK_BACKSPACE, 0},    {"TAB", SDLK_TAB, 9},
    {"DEL", SDLK_DELETE, 0},      {"RET", SDLK_RETURN, 0},      {"UP", SDLK_UP, 0},
    {"DOWN", SDLK_DOWN, 0},       {"RIGHT", SDLK_RIGHT, 0},     {"LEFT", SDLK_LEFT, 0},
    {"INSERT", SDLK_INSERT, 0},   {"HOME", SDLK_HOME, 0},       {"END", SDLK_END, 0},
    {"PAGEUP", SDLK_PAGEUP, 0},   {"PAGEDOWN", SDLK_PAGEDOWN, 0}, {"F1", SDLK_F1, 0},
    {"F2", SDLK_F2, 0},           {"F3", SDLK_F3, 0},           {"F4", SDLK_F4, 0},
    {"F5", SDLK_F5, 0},           {"F6", SDLK_F6, 0},           {"F7", SDLK_F7, 0},
    {"F8", SDLK_F8, 0},           {"F9", SDLK_F9, 0},           {"F10", SDLK_F10, 0},
    {"F11", SDLK_F11, 0},         {"F12", SDLK_F12, 0},         {"F13", SDLK_F13, 0},
    {"F14", SDLK_F14, 0},         {"F15", SDLK_F15, 0},         {"HELP", SDLK_HELP, 0},
    {"ESC", SDLK_ESCAPE, 0},      {"KP_ENTER", SDLK_KP_ENTER, 0},
    {"", SDLK_UNKNOWN, 0},
};
static_assert(sizeof key_str_tbl / sizeof *key_str_tbl == 33, "32 named keys and the terminator");

// Built from tools/commands.tbl: the names in the table's row order, and
// the default bindings in the order they are made.
constexpr const char *command_names[] = {
#include "command_names"
};
static_assert(sizeof command_names / sizeof *command_names == ZAMOKU_COMMAND_COUNT);

struct DefaultBinding {
    const char *key;
    int command;
};
constexpr DefaultBinding default_bindings[] = {
#include "command_defaults"
};

// All fields zero; value-initialised, as the browser's SDL makes the scancode
// an enumeration that a 0 does not initialise.
SDL_keysym empty_key() { return SDL_keysym{}; }

SDL_keysym named_key(const char *key)
{
    SDL_keysym k = empty_key();
    for (const KeyStrTable *row = key_str_tbl; row->str[0] != 0; row++)
        if (std::strcmp(row->str, key) == 0) {
            k.sym = row->sym, k.unicode = row->unicode;
            break;
        }
    return k;
}

SDL_keysym single_key(unsigned char c)
{
    SDL_keysym k = empty_key();
    if (c == ' ') k.sym = SDLK_SPACE, k.unicode = ' ';
    else if (c >= 0x21 && c <= 0x7E) k.unicode = c;
    return k;
}

// "X-" prefixes stack: each lowers the key's character and adds its
// modifier bits ("C-" control, "M-" alt and meta, any other letter none).
// They are taken in a loop, so a long chain of them costs no stack.
SDL_keysym convert(const char *key, size_t len)
{
    Uint16 mod = 0;
    bool prefixed = false;
    for (; len >= 2 && key[1] == '-'; key += 2, len -= 2) {
        if (key[0] == 'C') mod |= control_bits;
        else if (key[0] == 'M') mod |= meta_bits;
        prefixed = true;
    }
    SDL_keysym k = len == 0 ? empty_key() : len == 1 ? single_key(static_cast<unsigned char>(key[0])) : named_key(key);
    if (prefixed && k.unicode >= 'A' && k.unicode <= 'Z') k.unicode = static_cast<Uint16>(k.unicode - 'A' + 'a');
    k.mod = static_cast<SDLMod>(k.mod | mod);
    return k;
}

bool is_empty_key(const SDL_keysym &k) { return k.sym == 0 && k.unicode == 0; }

// A C caller may store any value in the enumerations of a key record, so
// they are read as plain integers.
unsigned mod_of(const SDL_keysym &k)
{
    std::make_unsigned_t<decltype(k.mod)> v;  // 32 bits in SDL 1.2, 16 in the browser's SDL
    std::memcpy(&v, &k.mod, sizeof v);
    return v;
}

bool control_of(const SDL_keysym &k) { return (mod_of(k) & control_bits) != 0; }
bool meta_of(const SDL_keysym &k) { return (mod_of(k) & meta_bits) != 0; }

// The character a key is matched by: its own, unless that is a control
// character, which SDL gives for Ctrl+letter; then its symbol's.
Uint16 match_char(const SDL_keysym &key)
{
    Uint16 u = key.unicode;
    if (u < 32 || u == 127) return static_cast<Uint16>(zamoku::sym_of(key) & 0xFFFF);
    return u;
}

ZAMOKU_KeybindElement *walk_table(ZAMOKU_Keybind *keybind, bool control, bool meta, Uint16 c, unsigned sym)
{
    for (ZAMOKU_KeybindElement *e = keybind->top; e != nullptr; e = e->next) {
        if (control_of(e->key) != control || meta_of(e->key) != meta) continue;
        if ((c != 0 && c == e->key.unicode) || (sym != 0 && sym == zamoku::sym_of(e->key))) return e;
    }
    return nullptr;
}

// The match depends on the key only through its character, its symbol and
// its two modifier classes, so the result is remembered under those.
ZAMOKU_KeybindElement *Keybind_search_keybind_table(ZAMOKU_Keybind *keybind, SDL_keysym key)
{
    bool control = control_of(key), meta = meta_of(key);
    Uint16 c = match_char(key);
    unsigned sym = zamoku::sym_of(key);
    unsigned char classes = static_cast<unsigned char>(4 | (control ? 1 : 0) | (meta ? 2 : 0));
    ZAMOKU_KeyCacheEntry &slot = keybind->cache[(c * 31u + sym * 7u + classes) % ZAMOKU_KEY_CACHE];
    if (slot.classes == classes && slot.c == c && slot.sym == sym) return slot.element;
    slot = {sym, c, classes, walk_table(keybind, control, meta, c, sym)};
    return slot.element;
}

void forget_matches(ZAMOKU_Keybind *keybind)
{
    for (ZAMOKU_KeyCacheEntry &slot : keybind->cache) slot.classes = 0;
}

// A binding of a key record that is not empty to a row.
void bind(ZAMOKU_Keybind *keybind, const SDL_keysym &k, int command)
{
    if (ZAMOKU_KeybindElement *e = Keybind_search_keybind_table(keybind, k)) {
        e->command = command;  // the stored key and its place stay
        return;
    }
    auto *e = static_cast<ZAMOKU_KeybindElement *>(ZAMOKU_malloc(sizeof(ZAMOKU_KeybindElement)));
    if (e == nullptr) return;
    *e = {k, command, keybind->top};
    keybind->top = e;
    forget_matches(keybind);  // what the table's keys find may change
}

} // namespace

SDL_keysym ZAMOKU_convert_key_str(const char *key)
{
    SDL_keysym k = convert(key, std::strlen(key));
    if (is_empty_key(k)) zamoku_set_error("\"%.64s\" is not a key description", key);
    return k;
}

unsigned zamoku::sym_of(const SDL_keysym &key)
{
    unsigned v;
    std::memcpy(&v, &key.sym, sizeof v);
    return v;
}

int zamoku::command_index(const char *name)
{
    for (int i = 0; i < ZAMOKU_COMMAND_COUNT; i++)
        if (std::strcmp(command_names[i], name) == 0) return i;
    return -1;
}

const ZAMOKU_KeybindElement *zamoku::Keybind_find(ZAMOKU_Keybind *keybind, const SDL_keysym &key)
{
    return Keybind_search_keybind_table(keybind, key);
}

int zamoku::Keybind_command_of(ZAMOKU_Keybind *keybind, const SDL_keysym &key)
{
    const ZAMOKU_KeybindElement *e = Keybind_search_keybind_table(keybind, key);
    return e == nullptr ? -1 : e->command;
}

ZAMOKU_Keybind *ZAMOKU_Keybind_new(void)
{
    auto *kb = static_cast<ZAMOKU_Keybind *>(ZAMOKU_malloc(sizeof(ZAMOKU_Keybind)));
    if (kb == nullptr) return nullptr;
    kb->top = nullptr;
    forget_matches(kb);
    return kb;
}

void ZAMOKU_Keybind_delete(ZAMOKU_Keybind *keybind)
{
    if (keybind == nullptr) return;
    for (ZAMOKU_KeybindElement *e = keybind->top, *next; e != nullptr; e = next) {
        next = e->next;
        std::free(e);
    }
    std::free(keybind);
}

void ZAMOKU_Keybind_set_key(ZAMOKU_Keybind *keybind, const char *key, const char *command)
{
    SDL_keysym k = convert(key, std::strlen(key));
    int row = zamoku::command_index(command);
    if (is_empty_key(k)) zamoku_set_error("cannot bind \"%.64s\": it is not a key description", key);
    else if (row < 0) zamoku_set_error("cannot bind \"%.64s\": no command is named \"%.64s\"", key, command);
    if (is_empty_key(k) || row < 0) return;
    bind(keybind, k, row);
}

void ZAMOKU_Keybind_unset_key(ZAMOKU_Keybind *keybind, const char *key)
{
    ZAMOKU_Keybind_set_key(keybind, key, "do-nothing");
}

// The defaults are written as descriptions in the command table's file; a
// description the converter does not take binds nothing, as with set_key.
void ZAMOKU_Keybind_set_default_key(ZAMOKU_Keybind *keybind)
{
    for (const DefaultBinding &b : default_bindings) {
        SDL_keysym k = convert(b.key, std::strlen(b.key));
        if (!is_empty_key(k)) bind(keybind, k, b.command);
    }
}
