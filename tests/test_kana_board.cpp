// SPDX-License-Identifier: Zlib
// The kana board: its moves (wrapping, toggles, pages, the extra row) as a
// table, hit testing of its cells, pads, keys and taps as SDL events with
// repeat, whole sentences typed through it, and its drawing compared pixel
// by pixel with the same cells composed from SDL_ttf's own pieces.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kana_board.h"
#include "test_util.h"

namespace {

constexpr const char *font_path = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";

class TtfEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    void TearDown() override { TTF_Quit(); }
};
const auto *ttf_environment = ::testing::AddGlobalTestEnvironment(new TtfEnvironment);

struct FontDeleter {
    void operator()(TTF_Font *f) const { TTF_CloseFont(f); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
struct BoardDeleter {
    void operator()(ZAMOKU_KanaBoard *b) const { ZAMOKU_KanaBoard_delete(b); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

const char *const fixture =
    "かんじ /漢字/感じ/幹事/\n"
    "かんじょう /感情/勘定/\n"
    "かんたん /簡単/\n"
    "かk /書/描/\n"
    "にほんご /日本語/\n"
    "すうじ /1/2/3/4/5/6/7/8/9/10/11/12/\n"
    "から /\n";

std::string utf8(const ZAMOKU_Char *s)
{
    if (s == nullptr) return "";
    std::vector<char> buf(6 * ZAMOKU_Str_len(s) + 1);
    return ZAMOKU_Str_to_cstr(s, buf.data(), buf.size()) ? buf.data() : "(unwritable)";
}

class Board : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.ok());
        path_ = tmp_.dir() + "/fixture.dict";
        FILE *f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(fixture, f);
        std::fclose(f);
        font_.reset(TTF_OpenFont(font_path, 20));
        ASSERT_NE(font_, nullptr) << TTF_GetError();
        rules_.reset(ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8"));
        keys_.reset(ZAMOKU_Keybind_new());
        ZAMOKU_Keybind_set_default_key(keys_.get());
        fresh();
    }

    void fresh()
    {
        board_.reset();
        ctx_.reset();
        dict_.reset(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(dict_.get(), path_.c_str(), 0), 1);
        ctx_.reset(ZAMOKU_Context_new(dict_.get(), rules_.get(), keys_.get(), 1));
        board_.reset(ZAMOKU_KanaBoard_new(ctx_.get(), font_.get()));
        ASSERT_NE(board_, nullptr);
    }

    // Moves by letter: U D L R, P press, B back, C convert, K commit, N next page.
    void moves(const std::string &script)
    {
        for (char m : script) {
            const std::string letters = "UDLRPBCKN";
            size_t i = letters.find(m);
            ASSERT_NE(i, std::string::npos) << m;
            ZAMOKU_KanaBoard_move(board_.get(), static_cast<ZAMOKU_BoardMove>(i));
        }
    }

    // A left click at the middle of a cell, the board drawn at (40, 30).
    void click(int column, int row)
    {
        ZAMOKU_KanaBoard_set_position(board_.get(), 40, 30);
        SDL_Rect r;
        ASSERT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), column, row, &r), 1) << column << "," << row;
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<Uint16>(40 + r.x + r.w / 2);
        e.button.y = static_cast<Uint16>(30 + r.y + r.h / 2);
        EXPECT_EQ(ZAMOKU_KanaBoard_input_event(board_.get(), &e), 1);
    }

    std::string cell(int column, int row) { return utf8(ZAMOKU_KanaBoard_get_cell_Str(board_.get(), column, row)); }
    std::string display() { return utf8(ZAMOKU_Context_get_display_Str(ctx_.get())); }
    std::string focus()
    {
        int c = -1, r = -1;
        ZAMOKU_KanaBoard_get_focus(board_.get(), &c, &r);
        return std::to_string(c) + "," + std::to_string(r);
    }

    EncodingScope enc_{ZAMOKU_UTF8};
    TempDir tmp_{"zamoku_kana_board"};
    std::string path_;
    std::unique_ptr<TTF_Font, FontDeleter> font_;
    RulesPtr rules_;
    KeybindPtr keys_;
    DictPtr dict_;
    ContextPtr ctx_;
    std::unique_ptr<ZAMOKU_KanaBoard, BoardDeleter> board_;
};

