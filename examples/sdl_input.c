/* SPDX-License-Identifier: Zlib */
/* sdl_input.c: a one-line Japanese text field in an SDL 1.2 window.
 *
 *   cc sdl_input.c $(pkg-config --cflags --libs zamoku SDL_ttf) -o sdl_input
 *   ./sdl_input "$(pkg-config --variable=datadir zamoku)" /usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
 *
 * Every key goes to the zamoku context, which draws the line as displayed
 * (with the pending conversion and the cursor) and the minibuffer line under
 * it.  Closing the window prints the committed line.  A third argument is
 * typed as key events and ends the run, for a try without a keyboard:
 *
 *   SDL_VIDEODRIVER=dummy ./sdl_input DATADIR FONT.ttf "$(printf 'Kanji \r')"
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <zamoku.h>

/* Blits a surface the library rendered, and frees it. */
static void blit(SDL_Surface *screen, SDL_Surface *text, int y)
{
    SDL_Rect at;
    if (text == NULL) return;
    at.x = 8;
    at.y = (Sint16)y;
    SDL_BlitSurface(text, NULL, screen, &at);
    SDL_FreeSurface(text);
}

static void redraw(SDL_Surface *screen, TTF_Font *font, ZAMOKU_Context *context)
{
    SDL_Color black = {0, 0, 0, 0};
    SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 255, 255, 255));
    /* the line with the pending conversion and the underlined cursor */
    blit(screen, ZAMOKU_Context_render_display_str(context, font, black), 8);
    /* the candidate list or registration line, when there is one */
    blit(screen, ZAMOKU_Context_render_minibuffer_str(context, font, black), 16 + TTF_FontLineSkip(font));
    SDL_Flip(screen);
}

/* Queues the characters of keys as the key-down events a keyboard gives for
 * them, then a quit. */
static void push_keys(const char *keys)
{
    SDL_Event event;
    for (; *keys != '\0'; keys++) {
        memset(&event, 0, sizeof event);
        event.type = event.key.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = (SDLKey)tolower((unsigned char)*keys);
        event.key.keysym.mod = isupper((unsigned char)*keys) ? KMOD_LSHIFT : KMOD_NONE;
        event.key.keysym.unicode = (Uint16)(unsigned char)*keys;
        SDL_PushEvent(&event);
    }
    memset(&event, 0, sizeof event);
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

int main(int argc, char **argv)
{
    char path[1024], line[1024];
    ZAMOKU_Dictionary *dict;
    ZAMOKU_RomKanaRuleTable *rules;
    ZAMOKU_Keybind *keybind;
    ZAMOKU_Context *context;
    SDL_Surface *screen;
    TTF_Font *font;
    SDL_Event event;
    int running = 1;

    if (argc < 3) return fprintf(stderr, "usage: %s DATADIR FONT.ttf [KEYS]\n", argv[0]), 2;
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    dict = ZAMOKU_Dict_new();
    sprintf(path, "%.1000s/starter.dict.utf8", argv[1]);
    if (!ZAMOKU_Dict_load(dict, path, 0)) return fprintf(stderr, "cannot read %s\n", path), 1;
    sprintf(path, "%.1000s/ipadic.utf8.dict", argv[1]);
    ZAMOKU_Dict_load(dict, path, 0); /* the large dictionary, when installed */
    sprintf(path, "%.1000s/romkana.utf8", argv[1]);
    if ((rules = ZAMOKU_RomKanaRuleTable_new(path)) == NULL) return fprintf(stderr, "cannot read %s\n", path), 1;
    keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keybind);
    context = ZAMOKU_Context_new(dict, rules, keybind, 1);

    if (SDL_Init(SDL_INIT_VIDEO) < 0 || TTF_Init() < 0) return fprintf(stderr, "%s\n", SDL_GetError()), 1;
    if ((font = TTF_OpenFont(argv[2], 20)) == NULL) return fprintf(stderr, "%s\n", TTF_GetError()), 1;
    if ((screen = SDL_SetVideoMode(480, 24 + 2 * TTF_FontLineSkip(font), 32, SDL_SWSURFACE)) == NULL)
        return fprintf(stderr, "%s\n", SDL_GetError()), 1;
    SDL_WM_SetCaption("zamoku", NULL);
    SDL_EnableUNICODE(1); /* the context takes each key's character from the event */
    SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);

    if (argc > 3) push_keys(argv[3]);
    redraw(screen, font, context);
    while (running && SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) running = 0;
        else if (event.type == SDL_KEYDOWN) ZAMOKU_Context_input_event(context, &event), redraw(screen, font, context);
    }
    if (ZAMOKU_Context_get_str(context, line, sizeof line) != NULL) puts(line);

    TTF_CloseFont(font);
    TTF_Quit();
    SDL_Quit();
    ZAMOKU_Context_delete(context);
    ZAMOKU_Keybind_delete(keybind);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    ZAMOKU_Dict_delete(dict);
    return 0;
}
