// SPDX-License-Identifier: Zlib
// keybind.cpp: key descriptions such as "C-j" or "SPC" as the library's
// keys, the command names, and the table that binds keys to commands by
// their row of the command table.
#include <cstdlib>
#include <cstring>

#include "keys.h"

namespace {

struct KeyStrTable {
    char str[15];
    uint32_t sym;
    uint32_t ch;
};

constexpr KeyStrTable key_str_tbl[] = {
    {"SPC", ZAMOKU_KEY_SPACE, 32},      {"BS", ZAMOKU_KEY_BACKSPACE, 0},    {"TAB", ZAMOKU_KEY_TAB, 9},
    {"DEL", ZAMOKU_KEY_DELETE, 0},      {"RET", ZAMOKU_KEY_RETURN, 0},      {"UP", ZAMOKU_KEY_UP, 0},
    {"DOWN", ZAMOKU_KEY_DOWN, 0},       {"RIGHT", ZAMOKU_KEY_RIGHT, 0},     {"LEFT", ZAMOKU_KEY_LEFT, 0},
    {"INSERT", ZAMOKU_KEY_INSERT, 0},   {"HOME", ZAMOKU_KEY_HOME, 0},       {"END", ZAMOKU_KEY_END, 0},
    {"PAGEUP", ZAMOKU_KEY_PAGEUP, 0},   {"PAGEDOWN", ZAMOKU_KEY_PAGEDOWN, 0}, {"F1", ZAMOKU_KEY_F1, 0},
    {"F2", ZAMOKU_KEY_F2, 0},           {"F3", ZAMOKU_KEY_F3, 0},           {"F4", ZAMOKU_KEY_F4, 0},
    {"F5", ZAMOKU_KEY_F5, 0},           {"F6", ZAMOKU_KEY_F6, 0},           {"F7", ZAMOKU_KEY_F7, 0},
    {"F8", ZAMOKU_KEY_F8, 0},           {"F9", ZAMOKU_KEY_F9, 0},           {"F10", ZAMOKU_KEY_F10, 0},
    {"F11", ZAMOKU_KEY_F11, 0},         {"F12", ZAMOKU_KEY_F12, 0},         {"F13", ZAMOKU_KEY_F13, 0},
    {"F14", ZAMOKU_KEY_F14, 0},         {"F15", ZAMOKU_KEY_F15, 0},         {"HELP", ZAMOKU_KEY_HELP, 0},
    {"ESC", ZAMOKU_KEY_ESCAPE, 0},      {"KP_ENTER", ZAMOKU_KEY_KP_ENTER, 0},
    {"", 0, 0},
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

constexpr ZAMOKU_Key empty_key() { return ZAMOKU_Key{0, 0, 0}; }

ZAMOKU_Key named_key(const char *key)
{
    for (const KeyStrTable *row = key_str_tbl; row->str[0] != 0; row++)
        if (std::strcmp(row->str, key) == 0) return ZAMOKU_Key{row->sym, 0, row->ch};
    return empty_key();
}

ZAMOKU_Key single_key(unsigned char c)
{
    ZAMOKU_Key k = empty_key();
    if (c == ' ') k.sym = ZAMOKU_KEY_SPACE, k.ch = ' ';
    else if (c >= 0x21 && c <= 0x7E) k.ch = c;
    return k;
}

// "X-" prefixes stack: each lowers the key's character and adds its
// modifier bits ("C-" control, "M-" meta, any other letter none).  They
// are taken in a loop, so a long chain of them costs no stack.
ZAMOKU_Key convert(const char *key, size_t len)
{
    uint32_t mod = 0;
    bool prefixed = false;
    for (; len >= 2 && key[1] == '-'; key += 2, len -= 2) {
        if (key[0] == 'C') mod |= ZAMOKU_KMOD_CTRL;
        else if (key[0] == 'M') mod |= ZAMOKU_KMOD_META;
        prefixed = true;
    }
    ZAMOKU_Key k = len == 0 ? empty_key() : len == 1 ? single_key(static_cast<unsigned char>(key[0])) : named_key(key);
    if (prefixed && k.ch >= 'A' && k.ch <= 'Z') k.ch = k.ch - 'A' + 'a';
    k.mod |= mod;
    return k;
}

bool is_empty_key(const ZAMOKU_Key &k) { return k.sym == 0 && k.ch == 0; }

bool control_of(const ZAMOKU_Key &k) { return (k.mod & ZAMOKU_KMOD_CTRL) != 0; }
bool meta_of(const ZAMOKU_Key &k) { return (k.mod & ZAMOKU_KMOD_META) != 0; }

// The character a key is matched by: its own, unless that is a control
// character (Ctrl+letter types one) or none; then the one its symbol
// stands for, if it stands for one.
uint32_t match_char(const ZAMOKU_Key &key)
{
    if (key.ch >= 32 && key.ch != 127) return key.ch;
    return key.sym < ZAMOKU_KEY_UP ? key.sym : 0;
}

ZAMOKU_KeybindElement *walk_table(ZAMOKU_Keybind *keybind, bool control, bool meta, uint32_t c, uint32_t sym)
{
    for (ZAMOKU_KeybindElement *e = keybind->top; e != nullptr; e = e->next) {
        if (control_of(e->key) != control || meta_of(e->key) != meta) continue;
        if ((c != 0 && c == e->key.ch) || (sym != 0 && sym == e->key.sym)) return e;
    }
    return nullptr;
}

// The match depends on the key only through its character, its symbol and
// its two modifier classes, so the result is remembered under those.
ZAMOKU_KeybindElement *Keybind_search_keybind_table(ZAMOKU_Keybind *keybind, const ZAMOKU_Key &key)
{
    bool control = control_of(key), meta = meta_of(key);
    uint32_t c = match_char(key);
    uint32_t sym = key.sym;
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

// A binding of a key that is not empty to a row.
void bind(ZAMOKU_Keybind *keybind, const ZAMOKU_Key &k, int command)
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

ZAMOKU_Key ZAMOKU_Key_from_str(const char *key)
{
    ZAMOKU_Key k = convert(key, std::strlen(key));
    if (is_empty_key(k)) zamoku_set_error("\"%.64s\" is not a key description", key);
    return k;
}

int zamoku::command_index(const char *name)
{
    for (int i = 0; i < ZAMOKU_COMMAND_COUNT; i++)
        if (std::strcmp(command_names[i], name) == 0) return i;
    return -1;
}

const ZAMOKU_KeybindElement *zamoku::Keybind_find(ZAMOKU_Keybind *keybind, const ZAMOKU_Key &key)
{
    return Keybind_search_keybind_table(keybind, key);
}

int zamoku::Keybind_command_of(ZAMOKU_Keybind *keybind, const ZAMOKU_Key &key)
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
    ZAMOKU_Key k = convert(key, std::strlen(key));
    int row = zamoku::command_index(command);
    if (is_empty_key(k)) zamoku_set_error("cannot bind \"%.64s\": it is not a key description", key);
    else if (row < 0) zamoku_set_error("cannot bind \"%.64s\": no command is named \"%.64s\"", key, command);
    if (is_empty_key(k) || row < 0) return;
    bind(keybind, k, row);
}

void ZAMOKU_Keybind_set_zkey(ZAMOKU_Keybind *keybind, ZAMOKU_Key key, const char *command)
{
    int row = zamoku::command_index(command);
    if (is_empty_key(key)) zamoku_set_error("cannot bind a key with neither symbol nor character");
    else if (row < 0) zamoku_set_error("cannot bind the key: no command is named \"%.64s\"", command);
    if (is_empty_key(key) || row < 0) return;
    bind(keybind, key, row);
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
        ZAMOKU_Key k = convert(b.key, std::strlen(b.key));
        if (!is_empty_key(k)) bind(keybind, k, b.command);
    }
}