struct MoveCase {
    const char *moves;
    const char *focus;    // column,row after them
    int page;
    const char *display;  // the context's line
    int column, row;      // a cell, and the text it shows then
    const char *text;
};

const MoveCase move_cases[] = {
    {"", "0,0", 0, "", 0, 0, "あ"},
    {"L", "11,0", 0, "", 11, 0, "SP"},                    // wraps left to the actions
    {"RRRRRRRRRRRR", "0,0", 0, "", 9, 2, "ん"},           // and right back to a
    {"U", "0,4", 0, "", 0, 4, "お"},                      // wraps up to the last row
    {"DDDDD", "0,0", 0, "", 7, 1, ""},                    // no kana under ya's i
    {"P", "0,0", 0, "▽あ", 0, 0, "あ"},                   // a hiragana begins a reading
    {"RPDP", "1,1", 0, "▽かき", 1, 1, "き"},
    {"LLP", "10,0", 0, "", 1, 0, "が"},                   // the voiced toggle changes the labels
    {"LLPP", "10,0", 0, "", 1, 0, "か"},                  // pressed again, it is off
    {"LLDP", "10,1", 0, "", 5, 0, "ぱ"},
    {"LLDDP", "10,2", 0, "", 3, 2, "っ"},
    {"LLDDP", "10,2", 0, "", 0, 0, "ぁ"},
    {"LLDDP", "10,2", 0, "", 1, 0, "か"},                 // no small ka: as it is
    {"LLDDPLLLLLLLLLLUUP", "0,0", 0, "▽ぁ", 0, 0, "あ"}, // a toggle lasts one kana
    {"N", "0,0", 1, "", 1, 0, "カ"},
    {"NP", "0,0", 1, "ア", 0, 0, "ア"},                    // a katakana goes into the line
    {"NN", "0,0", 2, "", 3, 3, "3"},
    {"NNP", "0,0", 2, "a", 10, 0, "Aa"},
    {"NNLLPRRP", "0,0", 2, "A", 0, 0, "A"},               // the shift stays on
    {"NNN", "0,0", 0, "", 0, 0, "あ"},
    {"LDDDDP", "11,4", 1, "", 0, 0, "ア"},                // the page action
};

} // namespace

TEST_F(Board, MovesTogglesAndPages)
{
    for (const MoveCase &m : move_cases) {
        SCOPED_TRACE(std::string("moves ") + m.moves);
        fresh();
        moves(m.moves);
        EXPECT_EQ(focus(), m.focus);
        EXPECT_EQ(ZAMOKU_KanaBoard_get_page(board_.get()), m.page);
        EXPECT_EQ(display(), m.display);
        EXPECT_EQ(cell(m.column, m.row), m.text);
    }
}

// The extra row: completions while a reading is typed, candidates once it
// is converted, six at a time, each two columns wide.
TEST_F(Board, TheExtraRowOffersCompletionsThenCandidates)
{
    moves("RP");  // か
    EXPECT_EQ(ZAMOKU_KanaBoard_get_rows(board_.get()), ZAMOKU_BOARD_ROWS + 1);
    EXPECT_EQ(cell(0, 5) + cell(1, 5) + cell(2, 5) + cell(3, 5), "漢字感じ幹事感情");
    moves("UR");  // up wraps into the extra row; the column halves
    EXPECT_EQ(focus(), "1,5");
    moves("RRRR");
    EXPECT_EQ(focus(), "5,5");
    moves("R");  // past the sixth, with none further: back to the first
    EXPECT_EQ(focus(), "0,5");
    ZAMOKU_KanaBoard_set_completion(board_.get(), 0);  // the row goes: the focus is back where it left the grid
    EXPECT_EQ(ZAMOKU_KanaBoard_get_rows(board_.get()), ZAMOKU_BOARD_ROWS);
    EXPECT_EQ(focus(), "1,0");
    ZAMOKU_KanaBoard_set_completion(board_.get(), 1);
    moves("ULP");  // the last shown: 簡単, the sixth
    EXPECT_EQ(display(), "簡単");
    EXPECT_EQ(ZAMOKU_KanaBoard_get_rows(board_.get()), ZAMOKU_BOARD_ROWS);
    EXPECT_EQ(focus(), "1,0");

    // Twelve candidates: the row pages through them.
    fresh();
    for (auto [c, r] : {std::pair{2, 2}, {0, 2}, {10, 0}, {2, 1}}) click(c, r);  // す う (voiced) し
    EXPECT_EQ(display(), "▽すうじ");
    moves("CDDDD");
    EXPECT_EQ(focus(), "1,5");
    EXPECT_EQ(cell(0, 5) + cell(5, 5), "16");
    moves("RRRRR");
    EXPECT_EQ(focus(), "0,5");
    EXPECT_EQ(cell(0, 5) + cell(5, 5), "712");
    moves("L");
    EXPECT_EQ(focus(), "5,5");
    EXPECT_EQ(cell(5, 5), "6");
    moves("RP");
    EXPECT_EQ(display(), "7");
}

