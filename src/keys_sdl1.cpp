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
#define ZAMOKU_SYM_PAIR(name) {SDLK_##name, ZAMOKU_KEY_##name},
constexpr SymPair named_syms[] = {ZAMOKU_NAMED_KEYS(ZAMOKU_SYM_PAIR)};
#undef ZAMOKU_SYM_PAIR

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

