// SPDX-License-Identifier: Zlib
// Arbitrary SDL2 events into a context over the shipped rules and starter
// dictionary: text inputs with any bytes, the whole array filled without a
// terminator too, and key presses with any key code and modifiers.  The
// context must stay whole: its cursor inside its line, its texts readable.
//
// Input: a series of events.  A byte below 0x80 is a text input of the
// next (byte & 0x3F) bytes, at most the event's 32, left unterminated when
// it fills them; a byte from 0x80 is a key press whose key code is the next
// two bytes (with the scancode mask when bit 0 is set) and whose modifiers
// are the byte after.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "context.h"

namespace {

struct Engine {
    ZAMOKU_RomKanaRuleTable *rules;
    ZAMOKU_Dictionary *dict;
    ZAMOKU_Keybind *keys;
    Engine()
    {
        ZAMOKU_set_encoding(ZAMOKU_UTF8);
        rules = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
        dict = ZAMOKU_Dict_new();
        CHECK(rules != nullptr && dict != nullptr && ZAMOKU_Dict_load(dict, ZAMOKU_DATA_DIR "/starter.dict.utf8", 0));
        keys = ZAMOKU_Keybind_new();
        ZAMOKU_Keybind_set_default_key(keys);
    }
};

void check_whole(ZAMOKU_Context *ctx)
{
    for (ZAMOKU_Context *c = ctx; c != nullptr; c = c->child_context)
        CHECK(c->cursor_pos >= 0 && c->cursor_pos <= c->str->len);
    size_t size = ZAMOKU_Context_get_display_str_size(ctx);
    CHECK(size >= 1);
    char *buf = static_cast<char *>(std::malloc(size));
    CHECK(buf != nullptr && ZAMOKU_Context_get_display_str(ctx, buf, size) != nullptr);
    CHECK(std::strlen(buf) + 1 == size);
    std::free(buf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Engine engine;
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(engine.dict, engine.rules, engine.keys, size > 0 && (data[0] & 1));
    CHECK(ctx != nullptr);
    for (size_t i = size > 0 ? 1 : 0; i < size;) {
        uint8_t op = data[i++];
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        if (op < 0x80) {
            size_t n = op & 0x3F;
            if (n > sizeof e.text.text) n = sizeof e.text.text;
            if (n > size - i) n = size - i;
            e.type = SDL_TEXTINPUT;
            std::memcpy(e.text.text, data + i, n);
            i += n;
        } else {
            if (size - i < 3) break;
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = static_cast<SDL_Keycode>(data[i] | data[i + 1] << 8 | (op & 1 ? SDLK_SCANCODE_MASK : 0));
            e.key.keysym.mod = static_cast<Uint16>(data[i + 2] << 4 | (op & 0x0F));
            i += 3;
        }
        ZAMOKU_Context_input_event(ctx, &e);
        check_whole(ctx);
    }
    ZAMOKU_Context_delete(ctx);
    return 0;
}