// Hit testing: every cell's middle and corners find it; the strip, the
// gaps of the y column and what lies outside find none.
TEST_F(Board, HitTestingFindsTheCellUnderAPoint)
{
    SDL_Rect r{};
    ASSERT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), 0, 0, &r), 1);
    const int w = r.w, h = r.h;
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, h);  // under the reading's strip
    for (int row = 0; row < ZAMOKU_BOARD_ROWS; row++)
        for (int column = 0; column < ZAMOKU_BOARD_COLUMNS; column++) {
            ASSERT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), column, row, &r), 1);
            EXPECT_EQ(r.x, column * w);
            EXPECT_EQ(r.y, (row + 1) * h);
            for (auto [x, y] : {std::pair{r.x, r.y}, {r.x + w / 2, r.y + h / 2}, {r.x + w - 1, r.y + h - 1}}) {
                int c = -1, rr = -1;
                ASSERT_EQ(ZAMOKU_KanaBoard_cell_at(board_.get(), x, y, &c, &rr), 1) << x << "," << y;
                EXPECT_EQ(c, column);
                EXPECT_EQ(rr, row);
            }
        }
    int c = 0, rr = 0;
    for (auto [x, y] : {std::pair{5, h - 1}, {-1, 2 * h}, {ZAMOKU_BOARD_COLUMNS * w, 2 * h}, {0, (ZAMOKU_BOARD_ROWS + 1) * h}})
        EXPECT_EQ(ZAMOKU_KanaBoard_cell_at(board_.get(), x, y, &c, &rr), 0) << x << "," << y;
    EXPECT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), 0, ZAMOKU_BOARD_ROWS, &r), 0);  // no extra row yet
    // With the extra row, its cells are two columns wide.
    moves("RP");
    ASSERT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), 1, ZAMOKU_BOARD_ROWS, &r), 1);
    EXPECT_EQ(r.x, 2 * w);
    EXPECT_EQ(r.w, 2 * w);
    ASSERT_EQ(ZAMOKU_KanaBoard_cell_at(board_.get(), 4 * w - 1, (ZAMOKU_BOARD_ROWS + 1) * h, &c, &rr), 1);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(rr, ZAMOKU_BOARD_ROWS);
    // Of the six cells only those with a word are cells: かんじ has five completions.
    moves("RRRRRRRRDDP");  // ん
    EXPECT_EQ(display(), "▽かん");
    EXPECT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), 5, ZAMOKU_BOARD_ROWS, &r), 1);
    click(10, 0);
    click(2, 1);
    EXPECT_EQ(display(), "▽かんじ");
    EXPECT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), 4, ZAMOKU_BOARD_ROWS, &r), 1);
    EXPECT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), 5, ZAMOKU_BOARD_ROWS, &r), 0);
    EXPECT_EQ(ZAMOKU_KanaBoard_cell_at(board_.get(), 11 * w, (ZAMOKU_BOARD_ROWS + 1) * h, &c, &rr), 0);
    // A click outside the board is not the board's.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 5;
    e.button.y = 5;
    ZAMOKU_KanaBoard_set_position(board_.get(), 100, 100);
    EXPECT_EQ(ZAMOKU_KanaBoard_input_event(board_.get(), &e), 0);
}

