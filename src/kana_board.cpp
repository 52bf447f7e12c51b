// SPDX-License-Identifier: Zlib
// kana_board.cpp: the on-screen kana board: its grid of kana, toggles and
// actions on three pages, the extra row of candidates or completions, its
// focus moved by pads, keys and taps, and its drawing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <SDL_ttf.h>

#include "kana_board.h"

namespace {

// --- the characters the board shows, in each encoding ---------------------------

// Hiragana run in one order from small a in all three encodings: a kana is
// its place among them, 0 (small a) to 82 (n).
constexpr ZAMOKU_Char first_hiragana[] = {0xA4A1, 0x3041, 0x829F};

// The order of the three codes must match first_hiragana, since both are indexed by
// zamoku_encoding_index().
struct Symbol {
    ZAMOKU_Char code[3];  // EUC-JP, UTF-8, Shift_JIS
};
constexpr Symbol long_vowel{{0xA1BC, 0x30FC, 0x815B}};
constexpr Symbol voiced_mark{{0xA1AB, 0x309B, 0x814A}};
constexpr Symbol half_voiced_mark{{0xA1AC, 0x309C, 0x814B}};
constexpr Symbol small_mark{{0xBEAE, 0x5C0F, 0x8FAC}};  // the kanji "small"
constexpr Symbol comma{{0xA1A2, 0x3001, 0x8141}};
constexpr Symbol full_stop{{0xA1A3, 0x3002, 0x8142}};

ZAMOKU_Char in_encoding(const Symbol &s) { return s.code[zamoku_encoding_index()]; }
// Adding the place works because each encoding keeps the run unbroken: place 1 in UTF-8 mode is
// 0x3041 + 1 = 0x3042, and place 82 in EUC-JP is 0xA4A1 + 82 = 0xA4F3.
ZAMOKU_Char hiragana(int kana) { return first_hiragana[zamoku_encoding_index()] + static_cast<ZAMOKU_Char>(kana); }

// --- the grid ---------------------------------------------------------------------

enum class Kind { empty, kana, long_vowel, stop, toggle, action, latin, shift };

// The board's own actions beside the moves.
constexpr int action_okurigana = 100;

// What value means depends on kind, so read it only after kind is known; empty, long_vowel and
// shift cells carry 0 there and nothing reads it.
struct Cell {
    Kind kind;
    int value;  // the kana's place, the stop, the toggle, the move or action, the character
};

// cell_of derives voiced, half_voiced and small as row + 1, so their order is the order down the
// toggle column; plain is 0, which is also what a newly zeroed board holds.
enum Toggle { plain = 0, voiced = 1, half_voiced = 2, small = 3 };

// The kana columns, consonant by consonant, vowel by vowel: places among
// the hiragana; -1 an empty cell, -2 the long-vowel mark.
constexpr int kana_columns[10][ZAMOKU_BOARD_ROWS] = {
    {1, 3, 5, 7, 9},      {10, 12, 14, 16, 18}, {20, 22, 24, 26, 28}, {30, 32, 35, 37, 39},
    {41, 42, 43, 44, 45}, {46, 49, 52, 55, 58}, {61, 62, 63, 64, 65}, {67, -1, 69, -1, 71},
    {72, 73, 74, 75, 76}, {78, 81, 82, -2, -1},
};

// These values mix board moves with action_okurigana in one int, so that constant must stay
// different from every move handled beside it in action_label and run_action.
constexpr int action_column[ZAMOKU_BOARD_ROWS] = {ZAMOKU_BOARD_CONVERT, ZAMOKU_BOARD_COMMIT, ZAMOKU_BOARD_BACK,
                                                  action_okurigana, ZAMOKU_BOARD_NEXT_PAGE};
constexpr const char *action_label(int action)
{
    switch (action) {
    case ZAMOKU_BOARD_CONVERT: return "SP";
    case ZAMOKU_BOARD_COMMIT: return "OK";
    case ZAMOKU_BOARD_BACK: return "BS";
    case action_okurigana: return "*";
    default: return "Pg";
    }
}

// The latin page, row by row; ' ' is the space.
constexpr char latin_rows[ZAMOKU_BOARD_ROWS][11] = {
    "abcdefghij", "klmnopqrst", "uvwxyz-.,'", "0123456789", "!?/@:()+= ",
};

// Looks up what a grid position holds on a page. It checks no ranges: column and row must already
// lie inside the grid, and the extra row is not its concern. The last column is the same on all
// pages, so it is tested first; column 10 is tested before kana_columns is read because that table
// has only columns 0 to 9.
Cell cell_of(ZAMOKU_BoardPage page, int column, int row)
{
    if (column == ZAMOKU_BOARD_COLUMNS - 1) return {Kind::action, action_column[row]};
    if (page == ZAMOKU_BOARD_LATIN) {
        if (column < 10) return {Kind::latin, latin_rows[row][column]};
        return row == 0 ? Cell{Kind::shift, 0} : Cell{Kind::empty, 0};
    }
    if (column == 10) return row < 3 ? Cell{Kind::toggle, row + 1} : Cell{Kind::stop, row - 3};
    int kana = kana_columns[column][row];
    if (kana == -1) return {Kind::empty, 0};
    if (kana == -2) return {Kind::long_vowel, 0};
    return {Kind::kana, kana};
}

// The form a toggle gives a kana, or the kana itself where it has none:
// voiced forms follow their kana in the k, s, t and h rows (the
// half-voiced two after), small ones precede theirs.
int toggled(int kana, int toggle)
{
    auto in = [kana](int from, int to) { return kana >= from && kana <= to; };
    switch (toggle) {
    case voiced:
        // Place 34, the small tsu, sits between the t-row pairs and has no voiced form of its own.
        // For the kana in the table, one step on is the voiced form: 10 (ka) gives 11 (ga), and 46
        // (ha) gives 47 (ba), with half_voiced giving 48 (pa).
        if ((in(10, 39) && kana != 34) || in(46, 58)) return kana + 1;
        return kana;
    case half_voiced: return in(46, 58) ? kana + 2 : kana;
    case small:
        // The full-size vowels are the odd places 1 to 9; the others are tsu, ya, yu, yo and wa.
        // Each has its small form one place before it, so 35 (tsu) gives 34.
        if ((in(1, 9) && kana % 2 == 1) || kana == 35 || kana == 67 || kana == 69 || kana == 71 || kana == 78)
            return kana - 1;
        return kana;
    default: return kana;
    }
}

// --- the context, through its public calls --------------------------------------

ZAMOKU_Context *key_taker(const ZAMOKU_KanaBoard *b)
{
    // Registrations can nest, so this walks down to the innermost context. The mode is read there
    // and plain text is inserted there, while commands and kana are handed to b->context itself.
    ZAMOKU_Context *c = b->context;
    while (ZAMOKU_Context *child = ZAMOKU_Context_get_registration_context(c)) c = child;
    return c;
}

ZAMOKU_Mode mode_of(const ZAMOKU_KanaBoard *b) { return ZAMOKU_Context_get_mode(key_taker(b)); }

enum class Extra { none, candidates, completions };

// Worked out afresh at each call and not stored, so the answer can change after any call that
// changes the context. Candidates win over completions, and completions need the reading mode, the
// board's setting and at least one word.
Extra extra_of(const ZAMOKU_KanaBoard *b)
{
    ZAMOKU_Mode m = mode_of(b);
    if (m == ZAMOKU_J_HENKAN_ACTIVE_MODE) return Extra::candidates;
    if (m == ZAMOKU_J_HENKAN_ON_MODE && b->completion && ZAMOKU_Context_get_completion_Str(b->context, 0) != nullptr)
        return Extra::completions;
    return Extra::none;
}

// A null result marks the end of the list; extra_shown and move_horizontal both rely on that to
// find how far the words go.
const ZAMOKU_Char *extra_word(const ZAMOKU_KanaBoard *b, Extra e, int i)
{
    if (e == Extra::candidates) return ZAMOKU_Context_get_candidate_Str(b->context, i);
    if (e == Extra::completions) return ZAMOKU_Context_get_completion_Str(b->context, i);
    return nullptr;
}

// How many cells of the extra row show words now.
int extra_shown(const ZAMOKU_KanaBoard *b)
{
    Extra e = extra_of(b);
    int n = 0;
    while (n < ZAMOKU_BOARD_EXTRA_CELLS && extra_word(b, e, b->extra_first + n) != nullptr) n++;
    return n;
}

// The extra row exists only while it has a word to show, and its index is then ZAMOKU_BOARD_ROWS,
// just past the grid.
int rows_of(const ZAMOKU_KanaBoard *b) { return ZAMOKU_BOARD_ROWS + (extra_shown(b) > 0 ? 1 : 0); }

// Keeps the focus on the grid as it stands: the extra row may have gone,
// or show fewer words, after the context changed.
void settle(ZAMOKU_KanaBoard *b)
{
    // This must come before extra_shown, which counts from extra_first. If the list shrank from
    // eight words to four while extra_first was 6, the count would be 0 and the focus would leave
    // a row that still has words.
    if (extra_of(b) == Extra::none || extra_word(b, extra_of(b), b->extra_first) == nullptr) b->extra_first = 0;
    if (b->row < ZAMOKU_BOARD_ROWS) return;
    int shown = extra_shown(b);
    if (shown == 0) {  // back where it left the grid
        b->row = b->left_row;
        b->column = b->left_column;
    } else if (b->column >= shown) {
        // The focus stays on the last word left: cell 5 with three words showing becomes cell 2.
        b->column = shown - 1;
    }
}

// Ends what is pending in the context before text goes straight into the
// line: the reading or candidate is committed as it shows.
void commit_pending(ZAMOKU_KanaBoard *b)
{
    ZAMOKU_Mode m = mode_of(b);
    if (m == ZAMOKU_J_HENKAN_ON_MODE || m == ZAMOKU_J_HENKAN_ACTIVE_MODE || m == ZAMOKU_ABBREV_MODE)
        ZAMOKU_Context_run_command(b->context, "kettei");
}

// A hiragana begins or continues a reading; a katakana goes into the line.
void press_kana(ZAMOKU_KanaBoard *b, ZAMOKU_Char code)
{
    ZAMOKU_Mode m = mode_of(b);
    if (b->page == ZAMOKU_BOARD_HIRAGANA) {
        // A reading is begun only where none of these modes is already taking kana. If the context
        // will not begin one, the press is dropped rather than sent on as plain input.
        if (m != ZAMOKU_J_HENKAN_ON_MODE && m != ZAMOKU_J_HENKAN_OKURI_MODE && m != ZAMOKU_ABBREV_MODE &&
            !ZAMOKU_Context_begin_reading(b->context))
            return;
    } else if (m != ZAMOKU_J_HENKAN_OKURI_MODE) {
        // While okurigana is being given, a katakana goes on to the context without a commit, so
        // the conversion under way is not cut short here.
        commit_pending(b);
    }
    ZAMOKU_Context_input_kana(b->context, code);
}

void insert_text(ZAMOKU_KanaBoard *b, ZAMOKU_Char c)
{
    // The commit comes first so that the pending text lands before the new character. key_taker is
    // asked only afterwards, so the character goes to whichever context is innermost once the
    // commit is done.
    commit_pending(b);
    ZAMOKU_Context_insert_Char(key_taker(b), c);
}

void run_action(ZAMOKU_KanaBoard *b, int action)
{
    switch (action) {
    case ZAMOKU_BOARD_CONVERT: ZAMOKU_Context_run_command(b->context, "space"); break;
    case ZAMOKU_BOARD_COMMIT: ZAMOKU_Context_run_command(b->context, "kettei"); break;
    case ZAMOKU_BOARD_BACK:
        // Candidates on show go back to their reading rather than commit.
        ZAMOKU_Context_run_command(b->context, mode_of(b) == ZAMOKU_J_HENKAN_ACTIVE_MODE ? "keyboard-quit"
                                                                                         : "backward-delete-char");
        break;
    case action_okurigana: ZAMOKU_Context_begin_okurigana(b->context); break;
    case ZAMOKU_BOARD_NEXT_PAGE:
        // The pages cycle through the values 0, 1, 2 and back to 0. A waiting toggle is dropped
        // with the page, while the latin page's upper-case state is kept.
        b->page = static_cast<ZAMOKU_BoardPage>((b->page + 1) % 3);
        b->toggle = plain;
        break;
    default: break;
    }
}

void press_extra(ZAMOKU_KanaBoard *b)
{
    // The focus counts from the first word on show, the context from the start of its list: with
    // extra_first 6, cell 2 is word 8.
    int i = b->extra_first + b->column;
    if (extra_of(b) == Extra::candidates) ZAMOKU_Context_choose_candidate(b->context, i);
    else if (extra_of(b) == Extra::completions) ZAMOKU_Context_choose_completion(b->context, i);
    b->extra_first = 0;
}

void press(ZAMOKU_KanaBoard *b)
{
    if (b->row >= ZAMOKU_BOARD_ROWS) {
        press_extra(b);
        return;
    }
    Cell cell = cell_of(b->page, b->column, b->row);
    switch (cell.kind) {
    case Kind::empty: return;
    case Kind::kana: {
        // The toggle is applied to the hiragana place before any change to katakana, because
        // toggled knows only those places. It then goes back to plain, so it serves one kana;
        // get_cell_Str applies it the same way, so the label shown is the kana typed.
        ZAMOKU_Char h = hiragana(toggled(cell.value, b->toggle));
        b->toggle = plain;
        press_kana(b, b->page == ZAMOKU_BOARD_KATAKANA ? ZAMOKU_hiragana_to_katakana(h) : h);
        break;
    }
    case Kind::long_vowel: press_kana(b, in_encoding(long_vowel)); break;
    case Kind::stop: insert_text(b, in_encoding(cell.value == 0 ? comma : full_stop)); break;
    // Pressing the active toggle again switches it off; pressing another replaces it, so two are
    // never on together.
    case Kind::toggle: b->toggle = b->toggle == cell.value ? plain : cell.value; break;
    case Kind::latin: {
        char ch = static_cast<char>(cell.value);
        if (b->upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        insert_text(b, static_cast<ZAMOKU_Char>(ch));
        break;
    }
    case Kind::shift: b->upper = !b->upper; break;
    case Kind::action: run_action(b, cell.value); return;
    }
    // These presses can change the reading and with it the words offered, so the extra row starts
    // from its first word again. Empty cells and actions return before this point.
    b->extra_first = 0;
}

// --- moving ---------------------------------------------------------------------------

void move_vertical(ZAMOKU_KanaBoard *b, int step)
{
    int rows = rows_of(b);
    int from = b->row;
    // Adding rows before the remainder keeps a step up from row 0 from going negative: with six
    // rows, (0 - 1 + 6) % 6 is 5.
    b->row = (b->row + step + rows) % rows;
    // The place left behind is remembered for settle, which returns the focus there if the words
    // vanish. An extra cell is two grid columns wide, so column 9 maps to cell 4, or to cell 2 if
    // only three words show; going back, cell 2 becomes column 4.
    if (from < ZAMOKU_BOARD_ROWS && b->row >= ZAMOKU_BOARD_ROWS) {
        b->left_column = b->column;
        b->left_row = from;
        b->column = std::min(b->column / 2, extra_shown(b) - 1);  // into the extra row's wide cells
    } else if (from >= ZAMOKU_BOARD_ROWS && b->row < ZAMOKU_BOARD_ROWS)
        b->column *= 2;
}

// In the extra row, past either end the next (or previous) six words show.
void move_horizontal(ZAMOKU_KanaBoard *b, int step)
{
    if (b->row < ZAMOKU_BOARD_ROWS) {
        b->column = (b->column + step + ZAMOKU_BOARD_COLUMNS) % ZAMOKU_BOARD_COLUMNS;
        return;
    }
    int shown = extra_shown(b);
    int next = b->column + step;
    if (next >= 0 && next < shown) {
        b->column = next;
        return;
    }
    Extra e = extra_of(b);
    if (step > 0) {
        // A further page needs both a full row now and a word just after it. From words 6 to 11
        // the row goes on to 12 if that word exists, and otherwise wraps to the first word.
        bool more = extra_word(b, e, b->extra_first + ZAMOKU_BOARD_EXTRA_CELLS) != nullptr && shown == ZAMOKU_BOARD_EXTRA_CELLS;
        b->extra_first = more ? b->extra_first + ZAMOKU_BOARD_EXTRA_CELLS : 0;
        b->column = 0;
    } else if (b->extra_first > 0) {
        // extra_first moves forward only by whole rows, so stepping back lands on a row that was
        // full, and its last cell can take the focus.
        b->extra_first -= ZAMOKU_BOARD_EXTRA_CELLS;
        b->column = ZAMOKU_BOARD_EXTRA_CELLS - 1;
    } else {
        // Going left from the very first word wraps within the words on show, not to the end of
        // the whole list.
        b->column = shown - 1;
    }
}

// --- drawing --------------------------------------------------------------------------

// The rectangle of a cell in the drawing, under the reading's strip.
SDL_Rect rect_of(const ZAMOKU_KanaBoard *b, int column, int row)
{
    // Positions are relative to the board's own corner, not the window. The + 1 skips the
    // reading's strip: with cells 30 by 30, column 3 of row 0 is at (90, 30), and cell 1 of the
    // extra row starts at x 60.
    int wide = row >= ZAMOKU_BOARD_ROWS ? 2 : 1;
    return SDL_Rect{static_cast<Sint16>(column * wide * b->cell_w), static_cast<Sint16>((row + 1) * b->cell_h),
                    static_cast<Uint16>(wide * b->cell_w), static_cast<Uint16>(b->cell_h)};
}

// Copies the pixels of an SDL_ttf piece into dst inside the clip, from
// (x, y): in an 8-bit board every inked pixel is colour 1, in a blended
// one each pixel keeps the piece's colour and coverage.
void copy_piece(SDL_Surface *piece, SDL_Surface *dst, int x, int y, const SDL_Rect &clip)
{
    // The clip is the only bound on the writes, so it must lie within dst. Both surfaces must have
    // the same pixel size, which draw_text checks; the 4-byte copy also needs the same channel
    // order, which render's masks provide. Pixels are replaced, not blended with what was there.
    SDL_LockSurface(piece);
    bool solid = dst->format->BytesPerPixel == 1;
    for (int py = 0; py < piece->h; py++) {
        int ty = y + py;
        if (ty < clip.y || ty >= clip.y + clip.h) continue;
        const Uint8 *row = static_cast<const Uint8 *>(piece->pixels) + py * piece->pitch;
        for (int px = 0; px < piece->w; px++) {
            int tx = x + px;
            if (tx < clip.x || tx >= clip.x + clip.w) continue;
            Uint8 *to = static_cast<Uint8 *>(dst->pixels) + ty * dst->pitch + tx * dst->format->BytesPerPixel;
            if (solid) {
                if (row[px] != 0) *to = 1;
            } else {
                std::memcpy(to, row + px * 4, 4);
            }
        }
    }
    SDL_UnlockSurface(piece);
}

void draw_text(ZAMOKU_KanaBoard *b, SDL_Surface *dst, const ZAMOKU_Char *text, const SDL_Rect &cell, bool centred,
               SDL_Color fg)
{
    // Empty cells and missing words arrive here as null and simply draw nothing.
    if (text == nullptr || *text == 0) return;
    int n = ZAMOKU_Str_len(text);
    // Room for four UTF-8 bytes per character and the closing zero: two characters take 9 bytes.
    char *utf8 = static_cast<char *>(ZAMOKU_malloc(static_cast<size_t>(n) * 4 + 1));
    if (utf8 == nullptr) return;
    zamoku_utf8_for_drawing(text, n, utf8);
    SDL_Surface *piece = dst->format->BytesPerPixel == 1 ? TTF_RenderUTF8_Solid(b->font, utf8, fg)
                                                         : TTF_RenderUTF8_Blended(b->font, utf8, fg);
    std::free(utf8);
    if (piece == nullptr) return;
    if (piece->format->BytesPerPixel != dst->format->BytesPerPixel) {  // not the SDL_ttf this was built for
        SDL_FreeSurface(piece);
        return;
    }
    // A piece wider than its cell gets a negative offset and loses both sides equally in
    // copy_piece: 26 pixels in a 20-pixel cell start 3 pixels to its left. The reading is set from
    // the left instead and loses only its end.
    int x = centred ? cell.x + (cell.w - piece->w) / 2 : cell.x + 2;
    int y = cell.y + (cell.h - piece->h) / 2;
    copy_piece(piece, dst, x, y, cell);
    SDL_FreeSurface(piece);
}

void draw_frame(SDL_Surface *dst, const SDL_Rect &r, Uint32 ink)
{
    // Four strips one pixel thick, all inside the rectangle, so the frame does not run into
    // neighbouring cells.
    SDL_Rect edges[] = {{r.x, r.y, r.w, 1},
                        {r.x, static_cast<Sint16>(r.y + r.h - 1), r.w, 1},
                        {r.x, r.y, 1, r.h},
                        {static_cast<Sint16>(r.x + r.w - 1), r.y, 1, r.h}};
    for (SDL_Rect &e : edges) SDL_FillRect(dst, &e, ink);
}

// Where SDL 1.2's surfaces and SDL2's differ: an alpha surface's flag, and
// a palette with its colour key.
#if SDL_MAJOR_VERSION < 2
constexpr Uint32 alpha_flag = SDL_SRCALPHA;
void set_two_colours(SDL_Surface *s, SDL_Color *palette)
{
    SDL_SetColors(s, palette, 0, 2);
    SDL_SetColorKey(s, SDL_SRCCOLORKEY, 0);
}
using KeySym = SDLKey;
#else
constexpr Uint32 alpha_flag = 0;  // SDL2 blends by the surface's blend mode, alpha for 32-bit ones
void set_two_colours(SDL_Surface *s, SDL_Color *palette)
{
    SDL_SetPaletteColors(s->format->palette, palette, 0, 2);
    SDL_SetColorKey(s, SDL_TRUE, 0);
}
using KeySym = SDL_Keycode;
#endif

// Makes a new surface at each call; the board keeps no pointer to it, so the caller must free it.
// The focus is settled first because the row count, the words and the frame all depend on it. The
// height has one row more than rows_of for the reading's strip.
SDL_Surface *render(ZAMOKU_KanaBoard *b, SDL_Color fg, bool blended)
{
    settle(b);
    int rows = rows_of(b);
    int w = ZAMOKU_BOARD_COLUMNS * b->cell_w, h = (rows + 1) * b->cell_h;
    SDL_Surface *s = blended ? SDL_CreateRGBSurface(SDL_SWSURFACE | alpha_flag, w, h, 32, 0x00FF0000, 0x0000FF00,
                                                    0x000000FF, 0xFF000000)
                             : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
    if (s == nullptr) {
        zamoku_set_error("cannot make the board's surface: %s", SDL_GetError());
        return nullptr;
    }
    Uint32 ink;
    if (blended) {
        // The ground has the text's colour at zero alpha, so inked and empty pixels differ only in
        // coverage.
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, fg.r, fg.g, fg.b, 0));
        ink = SDL_MapRGBA(s->format, fg.r, fg.g, fg.b, SDL_ALPHA_OPAQUE);
    } else {
        // Index 0 is the ground, made transparent by the colour key, and index 1 the ink, as
        // copy_piece writes it. The ground is the opposite of the text colour; as 255 is odd the
        // two always differ, 128 giving 127 for instance.
        SDL_Color palette[2] = {{static_cast<Uint8>(255 - fg.r), static_cast<Uint8>(255 - fg.g),
                                 static_cast<Uint8>(255 - fg.b), 0},
                                fg};
        set_two_colours(s, palette);
        SDL_FillRect(s, nullptr, 0);
        ink = 1;
    }
    SDL_LockSurface(s);
    SDL_Rect strip{0, 0, static_cast<Uint16>(w), static_cast<Uint16>(b->cell_h)};
    draw_text(b, s, ZAMOKU_Context_get_reading_Str(b->context), strip, false, fg);
    for (int row = 0; row < rows; row++) {
        // The extra row is walked at its full width even if fewer words show; the cells beyond
        // them give null and are skipped.
        int columns = row < ZAMOKU_BOARD_ROWS ? ZAMOKU_BOARD_COLUMNS : ZAMOKU_BOARD_EXTRA_CELLS;
        for (int column = 0; column < columns; column++)
            draw_text(b, s, ZAMOKU_KanaBoard_get_cell_Str(b, column, row), rect_of(b, column, row), true, fg);
    }
    // The lock is for copy_piece's direct writes to the pixels. It is released before draw_frame,
    // which fills through SDL.
    SDL_UnlockSurface(s);
    draw_frame(s, rect_of(b, b->column, b->row), ink);
    return s;
}

