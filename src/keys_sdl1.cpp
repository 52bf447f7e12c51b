// SPDX-License-Identifier: Zlib
// keys_sdl1.cpp: SDL 1.2 key records as the library's keys and back, and
// the key descriptions as SDL 1.2 records.
#include <cstring>
#include <type_traits>

#include "keys.h"

namespace {

constexpr unsigned sdl_control = KMOD_LCTRL | KMOD_RCTRL;                        // 0x00C0
constexpr unsigned sdl_meta = KMOD_LALT | KMOD_RALT | KMOD_LMETA | KMOD_RMETA;   // 0x0F00
constexpr unsigned sdl_shift = KMOD_LSHIFT | KMOD_RSHIFT;

// The named keys that are not characters, by their SDL 1.2 symbols.
struct SymPair {
    SDLKey sdl;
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

// SDL 1.2's symbols below 128 are ASCII, as the library's are; the symbols
// of keypad, modifier and international keys name nothing the library
// binds, and become no symbol.
uint32_t own_sym(unsigned sym)
{
    if (sym < 0x80) return sym;
    for (const SymPair &p : named_syms)
        if (static_cast<unsigned>(p.sdl) == sym) return p.own;
    return 0;
}

SDLKey sdl_sym(uint32_t sym)
{
    if (sym < 0x80) return static_cast<SDLKey>(sym);
    for (const SymPair &p : named_syms)
        if (p.own == sym) return p.sdl;
    return SDLK_UNKNOWN;
}

// A C caller may store any value in the modifier enumeration.
unsigned mod_of(const SDL_keysym &k)
{
    std::make_unsigned_t<decltype(k.mod)> v;  // 32 bits in SDL 1.2, 16 in the browser's SDL
    std::memcpy(&v, &k.mod, sizeof v);
    return v;
}

} // namespace

unsigned zamoku::sym_of(const SDL_keysym &key)
{
    unsigned v;
    std::memcpy(&v, &key.sym, sizeof v);
    return v;
}

ZAMOKU_Key zamoku::key_of(const SDL_keysym &key)
{
    unsigned mod = mod_of(key);
    uint32_t own = (mod & sdl_control ? ZAMOKU_KMOD_CTRL : 0) | (mod & sdl_meta ? ZAMOKU_KMOD_META : 0) |
                   (mod & sdl_shift ? ZAMOKU_KMOD_SHIFT : 0);
    return ZAMOKU_Key{own_sym(sym_of(key)), own, key.unicode};
}

SDL_keysym ZAMOKU_convert_key_str(const char *key)
{
    ZAMOKU_Key k = ZAMOKU_Key_from_str(key);
    unsigned mod = (k.mod & ZAMOKU_KMOD_CTRL ? sdl_control : 0) | (k.mod & ZAMOKU_KMOD_META ? sdl_meta : 0);
    SDL_keysym record{};  // value-initialised: the browser's SDL has an enumeration as scancode
    record.sym = sdl_sym(k.sym);
    record.mod = static_cast<SDLMod>(mod);
    record.unicode = static_cast<Uint16>(k.ch);
    return record;
}

