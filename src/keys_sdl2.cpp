// SPDX-License-Identifier: Zlib
// keys_sdl2.cpp: SDL2 key presses as the library's keys.
#include "keys.h"

namespace {

// The named keys that are not characters, by their SDL2 key codes (their
// scancodes with SDLK_SCANCODE_MASK).
struct SymPair {
    SDL_Keycode sdl;
    uint32_t own;
};
constexpr SymPair named_syms[] = {
    {SDLK_UP, ZAMOKU_KEY_UP},         {SDLK_DOWN, ZAMOKU_KEY_DOWN},       {SDLK_RIGHT, ZAMOKU_KEY_RIGHT},
    {SDLK_LEFT, ZAMOKU_KEY_LEFT},     {SDLK_INSERT, ZAMOKU_KEY_INSERT},   {SDLK_HOME, ZAMOKU_KEY_HOME},
    {SDLK_END, ZAMOKU_KEY_END},       {SDLK_PAGEUP, ZAMOKU_KEY_PAGEUP},   {SDLK_PAGEDOWN, ZAMOKU_KEY_PAGEDOWN},
    {SDLK_F1, ZAMOKU_KEY_F1},         {SDLK_F2, ZAMOKU_KEY_F2},           {SDLK_F3, ZAMOKU_KEY_F3},
    {SDLK_F4, ZAMOKU_KEY_F4},         {SDLK_F5, ZAMOKU_KEY_F5},           {SDLK_F6, ZAMOKU_KEY_F6},
    {SDLK_F7, ZAMOKU_KEY_F7},         {SDLK_F8, ZAMOKU_KEY_F8},           {SDLK_F9, ZAMOKU_KEY_F9},
    {SDLK_F10, ZAMOKU_KEY_F10},       {SDLK_F11, ZAMOKU_KEY_F11},         {SDLK_F12, ZAMOKU_KEY_F12},
    {SDLK_F13, ZAMOKU_KEY_F13},       {SDLK_F14, ZAMOKU_KEY_F14},         {SDLK_F15, ZAMOKU_KEY_F15},
    {SDLK_HELP, ZAMOKU_KEY_HELP},     {SDLK_KP_ENTER, ZAMOKU_KEY_KP_ENTER},
};

constexpr unsigned sdl_meta = KMOD_ALT | KMOD_GUI;

// A key code without the scancode mask is the character the key stands for.
bool is_character(SDL_Keycode sym) { return sym > 0 && (sym & SDLK_SCANCODE_MASK) == 0; }

uint32_t own_sym(SDL_Keycode sym)
{
    if (is_character(sym)) return static_cast<uint32_t>(sym);
    for (const SymPair &p : named_syms)
        if (p.sdl == sym) return p.own;
    return 0;  // keypad, modifier and other keys the library binds nothing to
}

// The character of a key press that types no text, as SDL 1.2 translated
// it: the key's own control character, Ctrl with a letter its control
// code, Meta with a printable key that key's character.
uint32_t own_char(const SDL_Keysym &key, uint32_t sym)
{
    if (sym == ZAMOKU_KEY_KP_ENTER) return 13;
    if (sym < 0x20 || sym == 0x7F) return sym;
    if (key.mod & KMOD_CTRL) return sym >= 'a' && sym <= 'z' ? sym - 0x60 : 0;
    if ((key.mod & sdl_meta) && sym < 0x7F) {
        bool upper = (key.mod & KMOD_SHIFT) != 0 && sym >= 'a' && sym <= 'z';
        return upper ? sym - 0x20 : sym;
    }
    return 0;
}

} // namespace

ZAMOKU_Key zamoku::key_of(const SDL_Keysym &key)
{
    uint32_t sym = own_sym(key.sym);
    uint32_t mod = (key.mod & KMOD_CTRL ? ZAMOKU_KMOD_CTRL : 0) | (key.mod & sdl_meta ? ZAMOKU_KMOD_META : 0) |
                   (key.mod & KMOD_SHIFT ? ZAMOKU_KMOD_SHIFT : 0);
    return ZAMOKU_Key{sym, mod, own_char(key, sym)};
}

bool zamoku::types_text_without_modifiers(const SDL_Keysym &key)
{
    return is_character(key.sym) && key.sym >= 0x20 && key.sym != 0x7F;
}

bool zamoku::types_text(const SDL_Keysym &key)
{
    return (key.mod & (KMOD_CTRL | sdl_meta)) == 0 && types_text_without_modifiers(key);
}