// The widest cell text the board shows, with room around it.
void size_cells(ZAMOKU_KanaBoard *b)
{
    static const char *const widest[] = {"\xE3\x81\x82", "\xE3\x83\xB2", "Pg", "OK", "BS", "SP", "W", "@"};
    int w = 0, h = 0;
    for (const char *text : widest) {
        int tw = 0, th = 0;
        // A text the font cannot measure is passed over. Should all fail, w stays 0 and the cells
        // come out square.
        if (TTF_SizeUTF8(b->font, text, &tw, &th) == 0) w = std::max(w, tw);
    }
    h = TTF_FontLineSkip(b->font);
    // At least 7, so cell_at can divide by it. With a line skip of 24 and a widest text of 20, the
    // height is 30 and the width max(28, 30) = 30. This is worked out once, when the board is
    // made.
    b->cell_h = std::max(h, 1) + 6;
    b->cell_w = std::max(w + 8, b->cell_h);
}

void hold(ZAMOKU_KanaBoard *b, int move)
{
    b->held = move;
    // The delay runs from the last tick's time, not the event's, so repeats depend on
    // ZAMOKU_KanaBoard_tick being called regularly.
    b->next_repeat = b->now + ZAMOKU_BOARD_REPEAT_DELAY;
}

// A pad's buttons, in the order most pads number them.
constexpr int button_moves[] = {ZAMOKU_BOARD_PRESS,     ZAMOKU_BOARD_BACK, ZAMOKU_BOARD_CONVERT,
                                ZAMOKU_BOARD_COMMIT,    ZAMOKU_BOARD_NEXT_PAGE, -1,
                                ZAMOKU_BOARD_COMMIT,    ZAMOKU_BOARD_COMMIT};

