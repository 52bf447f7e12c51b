// SPDX-License-Identifier: Zlib
// context_event_sdl1.cpp: SDL 1.2 events into a context: a key press, with
// the character SDL's unicode translation gave it, is the library's key.
#include "context.h"

void ZAMOKU_Context_input_event(ZAMOKU_Context *context, const SDL_Event *event)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return;
    // Beyond the symbols SDL 1.2 defines: not a key from SDL.  SDLK_LAST itself
    // has always been let through, as the character still names the key.
    if (zamoku::sym_of(event->key.keysym) > SDLK_LAST) return;
    if (event->type != SDL_KEYDOWN) return;
    ZAMOKU_Context_input_zkey(context, zamoku::key_of(event->key.keysym));
}

// The handlers are the context's, so the binding table's SDL 1.2 lookup is
// answered here, a layer above the keys.
ZAMOKU_Command ZAMOKU_Keybind_get_command(ZAMOKU_Keybind *keybind, SDL_keysym key, ZAMOKU_Mode mode)
{
    return ZAMOKU_Keybind_get_zcommand(keybind, zamoku::key_of(key), mode);
}
