/* SPDX-License-Identifier: Zlib */
/* What an application reads of a context to draw its own input UI, used as
 * an application would: strict C99 on the public header alone, linked with
 * the shared library, with the shipped UTF-8 data and a Japanese font.
 *   ui_state_check RULES DICT FONT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL_ttf.h>

#include "zamoku.h"

static int failures;

#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            failures++;                                                    \
        }                                                                  \
    } while (0)

static void type(ZAMOKU_Context *c, const char *keys)
{
    for (; *keys; keys++) ZAMOKU_Context_input_key(c, *keys);
}

static int str_is(const ZAMOKU_Char *s, const char *utf8)
{
    char buf[256];
    return s != NULL && ZAMOKU_Str_to_cstr(s, buf, sizeof buf) != NULL && strcmp(buf, utf8) == 0;
}

int main(int argc, char **argv)
{
    ZAMOKU_Dictionary *dict;
    ZAMOKU_RomKanaRuleTable *rules;
    ZAMOKU_Keybind *keys;
    ZAMOKU_Context *c, *child;
    ZAMOKU_XStr *x;
    TTF_Font *font;
    SDL_Color white = {255, 255, 255, 0};
    SDL_Surface *s;

    if (argc != 4) return 2;
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    rules = ZAMOKU_RomKanaRuleTable_new(argv[1]);
    dict = ZAMOKU_Dict_new();
    keys = ZAMOKU_Keybind_new();
    if (rules == NULL || dict == NULL || keys == NULL || !ZAMOKU_Dict_load(dict, argv[2], 0)) return 2;
    ZAMOKU_Keybind_set_default_key(keys);
    c = ZAMOKU_Context_new(dict, rules, keys, 1);

    /* growable strings */
    x = ZAMOKU_XStr_new3("\xE3\x81\x8B" "a");
    CHECK(ZAMOKU_XStr_len(x) == 2 && ZAMOKU_XStr_get_Str(x)[0] == 0x304B && ZAMOKU_XStr_get_Str(x)[2] == 0);
    CHECK(ZAMOKU_XStr_len(NULL) == 0 && ZAMOKU_XStr_get_Str(NULL) == NULL);

    /* a reading with pending romaji in the middle of a line: the cursor
     * stands after the conversion text */
    type(c, "aiu\002\002Kak");
    CHECK(ZAMOKU_Context_get_mode(c) == ZAMOKU_J_HENKAN_ON_MODE);
    CHECK(ZAMOKU_Context_get_display_cursor(c) == 4); /* あ ▽ か k | い う */
    ZAMOKU_Context_get_henkan_XStr(c, x);
    CHECK(ZAMOKU_XStr_len(x) == 3 && ZAMOKU_XStr_get_Str(x)[2] == 'k');
    CHECK(ZAMOKU_Context_get_candidate_count(c) == 0 && ZAMOKU_Context_get_candidate_index(c) == -1);
    ZAMOKU_Context_clear(c);

    /* candidates: かんじ has three in the starter dictionary */
    type(c, "Kanji ");
    CHECK(ZAMOKU_Context_get_mode(c) == ZAMOKU_J_HENKAN_ACTIVE_MODE);
    CHECK(ZAMOKU_Context_get_candidate_count(c) == 3 && ZAMOKU_Context_get_candidate_index(c) == 0);
    type(c, " ");
    CHECK(ZAMOKU_Context_get_candidate_index(c) == 1 && ZAMOKU_Context_get_candidate_count(c) == 3);
    CHECK(ZAMOKU_Context_is_in_minibuffer_wordselect_mode(c) == 0);
    CHECK(ZAMOKU_Context_get_minibuffer_cursor(c) == -1);
    type(c, "\r");
    CHECK(ZAMOKU_Context_get_mode(c) == ZAMOKU_J_KAKUTEI_MODE && ZAMOKU_Context_get_display_cursor(c) == 2);

    /* kana */
    CHECK(ZAMOKU_Context_get_katakana_on(c) == 0);
    type(c, "q");
    CHECK(ZAMOKU_Context_get_katakana_on(c) == 1);
    type(c, "q");

    /* a registration, in the minibuffer: the line keeps the parent's text */
    CHECK(ZAMOKU_Context_is_in_word_register_mode(c) == 0 && ZAMOKU_Context_get_registration_depth(c) == 0);
    CHECK(ZAMOKU_Context_get_registration_context(c) == NULL && ZAMOKU_Context_get_registration_Str(c) == NULL);
    type(c, "Nuhu ");
    CHECK(ZAMOKU_Context_is_in_word_register_mode(c) == 1 && ZAMOKU_Context_get_registration_depth(c) == 1);
    child = ZAMOKU_Context_get_registration_context(c);
    CHECK(child != NULL && ZAMOKU_Context_get_mode(child) == ZAMOKU_J_KAKUTEI_MODE);
    CHECK(str_is(ZAMOKU_Context_get_registration_Str(c), "\xE3\x81\xAC\xE3\x81\xB5"));
    CHECK(str_is(ZAMOKU_Context_get_registration_Str(child), "\xE3\x81\xAC\xE3\x81\xB5"));
    type(c, "ka");
    CHECK(ZAMOKU_Context_get_minibuffer_cursor(c) == 1);
    CHECK(str_is(ZAMOKU_Context_get_minibuffer_Str(c), "\xE3\x81\x8B"));
    type(c, "\007"); /* cancels the registration, back to the reading */
    CHECK(ZAMOKU_Context_get_registration_depth(c) == 0 && ZAMOKU_Context_get_mode(c) == ZAMOKU_J_HENKAN_ON_MODE);
    type(c, "\007");

    /* rendering through the shared library */
    if (TTF_Init() != 0 || (font = TTF_OpenFont(argv[3], 16)) == NULL) return 2;
    type(c, "Kanji ");
    s = ZAMOKU_Context_render_display_str(c, font, white);
    CHECK(s != NULL && s->h > 0 && s->format->BitsPerPixel == 8);
    SDL_FreeSurface(s);
    CHECK(ZAMOKU_Context_render_minibuffer_str(c, font, white) == NULL);
    type(c, "   ");
    /* past the third candidate: a registration opens in the minibuffer */
    s = ZAMOKU_Context_render_minibuffer_str(c, font, white);
    CHECK(s != NULL);
    SDL_FreeSurface(s);
    /* the minibuffer text alone, under the prefixed name and the old one:
     * the word typed into the registration */
    type(c, "a");
    s = ZAMOKU_Context_render_minibuffer_wordselect_str(c, font, white);
    CHECK(s != NULL);
    SDL_FreeSurface(s);
    s = Context_render_minibuffer_wordselect_str(c, font, white);
    CHECK(s != NULL);
    SDL_FreeSurface(s);
    CHECK(ZAMOKU_Context_render_minibuffer_wordselect_str(c, NULL, white) == NULL);
    CHECK(Context_render_minibuffer_wordselect_str(c, NULL, white) == NULL);
    TTF_CloseFont(font);
    TTF_Quit();

    ZAMOKU_XStr_delete(x);
    ZAMOKU_Context_delete(c);
    ZAMOKU_Keybind_delete(keys);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    ZAMOKU_Dict_delete(dict);
    if (failures == 0) puts("the UI state functions work through the shared library");
    return failures != 0;
}