int hat_move(Uint8 value)
{
    // A diagonal gives one move only, up or down winning over left or right; -1 means the hat is
    // centred.
    if (value & SDL_HAT_UP) return ZAMOKU_BOARD_UP;
    if (value & SDL_HAT_DOWN) return ZAMOKU_BOARD_DOWN;
    if (value & SDL_HAT_LEFT) return ZAMOKU_BOARD_LEFT;
    if (value & SDL_HAT_RIGHT) return ZAMOKU_BOARD_RIGHT;
    return -1;
}

// An axis counts as pushed past half its travel.
constexpr int axis_threshold = 16384;

int axis_event(ZAMOKU_KanaBoard *b, const SDL_JoyAxisEvent &e)
{
    if (e.axis > 1) return 0;
    int now = e.value <= -axis_threshold ? -1 : e.value >= axis_threshold ? 1 : 0;
    // An axis sends many events as it travels, and only a change of zone matters: going from 17000
    // to 20000 moves nothing further, while dropping to 10000 counts as let go.
    if (now == b->axis[e.axis]) return 1;
    b->axis[e.axis] = now;
    if (now == 0) {
        b->held = -1;
        return 1;
    }
    int move = e.axis == 0 ? (now < 0 ? ZAMOKU_BOARD_LEFT : ZAMOKU_BOARD_RIGHT)
                           : (now < 0 ? ZAMOKU_BOARD_UP : ZAMOKU_BOARD_DOWN);
    ZAMOKU_KanaBoard_move(b, static_cast<ZAMOKU_BoardMove>(move));
    hold(b, move);
    return 1;
}