// Pads: the hat and the axes move, held they repeat after the delay and
// then at each interval; buttons press, delete (repeating), convert and
// commit; keys move and press.
TEST_F(Board, PadEventsMoveAndRepeat)
{
    auto hat = [this](Uint8 value) {
        SDL_Event e{};
        e.type = SDL_JOYHATMOTION;
        e.jhat.value = value;
        return ZAMOKU_KanaBoard_input_event(board_.get(), &e);
    };
    auto axis = [this](Uint8 which, Sint16 value) {
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.axis = which;
        e.jaxis.value = value;
        return ZAMOKU_KanaBoard_input_event(board_.get(), &e);
    };
    auto button = [this](Uint8 which, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.button = which;
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return ZAMOKU_KanaBoard_input_event(board_.get(), &e);
    };
    ZAMOKU_KanaBoard *b = board_.get();
    ZAMOKU_KanaBoard_tick(b, 1000);
    EXPECT_EQ(hat(SDL_HAT_DOWN), 1);
    EXPECT_EQ(focus(), "0,1");
    ZAMOKU_KanaBoard_tick(b, 1000 + ZAMOKU_BOARD_REPEAT_DELAY - 1);
    EXPECT_EQ(focus(), "0,1");
    ZAMOKU_KanaBoard_tick(b, 1000 + ZAMOKU_BOARD_REPEAT_DELAY);
    EXPECT_EQ(focus(), "0,2");
    ZAMOKU_KanaBoard_tick(b, 1000 + ZAMOKU_BOARD_REPEAT_DELAY + 2 * ZAMOKU_BOARD_REPEAT_INTERVAL);
    EXPECT_EQ(focus(), "0,4");
    EXPECT_EQ(hat(SDL_HAT_CENTERED), 1);
    ZAMOKU_KanaBoard_tick(b, 5000);
    EXPECT_EQ(focus(), "0,4");
    // An axis moves once as it crosses half its travel, and stops at the middle.
    EXPECT_EQ(axis(0, 20000), 1);
    EXPECT_EQ(axis(0, 30000), 1);
    EXPECT_EQ(focus(), "1,4");
    EXPECT_EQ(axis(0, 100), 1);
    ZAMOKU_KanaBoard_tick(b, 9000);
    EXPECT_EQ(focus(), "1,4");
    EXPECT_EQ(axis(1, -32768), 1);
    EXPECT_EQ(axis(1, 0), 1);
    EXPECT_EQ(focus(), "1,3");
    EXPECT_EQ(axis(2, 32767), 0);  // not a direction
    // Buttons: press (け twice), delete held, turn the page.
    EXPECT_EQ(button(0, true), 1);
    EXPECT_EQ(button(0, false), 1);
    EXPECT_EQ(display(), "▽け");
    EXPECT_EQ(button(0, true), 1);
    EXPECT_EQ(display(), "▽けけ");
    ZAMOKU_KanaBoard_tick(b, 10000);
    EXPECT_EQ(button(1, true), 1);  // delete, held
    EXPECT_EQ(display(), "▽け");
    ZAMOKU_KanaBoard_tick(b, 10000 + ZAMOKU_BOARD_REPEAT_DELAY);
    EXPECT_EQ(display(), "▽");
    EXPECT_EQ(button(1, false), 1);
    EXPECT_EQ(button(5, true), 0);  // no move
    EXPECT_EQ(button(4, true), 1);
    EXPECT_EQ(ZAMOKU_KanaBoard_get_page(b), ZAMOKU_BOARD_KATAKANA);
    // Keys: arrows, RET; a letter is not the board's.
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_RIGHT;
    EXPECT_EQ(ZAMOKU_KanaBoard_input_event(b, &k), 1);
    EXPECT_EQ(focus(), "2,3");
    k.key.keysym.sym = SDLK_a;
    EXPECT_EQ(ZAMOKU_KanaBoard_input_event(b, &k), 0);
}

