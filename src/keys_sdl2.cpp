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
#define ZAMOKU_SYM_PAIR(name) {SDLK_##name, ZAMOKU_KEY_##name},
constexpr SymPair named_syms[] = {ZAMOKU_NAMED_KEYS(ZAMOKU_SYM_PAIR)};
#undef ZAMOKU_SYM_PAIR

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