// Return presses the focused cell, which is not the same as committing. The board starts no hold
// for keys, so a held key repeats only as far as SDL sends further key-down events.
int key_move(KeySym sym)
{
    switch (sym) {
    case SDLK_UP: return ZAMOKU_BOARD_UP;
    case SDLK_DOWN: return ZAMOKU_BOARD_DOWN;
    case SDLK_LEFT: return ZAMOKU_BOARD_LEFT;
    case SDLK_RIGHT: return ZAMOKU_BOARD_RIGHT;
    case SDLK_RETURN: return ZAMOKU_BOARD_PRESS;
    case SDLK_BACKSPACE: return ZAMOKU_BOARD_BACK;
    case SDLK_SPACE: return ZAMOKU_BOARD_CONVERT;
    case SDLK_TAB: return ZAMOKU_BOARD_NEXT_PAGE;
    default: return -1;
    }
}

} // namespace

// --- the public calls -----------------------------------------------------------------

ZAMOKU_KanaBoard *ZAMOKU_KanaBoard_new(ZAMOKU_Context *context, TTF_Font *font)
{
    if (context == nullptr || font == nullptr) {
        zamoku_set_error("a kana board needs a context and a font");
        return nullptr;
    }
    auto *b = static_cast<ZAMOKU_KanaBoard *>(ZAMOKU_malloc(sizeof(ZAMOKU_KanaBoard)));
    if (b == nullptr) return nullptr;
    std::memset(b, 0, sizeof *b);
    // The context and font are borrowed: ZAMOKU_KanaBoard_delete frees the board alone, so both
    // must outlive it.
    b->context = context;
    b->font = font;
    b->page = ZAMOKU_BOARD_HIRAGANA;
    // Zero from the memset will not do here, as any held value of 0 or more is taken by tick as a
    // move to repeat.
    b->held = -1;
    b->completion = 1;
    size_cells(b);
    return b;
}