// Sentences typed by taps alone: a conversion with a candidate chosen, a
// completion, okurigana, and a registration whose word is converted inside it.
TEST_F(Board, SentencesTypedByTaps)
{
    struct Tap {
        int column, row;
    };
    // か ん (voiced) し, convert, the second candidate (感じ) in the extra row
    for (Tap t : {Tap{1, 0}, {9, 2}, {10, 0}, {2, 1}, {11, 0}}) click(t.column, t.row);
    EXPECT_EQ(display(), "▼漢字");
    click(1, 5);
    EXPECT_EQ(display(), "感じ");
    // に ほ, the completion 日本語
    for (Tap t : {Tap{4, 1}, {5, 4}}) click(t.column, t.row);
    EXPECT_EQ(cell(0, 5), "日本語");
    click(0, 5);
    EXPECT_EQ(display(), "感じ日本語");
    // か, okurigana, く: 書く, committed
    for (Tap t : {Tap{1, 0}, {11, 3}, {1, 2}}) click(t.column, t.row);
    EXPECT_EQ(display(), "感じ日本語▼書く");
    click(11, 1);
    EXPECT_EQ(display(), "感じ日本語書く");
    // か ら, convert: no candidate, a registration; in it かんじ converted
    // (感じ first now, as it was chosen) and committed, then the
    // registration completed
    for (Tap t : {Tap{1, 0}, {8, 0}, {11, 0}}) click(t.column, t.row);
    ASSERT_EQ(ZAMOKU_Context_get_registration_depth(ctx_.get()), 1);
    for (Tap t : {Tap{1, 0}, {9, 2}, {10, 0}, {2, 1}, {11, 0}, {11, 1}, {11, 1}}) click(t.column, t.row);
    EXPECT_EQ(ZAMOKU_Context_get_registration_depth(ctx_.get()), 0);
    EXPECT_EQ(display(), "感じ日本語書く感じ");
    // the katakana and latin pages write into the line directly
    for (Tap t : {Tap{11, 4}, {0, 0}, {11, 4}, {3, 3}}) click(t.column, t.row);
    EXPECT_EQ(display(), "感じ日本語書く感じア3");
}

// --- drawing ---------------------------------------------------------------------------

// The pixels of a surface: palette indices of an 8-bit one, else 32-bit values.
std::vector<Uint32> pixels_of(SDL_Surface *s)
{
    std::vector<Uint32> px;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
            px.push_back(s->format->BytesPerPixel == 1 ? *p : *reinterpret_cast<const Uint32 *>(p));
        }
    SDL_UnlockSurface(s);
    return px;
}

// The hiragana page as it should read, column by column; "" an empty cell.
const char *const hiragana_page[ZAMOKU_BOARD_COLUMNS][ZAMOKU_BOARD_ROWS] = {
    {"あ", "い", "う", "え", "お"}, {"か", "き", "く", "け", "こ"}, {"さ", "し", "す", "せ", "そ"},
    {"た", "ち", "つ", "て", "と"}, {"な", "に", "ぬ", "ね", "の"}, {"は", "ひ", "ふ", "へ", "ほ"},
    {"ま", "み", "む", "め", "も"}, {"や", "", "ゆ", "", "よ"},     {"ら", "り", "る", "れ", "ろ"},
    {"わ", "を", "ん", "ー", ""},   {"゛", "゜", "小", "、", "。"}, {"SP", "OK", "BS", "*", "Pg"},
};

