// SPDX-License-Identifier: Zlib
// context_event_sdl2.cpp: SDL2 events into a context: the characters of a
// text input, and the presses of keys that type no text.
#include <cstring>

#include "context.h"

namespace {

// The characters of a text input, each as a key that typed it.  SDL ends
// the text with a zero byte; the reads stop at the end of the event's
// array all the same.  A lone ASCII character, what typing gives, is
// taken as it is.
void input_text(ZAMOKU_Context *context, const char (&event_text)[SDL_TEXTINPUTEVENT_TEXT_SIZE])
{
    const auto *text = reinterpret_cast<const unsigned char *>(event_text);
    if (text[0] < 0x80 && text[1] == 0) {
        if (text[0] != 0) ZAMOKU_Context_input_zkey(context, ZAMOKU_Key{text[0], 0, text[0]});
        return;
    }
    unsigned char copy[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    std::memcpy(copy, text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    copy[SDL_TEXTINPUTEVENT_TEXT_SIZE] = 0;
    int pos = 0;
    for (;;) {
        ZAMOKU_Char c = ZAMOKU_get_sc_utf8(copy, &pos);
        if (c == 0 || c == ZAMOKU_BAD_CHAR) return;  // the end, or not UTF-8 from here on
        ZAMOKU_Context_input_zkey(context, ZAMOKU_Key{c < 0x80 ? c : 0, 0, c});
    }
}

} // namespace

void ZAMOKU_Context_input_event(ZAMOKU_Context *context, const SDL_Event *event)
{
    if (event->type == SDL_KEYDOWN && zamoku::types_text(event->key.keysym) && !context->key_text_pending)
        return;  // handled when its text arrives: nothing to do, nothing to guard
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    switch (event->type) {
    case SDL_KEYDOWN:
        context->key_text_pending = 0;
        if (zamoku::types_text(event->key.keysym)) return;
        // Ctrl or Meta with a printable key may still send its text after;
        // the other keys never do.
        context->key_text_pending = zamoku::types_text_without_modifiers(event->key.keysym);
        ZAMOKU_Context_input_zkey(context, zamoku::key_of(event->key.keysym));
        return;
    case SDL_TEXTINPUT:
        if (context->key_text_pending) {
            context->key_text_pending = 0;  // the key press already ran its command
            return;
        }
        input_text(context, event->text.text);
        return;
    default:
        return;
    }
}