void ZAMOKU_KanaBoard_delete(ZAMOKU_KanaBoard *board) { std::free(board); }

void ZAMOKU_KanaBoard_move(ZAMOKU_KanaBoard *board, ZAMOKU_BoardMove move)
{
    // The context may have changed outside the board since the last call, so the focus is settled
    // before the move relies on it, and again at the end because the move itself can add or remove
    // words.
    settle(board);
    switch (move) {
    case ZAMOKU_BOARD_UP: move_vertical(board, -1); break;
    case ZAMOKU_BOARD_DOWN: move_vertical(board, 1); break;
    case ZAMOKU_BOARD_LEFT: move_horizontal(board, -1); break;
    case ZAMOKU_BOARD_RIGHT: move_horizontal(board, 1); break;
    case ZAMOKU_BOARD_PRESS: press(board); break;
    case ZAMOKU_BOARD_BACK:
    case ZAMOKU_BOARD_CONVERT:
    case ZAMOKU_BOARD_COMMIT:
    case ZAMOKU_BOARD_NEXT_PAGE:
        run_action(board, move);
        if (move != ZAMOKU_BOARD_NEXT_PAGE) board->extra_first = 0;
        break;
    }
    settle(board);
}

// Returns nonzero for an event the board counts as its own and 0 for one the caller may use
// elsewhere.
int ZAMOKU_KanaBoard_input_event(ZAMOKU_KanaBoard *board, const SDL_Event *event)
{
    switch (event->type) {
    case SDL_JOYHATMOTION: {
        int move = hat_move(event->jhat.value);
        if (move < 0) {
            board->held = -1;
            return 1;
        }
        ZAMOKU_KanaBoard_move(board, static_cast<ZAMOKU_BoardMove>(move));
        hold(board, move);
        return 1;
    }
    case SDL_JOYAXISMOTION: return axis_event(board, event->jaxis);
    case SDL_JOYBUTTONDOWN: {
        if (event->jbutton.button >= sizeof button_moves / sizeof *button_moves) return 0;
        int move = button_moves[event->jbutton.button];
        if (move < 0) return 0;
        ZAMOKU_KanaBoard_move(board, static_cast<ZAMOKU_BoardMove>(move));
        // Of the buttons only the one for back repeats while held, so holding the press button
        // cannot type a kana over and over.
        if (move == ZAMOKU_BOARD_BACK) hold(board, move);
        return 1;
    }
    case SDL_JOYBUTTONUP:
        // Button 1 is the place of ZAMOKU_BOARD_BACK in button_moves; the two must change
        // together, or letting go would not end the repeat.
        if (board->held == ZAMOKU_BOARD_BACK && event->jbutton.button == 1) board->held = -1;
        return event->jbutton.button < sizeof button_moves / sizeof *button_moves;
    case SDL_KEYDOWN: {
        int move = key_move(event->key.keysym.sym);
        if (move < 0) return 0;
        ZAMOKU_KanaBoard_move(board, static_cast<ZAMOKU_BoardMove>(move));
        return 1;
    }
    case SDL_MOUSEBUTTONDOWN: {
        if (event->button.button != SDL_BUTTON_LEFT) return 0;
        int column = 0, row = 0;
        if (!ZAMOKU_KanaBoard_cell_at(board, event->button.x - board->x, event->button.y - board->y, &column, &row))
            return 0;
        // A tap can jump straight into the extra row without move_vertical, so the place left is
        // saved here too. Choosing a word often empties that row, and settle then needs somewhere
        // to return to.
        if (board->row < ZAMOKU_BOARD_ROWS) {
            board->left_column = board->column;
            board->left_row = board->row;
        }
        board->column = column;
        board->row = row;
        ZAMOKU_KanaBoard_move(board, ZAMOKU_BOARD_PRESS);
        return 1;
    }
    default: return 0;
    }
}