// The board with か typed, composed from SDL_ttf's pieces of the texts it
// should show: each centred in its cell and cut to it, the reading at the
// strip's left, a frame inside the focused cell.
TEST_F(Board, DrawingMatchesSdlTtfPiecesLaidOut)
{
    moves("RP");
    const std::vector<std::string> extra = {"漢字", "感じ", "幹事", "感情", "勘定", "簡単"};
    const SDL_Color fg{200, 40, 90, 0};
    for (bool blended : {false, true}) {
        SCOPED_TRACE(blended ? "blended" : "solid");
        SurfacePtr got(blended ? ZAMOKU_KanaBoard_render_blended(board_.get(), fg)
                               : ZAMOKU_KanaBoard_render(board_.get(), fg));
        ASSERT_NE(got, nullptr);
        SDL_Rect cell0;
        ASSERT_EQ(ZAMOKU_KanaBoard_get_cell_rect(board_.get(), 0, 0, &cell0), 1);
        const int w = cell0.w, h = cell0.h;
        ASSERT_EQ(got->w, ZAMOKU_BOARD_COLUMNS * w);
        ASSERT_EQ(got->h, (ZAMOKU_BOARD_ROWS + 2) * h);
        SurfacePtr want(blended ? SDL_CreateRGBSurface(SDL_SWSURFACE, got->w, got->h, 32, 0x00FF0000, 0x0000FF00,
                                                       0x000000FF, 0xFF000000)
                                : SDL_CreateRGBSurface(SDL_SWSURFACE, got->w, got->h, 8, 0, 0, 0, 0));
        const Uint32 ink = blended ? SDL_MapRGBA(want->format, fg.r, fg.g, fg.b, 255) : 1;
        SDL_FillRect(want.get(), nullptr, blended ? SDL_MapRGBA(want->format, fg.r, fg.g, fg.b, 0) : 0);
        auto lay = [&](const std::string &text, SDL_Rect cell, bool centred) {
            if (text.empty()) return;
            SurfacePtr piece(blended ? TTF_RenderUTF8_Blended(font_.get(), text.c_str(), fg)
                                     : TTF_RenderUTF8_Solid(font_.get(), text.c_str(), fg));
            ASSERT_NE(piece, nullptr);
            int x0 = centred ? cell.x + (cell.w - piece->w) / 2 : cell.x + 2, y0 = cell.y + (cell.h - piece->h) / 2;
            std::vector<Uint32> px = pixels_of(piece.get());
            for (int y = 0; y < piece->h; y++)
                for (int x = 0; x < piece->w; x++) {
                    int tx = x0 + x, ty = y0 + y;
                    if (tx < cell.x || tx >= cell.x + cell.w || ty < cell.y || ty >= cell.y + cell.h) continue;
                    Uint32 v = px[static_cast<size_t>(y) * piece->w + x];
                    Uint8 *to = static_cast<Uint8 *>(want->pixels) + ty * want->pitch + tx * want->format->BytesPerPixel;
                    if (!blended && v != 0) *to = 1;
                    if (blended) *reinterpret_cast<Uint32 *>(to) = v;
                }
        };
        lay("か", SDL_Rect{0, 0, static_cast<Uint16>(got->w), static_cast<Uint16>(h)}, false);
        for (int c = 0; c < ZAMOKU_BOARD_COLUMNS; c++)
            for (int r = 0; r < ZAMOKU_BOARD_ROWS; r++)
                lay(hiragana_page[c][r],
                    SDL_Rect{static_cast<Sint16>(c * w), static_cast<Sint16>((r + 1) * h), static_cast<Uint16>(w),
                             static_cast<Uint16>(h)},
                    true);
        for (int i = 0; i < 6; i++)
            lay(extra[i],
                SDL_Rect{static_cast<Sint16>(2 * i * w), static_cast<Sint16>(6 * h), static_cast<Uint16>(2 * w),
                         static_cast<Uint16>(h)},
                true);
        SDL_Rect focus{static_cast<Sint16>(w), static_cast<Sint16>(h), static_cast<Uint16>(w), static_cast<Uint16>(h)};
        for (SDL_Rect e : {SDL_Rect{focus.x, focus.y, focus.w, 1}, SDL_Rect{focus.x, static_cast<Sint16>(2 * h - 1), focus.w, 1},
                           SDL_Rect{focus.x, focus.y, 1, focus.h}, SDL_Rect{static_cast<Sint16>(2 * w - 1), focus.y, 1, focus.h}})
            SDL_FillRect(want.get(), &e, ink);
        std::vector<Uint32> g = pixels_of(got.get()), x = pixels_of(want.get());
        ASSERT_EQ(g.size(), x.size());
        size_t differ = 0, first = g.size();
        for (size_t i = 0; i < g.size(); i++)
            if (g[i] != x[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at x " << first % got->w << ", y " << first / got->w;
        if (!blended) {
            EXPECT_EQ(got->format->palette->colors[1].r, fg.r);
            EXPECT_TRUE(got->flags & SDL_SRCCOLORKEY);
            EXPECT_EQ(got->format->colorkey, 0u);
        }
    }
}
