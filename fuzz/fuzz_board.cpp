// SPDX-License-Identifier: Zlib
// The kana board and the context calls it drives, over the project's rule
// file and starter dictionary: moves, SDL events with any field values,
// kana of any code, candidates and completions by any number, commands by
// name, ticks and drawing.  After every step the focus must lie on a cell
// of the grid as it stands, and the context must hold together.
//
// Input: byte 0 picks the encoding (low bits mod 3) and the minibuffer
// (bit 2).  Then steps, each an op byte and what it reads:
//   0x00-0x3F  ZAMOKU_KanaBoard_move(op % 9)
//   0x40-0x47  an SDL event from 5 bytes: hat, axis, button down or up, key,
//              mouse button, or another type, with the bytes as its fields
//   0x48-0x57  a context call (op - 0x48) with 3 bytes of argument
//   0x58       a tick, 1 byte of 16 ms steps
//   0x59       a drawing, solid or blended by 1 byte (at most 8 an input)
//   0x5A-0xFF  ZAMOKU_Context_input_key(op & 0x7F)
#include <SDL_ttf.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_context.h"
#include "kana_board.h"

namespace {

constexpr int max_steps = 2048;
constexpr int max_drawings = 8;
constexpr int max_line = 512;

// The font the board draws with, opened once a process.
TTF_Font *board_font()
{
    static TTF_Font *font = [] {
        CHECK(TTF_Init() == 0);
        TTF_Font *f = TTF_OpenFont("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 14);
        CHECK(f != nullptr);
        return f;
    }();
    return font;
}

const char *const commands[] = {"space",         "kettei", "kakutei",    "keyboard-quit", "backward-delete-char",
                                "previous-candidate", "latin-mode", "toggle-kana", "abbrev-input", "graph-char",
                                "upper-char",    "yank",   "no-such-command"};

void check(ZAMOKU_KanaBoard *b, ZAMOKU_Context *ctx)
{
    int column = -1, row = -1;
    ZAMOKU_KanaBoard_get_focus(b, &column, &row);
    int rows = ZAMOKU_KanaBoard_get_rows(b);
    CHECK(rows == ZAMOKU_BOARD_ROWS || rows == ZAMOKU_BOARD_ROWS + 1);
    CHECK(row >= 0 && row < rows && column >= 0);
    SDL_Rect r;
    CHECK(ZAMOKU_KanaBoard_get_cell_rect(b, column, row, &r) == 1);
    int c = -1, rr = -1;
    CHECK(ZAMOKU_KanaBoard_cell_at(b, r.x + r.w / 2, r.y + r.h / 2, &c, &rr) == 1 && c == column && rr == row);
    ZAMOKU_Context *k = ctx;
    while (ZAMOKU_Context_get_registration_context(k) != nullptr) k = ZAMOKU_Context_get_registration_context(k);
    ZAMOKU_Mode m = ZAMOKU_Context_get_mode(k);
    const ZAMOKU_Char *reading = ZAMOKU_Context_get_reading_Str(ctx);
    bool converting = m == ZAMOKU_J_HENKAN_ON_MODE || m == ZAMOKU_J_HENKAN_OKURI_MODE ||
                      m == ZAMOKU_J_HENKAN_ACTIVE_MODE || m == ZAMOKU_ABBREV_MODE;
    CHECK((reading != nullptr) == converting);
    CHECK((ZAMOKU_Context_get_candidate_Str(ctx, 0) != nullptr) == (m == ZAMOKU_J_HENKAN_ACTIVE_MODE));
    if (ZAMOKU_Context_get_str_size(ctx) > max_line * 4) ZAMOKU_Context_clear(ctx);  // keeps inputs quick
}

SDL_Event event_of(const uint8_t *p)
{
    SDL_Event e{};
    switch (p[0] % 7) {
    case 0: e.type = SDL_JOYHATMOTION; e.jhat.value = p[1]; break;
    case 1:
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.axis = p[1] % 4;
        e.jaxis.value = static_cast<Sint16>(p[2] << 8 | p[3]);
        break;
    case 2: e.type = SDL_JOYBUTTONDOWN; e.jbutton.button = p[1]; break;
    case 3: e.type = SDL_JOYBUTTONUP; e.jbutton.button = p[1]; break;
    case 4:
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = static_cast<SDLKey>(p[1]);
        e.key.keysym.unicode = p[2];
        break;
    case 5:
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = p[1] % 6;
        e.button.x = static_cast<Uint16>(p[2] * 3);
        e.button.y = static_cast<Uint16>(p[3] * 2);
        break;
    default: e.type = p[1]; break;
    }
    return e;
}

void call(ZAMOKU_Context *ctx, int which, const uint8_t *p)
{
    const int n = static_cast<int8_t>(p[0]);
    switch (which) {
    case 0: ZAMOKU_Context_begin_reading(ctx); break;
    case 1: ZAMOKU_Context_begin_okurigana(ctx); break;
    case 2: ZAMOKU_Context_input_kana(ctx, static_cast<ZAMOKU_Char>(p[0] << 16 | p[1] << 8 | p[2])); break;
    case 3: {
        // a kana of the encoding, most of the time
        static const ZAMOKU_Char first[] = {0xA4A1, 0x3041, 0x829F};
        ZAMOKU_Char k = first[ZAMOKU_get_encoding() % 3] + p[1] % 90;
        ZAMOKU_Context_input_kana(ctx, p[2] & 1 ? ZAMOKU_hiragana_to_katakana(k) : k);
        break;
    }
    case 4: ZAMOKU_Context_choose_candidate(ctx, n); break;
    case 5: ZAMOKU_Context_choose_completion(ctx, n); break;
    case 6: ZAMOKU_Context_get_candidate_Str(ctx, n); break;
    case 7: ZAMOKU_Context_get_completion_Str(ctx, n); break;
    case 8: ZAMOKU_Context_run_command(ctx, commands[p[0] % (sizeof commands / sizeof *commands)]); break;
    case 9: ZAMOKU_Context_run_command(ctx, nullptr); break;
    default: ZAMOKU_Context_input_key(ctx, p[0]); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const FreshContext fresh = fresh_context(data[0]);
    ZAMOKU_Context *ctx = fresh.ctx;
    ZAMOKU_KanaBoard *board = ZAMOKU_KanaBoard_new(ctx, board_font());
    CHECK(board != nullptr);
    Uint32 ticks = 0;
    int drawings = 0;
    size_t i = 1;
    for (int step = 0; step < max_steps && i < size; step++) {
        const uint8_t op = data[i++];
        if (op < 0x40) {
            ZAMOKU_KanaBoard_move(board, static_cast<ZAMOKU_BoardMove>(op % 9));
        } else if (op < 0x48) {
            if (i + 5 > size) break;
            SDL_Event e = event_of(data + i);
            i += 5;
            ZAMOKU_KanaBoard_input_event(board, &e);
        } else if (op < 0x58) {
            if (i + 3 > size) break;
            call(ctx, op - 0x48, data + i);
            i += 3;
        } else if (op == 0x58) {
            if (i >= size) break;
            ticks += 16u * data[i++];
            ZAMOKU_KanaBoard_tick(board, ticks);
        } else if (op == 0x59) {
            if (i >= size) break;
            const bool blended = data[i++] & 1;
            if (drawings++ < max_drawings) {
                SDL_Color fg{200, 100, 50, 0};
                SDL_Surface *s = blended ? ZAMOKU_KanaBoard_render_blended(board, fg) : ZAMOKU_KanaBoard_render(board, fg);
                CHECK(s != nullptr);
                SDL_FreeSurface(s);
            }
        } else {
            ZAMOKU_Context_input_key(ctx, op & 0x7F);
        }
        check(board, ctx);
    }
    ZAMOKU_KanaBoard_delete(board);
    ZAMOKU_Context_delete(ctx);
    ZAMOKU_Dict_delete(fresh.dict);
    return 0;
}