// A clock that jumps far ahead repeats a few times, not for every interval missed.
void ZAMOKU_KanaBoard_tick(ZAMOKU_KanaBoard *board, Uint32 ticks)
{
    board->now = ticks;
    if (board->held < 0) return;
    // The unsigned difference stays right when the clock wraps; one of 0x80000000 or more means
    // the repeat is still to come, as with ticks 990 and next_repeat 1000. After a long gap the
    // due time is pulled to four intervals back, so the loop makes at most five moves.
    if (ticks - board->next_repeat < 0x80000000u && ticks - board->next_repeat > 4 * ZAMOKU_BOARD_REPEAT_INTERVAL)
        board->next_repeat = ticks - 4 * ZAMOKU_BOARD_REPEAT_INTERVAL;
    while (board->held >= 0 && ticks - board->next_repeat < 0x80000000u) {
        ZAMOKU_KanaBoard_move(board, static_cast<ZAMOKU_BoardMove>(board->held));
        board->next_repeat += ZAMOKU_BOARD_REPEAT_INTERVAL;
    }
}

void ZAMOKU_KanaBoard_set_position(ZAMOKU_KanaBoard *board, int x, int y)
{
    board->x = x;
    board->y = y;
}

void ZAMOKU_KanaBoard_set_completion(ZAMOKU_KanaBoard *board, int on)
{
    board->completion = on != 0;
    // Switching completions off can remove the row the focus is on.
    settle(board);
}

