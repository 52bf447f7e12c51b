/* SPDX-License-Identifier: Zlib */
/* Compiled as C89, C99, C11, C++98, C++11 and C++20 against the public header
 * and linked with the shared library (tests/header_standards.sh).  With
 * TTF_BEFORE or TTF_AFTER it includes SDL_ttf.h on that side of zamoku.h and
 * declares a rendering function again with SDL_ttf's TTF_Font; without either
 * it shows that the header does not pull SDL_ttf in. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef TTF_BEFORE
#include <SDL_ttf.h>
#endif
#include "zamoku.h"
#ifdef TTF_AFTER
#include <SDL_ttf.h>
#endif

#if defined(TTF_BEFORE) || defined(TTF_AFTER)
/* A declaration of a type other than the header's fails to compile. */
#ifdef __cplusplus
extern "C"
#endif
SDL_Surface *ZAMOKU_Context_render_display_str(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg);
#ifdef __cplusplus
extern "C"
#endif
SDL_Surface *ZAMOKU_Context_render_display_str_shaded(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg,
                                                      SDL_Color bg);
#elif defined(_SDL_TTF_H)
#error "zamoku.h includes SDL_ttf.h"
#endif

int main(void)
{
    char out[16];
    SDL_version compiled;
    const SDL_version *linked = ZAMOKU_Linked_Version();
    ZAMOKU_Char *s;
    ZAMOKU_Mode mode = ZAMOKU_LATIN_MODE;
    ZAMOKU_VERSION(&compiled);
    if (linked == NULL || linked->major != compiled.major || linked->minor != compiled.minor ||
        linked->patch != compiled.patch) {
        fputs("the library's version differs from the header's\n", stderr);
        return 1;
    }
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    s = ZAMOKU_Str_new2("\xE3\x81\x8B" "a");
    if (s == NULL || ZAMOKU_Str_len(s) != 2 || s[0] != 0x304B) return 1;
    if (ZAMOKU_Str_to_cstr(s, out, sizeof out) == NULL || strcmp(out, "\xE3\x81\x8B" "a") != 0) return 1;
    free(s);
    return mode == ZAMOKU_LATIN_MODE ? 0 : 1;
}
