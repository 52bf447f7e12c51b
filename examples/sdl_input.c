/* sdl_input.c: a one-line Japanese text field in an SDL 1.2 window.
 *
 *   cc sdl_input.c $(pkg-config --cflags --libs zamoku SDL_ttf) -o sdl_input
 *   ./sdl_input "$(pkg-config --variable=datadir zamoku)" /usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
 *
 * Every key goes to the zamoku context; the window shows the line as
 * displayed (with the pending conversion) and the minibuffer line under it.
 * Closing the window prints the committed line.
 */
#include <stdio.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <zamoku.h>

static void draw_text(SDL_Surface *screen, TTF_Font *font, const char *utf8, int y)
{
    SDL_Color black = {0, 0, 0, 0};
    SDL_Rect at;
    SDL_Surface *text;
    if (utf8[0] == '\0' || (text = TTF_RenderUTF8_Blended(font, utf8, black)) == NULL) return;
    at.x = 8;
    at.y = (Sint16)y;
    SDL_BlitSurface(text, NULL, screen, &at);
    SDL_FreeSurface(text);
}

static void redraw(SDL_Surface *screen, TTF_Font *font, ZAMOKU_Context *context)
{
    char line[1024];
    const ZAMOKU_Char *mini = ZAMOKU_Context_get_minibuffer_Str(context);
    SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 255, 255, 255));
    if (ZAMOKU_Context_get_display_str(context, line, sizeof line) != NULL) draw_text(screen, font, line, 8);
    if (mini != NULL && ZAMOKU_Str_to_cstr(mini, line, sizeof line) != NULL)
        draw_text(screen, font, line, 16 + TTF_FontLineSkip(font));
    SDL_Flip(screen);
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

    if (argc < 3) return fprintf(stderr, "usage: %s DATADIR FONT.ttf\n", argv[0]), 2;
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