ZAMOKU_BoardPage ZAMOKU_KanaBoard_get_page(ZAMOKU_KanaBoard *board) { return board->page; }

void ZAMOKU_KanaBoard_get_focus(ZAMOKU_KanaBoard *board, int *column, int *row)
{
    settle(board);
    if (column != nullptr) *column = board->column;
    if (row != nullptr) *row = board->row;
}

int ZAMOKU_KanaBoard_get_rows(ZAMOKU_KanaBoard *board) { return rows_of(board); }

const ZAMOKU_Char *ZAMOKU_KanaBoard_get_cell_Str(ZAMOKU_KanaBoard *board, int column, int row)
{
    if (row < 0 || column < 0) return nullptr;
    if (row >= ZAMOKU_BOARD_ROWS) {
        if (row > ZAMOKU_BOARD_ROWS || column >= ZAMOKU_BOARD_EXTRA_CELLS) return nullptr;
        return extra_word(board, extra_of(board), board->extra_first + column);
    }
    if (column >= ZAMOKU_BOARD_COLUMNS) return nullptr;
    Cell cell = cell_of(board->page, column, row);
    // Grid labels share this one buffer, so the next call for a grid cell overwrites the last
    // result; copy it to keep it. At most two characters are written, and the clearing below
    // leaves the closing zero after them.
    ZAMOKU_Char *l = board->label;
    l[0] = l[1] = l[2] = 0;
    switch (cell.kind) {
    case Kind::empty: return nullptr;
    case Kind::kana: {
        ZAMOKU_Char h = hiragana(toggled(cell.value, board->toggle));
        l[0] = board->page == ZAMOKU_BOARD_KATAKANA ? ZAMOKU_hiragana_to_katakana(h) : h;
        break;
    }
    case Kind::long_vowel: l[0] = in_encoding(long_vowel); break;
    case Kind::stop: l[0] = in_encoding(cell.value == 0 ? comma : full_stop); break;
    case Kind::toggle:
        l[0] = in_encoding(cell.value == voiced ? voiced_mark : cell.value == half_voiced ? half_voiced_mark : small_mark);
        break;
    case Kind::latin: {
        char ch = static_cast<char>(cell.value);
        // A space would leave the cell looking blank, so it is labelled "sp"; press still inserts
        // a real space.
        if (ch == ' ') {
            l[0] = 's', l[1] = 'p';
        } else {
            l[0] = static_cast<ZAMOKU_Char>(board->upper && ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        }
        break;
    }
    case Kind::shift: l[0] = 'A', l[1] = 'a'; break;
    case Kind::action: {
        const char *text = action_label(cell.value);
        for (int i = 0; text[i] != 0 && i < 2; i++) l[i] = static_cast<ZAMOKU_Char>(text[i]);
        break;
    }
    }
    return l;
}

int ZAMOKU_KanaBoard_get_cell_rect(ZAMOKU_KanaBoard *board, int column, int row, SDL_Rect *rect)
{
    // In the extra row only cells with a word count, so a tap beyond the last one misses. On a 0
    // return the rectangle is left untouched.
    int columns = row >= ZAMOKU_BOARD_ROWS ? extra_shown(board) : ZAMOKU_BOARD_COLUMNS;
    if (row < 0 || row >= rows_of(board) || column < 0 || column >= columns) return 0;
    *rect = rect_of(board, column, row);
    return 1;
}

int ZAMOKU_KanaBoard_cell_at(ZAMOKU_KanaBoard *board, int x, int y, int *column, int *row)
{
    // The strip is not a cell, and turning it away also keeps r from being -1. With cells 30 by
    // 30, the point (100, 95) gives row 95 / 30 - 1 = 2 and column 3; in the extra row the same x
    // gives 100 / 60 = 1. Points too far right or down are refused by get_cell_rect.
    if (x < 0 || y < board->cell_h) return 0;
    int r = y / board->cell_h - 1;
    int c = x / (r >= ZAMOKU_BOARD_ROWS ? 2 * board->cell_w : board->cell_w);
    SDL_Rect ignored;
    if (!ZAMOKU_KanaBoard_get_cell_rect(board, c, r, &ignored)) return 0;
    *column = c;
    *row = r;
    return 1;
}

SDL_Surface *ZAMOKU_KanaBoard_render(ZAMOKU_KanaBoard *board, SDL_Color fg) { return render(board, fg, false); }

SDL_Surface *ZAMOKU_KanaBoard_render_blended(ZAMOKU_KanaBoard *board, SDL_Color fg)
{
    return render(board, fg, true);
}
