// SPDX-License-Identifier: Zlib
/* render.h: the top layer, drawing a context's line and minibuffer into SDL
 * surfaces with an SDL_ttf font.  It reads the context's fields and its
 * display text; nothing below includes it.  The drawing functions are
 * public and declared in zamoku.h; here is what its tests reach. */
#ifndef ZAMOKU_RENDER_H
#define ZAMOKU_RENDER_H

#include "context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* render: the UTF-8 text drawn for n characters of s in the encoding in
 * force, into out (room for 4 bytes a character and a terminator); returns
 * its length.  What has no Unicode form is drawn as U+FFFD. */
ZAMOKU_HIDDEN size_t zamoku_utf8_for_drawing(const ZAMOKU_Char *s, int n, char *out);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_RENDER_H */
