// SPDX-License-Identifier: Zlib
/* kana_board.h: the top layer's on-screen keyboard: a grid of kana over a
 * context, its focus and page, moved by pads, keys and taps, and drawn
 * with an SDL_ttf font.  Its public functions are declared in zamoku.h;
 * it reaches its context only through the public calls. */
#ifndef ZAMOKU_KANA_BOARD_H
#define ZAMOKU_KANA_BOARD_H

#include "render.h"

/* The cells of the extra row, each two columns wide. */
#define ZAMOKU_BOARD_EXTRA_CELLS (ZAMOKU_BOARD_COLUMNS / 2)

struct ZAMOKU_KanaBoard {
    ZAMOKU_Context *context;  /* the application's, fed through the public calls */
    struct _TTF_Font *font;   /* the application's: the cells' size and the drawing */
    int cell_w, cell_h;       /* one cell, in pixels */
    int column, row;          /* the focus; in the extra row, column counts its cells */
    int left_column, left_row; /* the grid's cell the focus left the grid from, for its way back */
    ZAMOKU_BoardPage page;
    int toggle;               /* the kana form the next press takes: 0 plain, or voiced, half-voiced, small */
    int upper;                /* the latin page types capitals */
    int completion;           /* the extra row offers completions while a reading is typed */
    int extra_first;          /* the first candidate or completion the extra row shows */
    int held;                 /* the move repeated while a direction or delete is held, or -1 */
    Uint32 now, next_repeat;  /* the last tick's time, and when the held move repeats */
    int axis[2];              /* where the first two axes point: -1, 0 or 1 */
    int x, y;                 /* where the application draws the board */
    ZAMOKU_Char label[4];     /* a cell's text as ZAMOKU_KanaBoard_get_cell_Str hands it out */
};

#endif /* ZAMOKU_KANA_BOARD_H */
