// SPDX-License-Identifier: Zlib
// Arbitrary bytes as a key description: the key it converts to must be what
// a plain model of the description syntax gives, and binding it in a fresh
// table must store exactly that key, found again by itself.
//
// Input: the whole input, up to its first zero byte, is the description.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "context.h"

namespace {

constexpr Uint16 control_mod = 0x00C0;
constexpr Uint16 meta_mod = 0x0F00;

struct Named {
    const char *name;
    SDLKey sym;
    Uint16 unicode;
};

// The named keys, written from SDL's own key symbols.
constexpr Named named_keys[] = {
    {"SPC", SDLK_SPACE, ' '},     {"BS", SDLK_BACKSPACE, 0},   {"TAB", SDLK_TAB, '\t'},   {"DEL", SDLK_DELETE, 0},
    {"RET", SDLK_RETURN, 0},      {"UP", SDLK_UP, 0},          {"DOWN", SDLK_DOWN, 0},    {"RIGHT", SDLK_RIGHT, 0},
    {"LEFT", SDLK_LEFT, 0},       {"INSERT", SDLK_INSERT, 0},  {"HOME", SDLK_HOME, 0},    {"END", SDLK_END, 0},
    {"PAGEUP", SDLK_PAGEUP, 0},   {"PAGEDOWN", SDLK_PAGEDOWN, 0}, {"F1", SDLK_F1, 0},    {"F2", SDLK_F2, 0},
    {"F3", SDLK_F3, 0},           {"F4", SDLK_F4, 0},          {"F5", SDLK_F5, 0},        {"F6", SDLK_F6, 0},
    {"F7", SDLK_F7, 0},           {"F8", SDLK_F8, 0},          {"F9", SDLK_F9, 0},        {"F10", SDLK_F10, 0},
    {"F11", SDLK_F11, 0},         {"F12", SDLK_F12, 0},        {"F13", SDLK_F13, 0},      {"F14", SDLK_F14, 0},
    {"F15", SDLK_F15, 0},         {"HELP", SDLK_HELP, 0},      {"ESC", SDLK_ESCAPE, 0},   {"KP_ENTER", SDLK_KP_ENTER, 0},
};

struct Key {
    unsigned sym, mod, unicode;
    bool operator==(const Key &) const = default;
};

// The model walks the "X-" prefixes from the front instead of recursing:
// each adds its bits, and any prefix at all lowers the final character.
Key model(const char *s)
{
    size_t len = std::strlen(s);
    unsigned mod = 0;
    bool prefixed = false;
    while (len >= 2 && s[1] == '-') {
        if (s[0] == 'C') mod |= control_mod;
        if (s[0] == 'M') mod |= meta_mod;
        prefixed = true;
        s += 2, len -= 2;
    }
    Key k{0, mod, 0};
    if (len == 1 && s[0] == ' ') k.sym = k.unicode = ' ';
    else if (len == 1 && s[0] >= 0x21 && s[0] <= 0x7E) k.unicode = static_cast<unsigned char>(s[0]);
    else if (len >= 2)
        for (const Named &n : named_keys)
            if (std::strcmp(n.name, s) == 0) k.sym = n.sym, k.unicode = n.unicode;
    if (prefixed && k.unicode >= 'A' && k.unicode <= 'Z') k.unicode += 'a' - 'A';
    return k;
}

Key of(const SDL_keysym &k) { return {static_cast<unsigned>(k.sym), static_cast<unsigned>(k.mod), k.unicode}; }

bool same(const ZAMOKU_Key &a, const ZAMOKU_Key &b) { return a.sym == b.sym && a.mod == b.mod && a.ch == b.ch; }

// A binding of desc in a fresh table: nothing for the empty key, else one
// element holding the key, which finds the row in every mode; rebinding the
// key replaces the row and keeps the element.
void check_binding(const char *desc, const ZAMOKU_Key &key)
{
    const bool empty = key.sym == 0 && key.ch == 0;
    ZAMOKU_Keybind *kb = ZAMOKU_Keybind_new();
    CHECK(kb != nullptr);
    const ZAMOKU_Command *graph = ZAMOKU_convert_command_str("graph-char");
    const ZAMOKU_Command *kettei = ZAMOKU_convert_command_str("kettei");
    CHECK(graph != nullptr && kettei != nullptr && graph != kettei);
    const int graph_row = zamoku::command_index("graph-char"), kettei_row = zamoku::command_index("kettei");

    ZAMOKU_Keybind_set_key(kb, desc, "graph-char");
    if (empty) {
        CHECK(kb->top == nullptr);
    } else {
        ZAMOKU_KeybindElement *e = kb->top;
        CHECK(e != nullptr && e->next == nullptr);
        CHECK(same(e->key, key));
        CHECK(e->command == graph_row);
        CHECK(ZAMOKU_Keybind_get_zcommand(kb, e->key, ZAMOKU_J_KAKUTEI_MODE) == graph[ZAMOKU_J_KAKUTEI_MODE]);
        CHECK(graph[ZAMOKU_J_KAKUTEI_MODE] != nullptr);

        ZAMOKU_Keybind_set_key(kb, desc, "kettei");
        CHECK(kb->top == e && e->next == nullptr && same(e->key, key));
        for (int m = 0; m < ZAMOKU_MODE_COUNT; m++)
            CHECK(ZAMOKU_Keybind_get_zcommand(kb, key, static_cast<ZAMOKU_Mode>(m)) == kettei[m]);
    }
    ZAMOKU_Keybind_set_key(kb, desc, "no-such-command");  // changes nothing
    CHECK(empty ? kb->top == nullptr : kb->top->command == kettei_row && kb->top->next == nullptr);
    ZAMOKU_Keybind_delete(kb);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string desc(reinterpret_cast<const char *>(data), size);
    const char *s = desc.c_str();

    SDL_keysym key = ZAMOKU_convert_key_str(s);
    CHECK(key.scancode == 0);
    CHECK((key.mod & ~(control_mod | meta_mod)) == 0);
    CHECK(of(key) == model(s));
    // The library's own key is the same key, and so is the record made from it.
    ZAMOKU_Key own = ZAMOKU_Key_from_str(s);
    CHECK(same(own, zamoku::key_of(key)));

    check_binding(s, own);
    return 0;
}
