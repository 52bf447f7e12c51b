/* SPDX-License-Identifier: Zlib */
/* An SDL2 program typing "Kanji SPC RET" as SDL2 sends it (a key press and
 * its text input for each printable key, a press alone for RET) and
 * printing the committed line.
 *   sdl2_app DATADIR */
#include <stdio.h>
#include <string.h>
#include <SDL.h>
#include <zamoku.h>

/* Delivers one keystroke as a key press, followed by a text event unless text is NULL; text must
   fit SDL's fixed array, terminator included. */
static void send(ZAMOKU_Context *c, SDL_Keycode sym, Uint16 mod, const char *text)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    ZAMOKU_Context_input_event(c, &e);
    if (text == NULL) return;
    /* SDL_Event is a union, so the key fields are cleared before the same storage becomes a text
       event. */
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    strcpy(e.text.text, text);
    ZAMOKU_Context_input_event(c, &e);
}

int main(int argc, char **argv)
{
    char path[4096], line[256];
    const char *keys = "Kanji ";
    ZAMOKU_Dictionary *dict;
    ZAMOKU_RomKanaRuleTable *rules;
    ZAMOKU_Keybind *bindings;
    ZAMOKU_Context *c;
    size_t i;
    if (argc != 2) return 2;
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    snprintf(path, sizeof path, "%s/romkana.utf8", argv[1]);
    rules = ZAMOKU_RomKanaRuleTable_new(path);
    dict = ZAMOKU_Dict_new();
    snprintf(path, sizeof path, "%s/starter.dict.utf8", argv[1]);
    /* The short-circuit order means the dictionary is loaded only once both objects exist. */
    if (rules == NULL || dict == NULL || !ZAMOKU_Dict_load(dict, path, 0)) {
        fprintf(stderr, "sdl2_app: %s\n", ZAMOKU_GetError());
        return 1;
    }
    bindings = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(bindings);
    c = ZAMOKU_Context_new(dict, rules, bindings, 1);
    for (i = 0; i < strlen(keys); i++) {
        char text[2] = {keys[i], 0};
        /* SDL keycodes for letters are the lowercase ASCII values, so 'K' goes out as sym 'k' with
           KMOD_LSHIFT and text "K", while the space keeps its own code and no modifier. */
        send(c, keys[i] >= 'A' && keys[i] <= 'Z' ? keys[i] - 'A' + 'a' : keys[i],
             keys[i] >= 'A' && keys[i] <= 'Z' ? KMOD_LSHIFT : KMOD_NONE, text);
    }
    send(c, SDLK_RETURN, KMOD_NONE, NULL);
    /* A NULL result prints an empty line and the exit status stays 0. */
    printf("%s\n", ZAMOKU_Context_get_str(c, line, sizeof line) ? line : "");
    /* The context goes first, as it was created over the other three. */
    ZAMOKU_Context_delete(c);
    ZAMOKU_Keybind_delete(bindings);
    ZAMOKU_Dict_delete(dict);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    return 0;
}
