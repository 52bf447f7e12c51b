// SPDX-License-Identifier: Zlib
// zamoku-web: the zamoku input method in a browser page, built with
// emscripten over its SDL and SDL_ttf.
//
// Keys reach one input context as SDL key events.  The canvas shows the
// input line with its underlined cursor and the minibuffer as the library
// renders them; the page around it (index.html) shows the mode badge and a
// text area that receives each line entered (RET with nothing pending).
// The user dictionary lives in the browser's IndexedDB through IDBFS: it is
// read before the first key and written back after each conversion ends.
#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "zamoku.h"

namespace {

constexpr const char rules_path[] = "/data/romkana.utf8";
constexpr const char dict_path[] = "/data/starter.dict.utf8";
constexpr const char user_dir[] = "/user";  // IDBFS, mounted by the page
constexpr const char user_dict_path[] = "/user/zamoku.dict";
constexpr const char font_name[] = "zamoku";  // the page's @font-face
constexpr int font_size = 22;
constexpr int width = 640, pad = 6;

constexpr SDL_Color text_colour = {0x20, 0x24, 0x2C, 0xFF};
constexpr SDL_Color minibuffer_colour = {0x1F, 0x4E, 0x8C, 0xFF};
constexpr Uint8 background[3] = {0xFA, 0xFA, 0xF7};

struct Page {
    ZAMOKU_Dictionary *dict = nullptr;
    ZAMOKU_RomKanaRuleTable *rules = nullptr;
    ZAMOKU_Keybind *keybind = nullptr;
    ZAMOKU_Context *context = nullptr;
    SDL_Surface *screen = nullptr;
    TTF_Font *font = nullptr;
    int line_height = 0;
    bool user_dict_readable = true;  // false: a file that did not load is never saved over
} page;

// A byte string of the library's, grown until the text fits.
template <class Get>
std::string fetch(Get get)
{
    std::string buf(256, '\0');
    while (get(buf.data(), buf.size()) == nullptr) buf.assign(buf.size() * 2, '\0');
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

std::string committed_line(ZAMOKU_Context *c)
{
    return fetch([c](char *b, size_t n) { return ZAMOKU_Context_get_str(c, b, n); });
}

std::string display_line(ZAMOKU_Context *c)
{
    return fetch([c](char *b, size_t n) { return ZAMOKU_Context_get_display_str(c, b, n); });
}

std::string to_utf8(const ZAMOKU_Char *s)
{
    if (s == nullptr) return {};
    std::string out;
    char bytes[8];
    for (; *s != 0; s++) {
        ZAMOKU_Char_to_char(*s, bytes);
        out += bytes;
    }
    return out;
}

ZAMOKU_Context *innermost(ZAMOKU_Context *c)
{
    for (ZAMOKU_Context *k; (k = ZAMOKU_Context_get_registration_context(c)) != nullptr;) c = k;
    return c;
}

// Hiragana, katakana, latin, full-width latin: what the keys type now.
const char *mode_label(ZAMOKU_Context *context)
{
    ZAMOKU_Context *c = innermost(context);
    switch (ZAMOKU_Context_get_mode(c)) {
    case ZAMOKU_LATIN_MODE:
    case ZAMOKU_ABBREV_MODE: return "A";
    case ZAMOKU_JISX0208_LATIN_MODE: return "全Ａ";
    default: return ZAMOKU_Context_get_katakana_on(c) ? "カナ" : "かな";
    }
}

// --- the page's elements -----------------------------------------------------

// The badge, and the texts of the canvas for screen readers and the test.
void show_state()
{
    ZAMOKU_Context *c = page.context;
    std::string display = display_line(c);
    std::string minibuffer = to_utf8(ZAMOKU_Context_get_minibuffer_Str(c));
    EM_ASM({ zamokuPage.showState(UTF8ToString($0), UTF8ToString($1), UTF8ToString($2), UTF8ToString($3)); },
           mode_label(c), display.c_str(), minibuffer.c_str(), committed_line(c).c_str());
}

// The user dictionary written to IDBFS and IDBFS to IndexedDB.  A save
// that fails keeps the words in memory, to be tried again at the next one.
void save_user_dict()
{
    if (!page.user_dict_readable) return;
    if (!ZAMOKU_Dict_save_user_dict(page.dict, user_dict_path)) {
        EM_ASM({ zamokuPage.warn("cannot save the user dictionary: " + UTF8ToString($0)); }, ZAMOKU_GetError());
        return;
    }
    EM_ASM({ zamokuPage.sync(); });
}

// --- drawing -------------------------------------------------------------------

Uint32 map(SDL_Color c) { return SDL_MapRGB(page.screen->format, c.r, c.g, c.b); }

int text_width(const std::string &utf8)
{
    int w = 0, h = 0;
    if (utf8.empty() || TTF_SizeUTF8(page.font, utf8.c_str(), &w, &h) != 0) return 0;
    return w;
}

// The first n characters of a UTF-8 text.
std::string utf8_head(const std::string &s, int n)
{
    size_t at = 0;
    for (; at < s.size() && n > 0; n--)
        for (at++; at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;) at++;
    return s.substr(0, at);
}

// A rendered line in the canvas's width: when it is wider, the part shown
// moves with the cursor so that the cursor and a little after it stay in view.
void blit_line(SDL_Surface *line, int y, int cursor_x)
{
    if (line == nullptr) return;
    int field = width - 2 * pad, margin = 2 * page.line_height;
    int shift = line->w <= field ? 0 : std::clamp(cursor_x + margin - field, 0, line->w - field);
    SDL_Rect part = {static_cast<Sint16>(shift), 0, static_cast<Uint16>(std::min(field, line->w)),
                     static_cast<Uint16>(line->h)};
    SDL_Rect at = {static_cast<Sint16>(pad), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(line, &part, page.screen, &at);
    SDL_FreeSurface(line);
}

void draw()
{
    ZAMOKU_Context *c = page.context;
    SDL_FillRect(page.screen, nullptr, SDL_MapRGB(page.screen->format, background[0], background[1], background[2]));
    SDL_Rect rule = {0, static_cast<Sint16>(pad + page.line_height + pad / 2), static_cast<Uint16>(width), 1};
    SDL_FillRect(page.screen, &rule, map({0xD0, 0xD4, 0xDA, 0xFF}));
    std::string display = display_line(c);
    int cursor_x = text_width(utf8_head(display, ZAMOKU_Context_get_display_cursor(c)));
    blit_line(ZAMOKU_Context_render_display_str(c, page.font, text_colour), pad, cursor_x);
    int mb_cursor = ZAMOKU_Context_get_minibuffer_cursor(c);
    int mb_x = 0;
    if (mb_cursor >= 0) {
        std::string prompt = to_utf8(ZAMOKU_Context_get_registration_Str(c)) + ":";
        mb_x = text_width(prompt + utf8_head(to_utf8(ZAMOKU_Context_get_minibuffer_Str(c)), mb_cursor));
    }
    blit_line(ZAMOKU_Context_render_minibuffer_str(c, page.font, minibuffer_colour), 2 * pad + page.line_height,
              mb_x);
    SDL_Flip(page.screen);
}

// --- keys ------------------------------------------------------------------------

// RET with nothing pending, and no registration open, enters the line.
bool enters_line(const SDL_keysym &k)
{
    if (k.sym != SDLK_RETURN || (k.mod & (KMOD_CTRL | KMOD_ALT)) != 0) return false;
    ZAMOKU_Context *c = page.context;
    return ZAMOKU_Context_get_basic_mode(c) && !ZAMOKU_Context_is_in_word_register_mode(c);
}

// One key, timed from its event to the library's answer and to the page
// showing it.  A
// conversion that ends, or a registration that closes, has changed what the
// user dictionary holds: it is saved then.
void handle_key(const SDL_Event &event)
{
    double start = emscripten_get_now(), handled;
    ZAMOKU_Context *c = page.context;
    if (enters_line(event.key.keysym)) {
        std::string line = committed_line(c);
        EM_ASM({ zamokuPage.enter(UTF8ToString($0)); }, line.c_str());
        ZAMOKU_Context_clear_text(c);
    } else {
        bool was_pending = !ZAMOKU_Context_get_basic_mode(c);
        int depth = ZAMOKU_Context_get_registration_depth(c);
        ZAMOKU_Context_input_event(c, &event);
        if ((was_pending && ZAMOKU_Context_get_basic_mode(c)) || ZAMOKU_Context_get_registration_depth(c) < depth)
            save_user_dict();
    }
    handled = emscripten_get_now();
    draw();
    show_state();
    EM_ASM({ zamokuPage.keyDone($0, $1, $2); }, start, handled, emscripten_get_now());
}

void frame()
{
    for (SDL_Event event; SDL_PollEvent(&event);)
        if (event.type == SDL_KEYDOWN) handle_key(event);
}

bool exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

[[noreturn]] void fail(const std::string &what)
{
    EM_ASM({ zamokuPage.fail(UTF8ToString($0)); }, what.c_str());
    emscripten_force_exit(1);
    __builtin_unreachable();
}

} // namespace

// Adds a dictionary the page has put at path (the IPADIC image, fetched
// when asked for), after the starter dictionary.  Only between lines of
// conversion, when no lookup points into the dictionary: -1 then, and the
// page tries again after the next key.  1 when loaded, 0 with a warning.
extern "C" EMSCRIPTEN_KEEPALIVE int zamoku_web_load_dict(const char *path)
{
    ZAMOKU_Context *c = page.context;
    if (c == nullptr || !ZAMOKU_Context_get_basic_mode(c) || ZAMOKU_Context_is_in_word_register_mode(c)) return -1;
    if (ZAMOKU_Dict_load(page.dict, path, 0)) return 1;
    EM_ASM({ zamokuPage.warn("cannot load " + UTF8ToString($0) + ": " + UTF8ToString($1)); }, path, ZAMOKU_GetError());
    return 0;
}

// Called by the page once IDBFS holds what IndexedDB had.
extern "C" EMSCRIPTEN_KEEPALIVE void zamoku_web_start()
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    page.dict = ZAMOKU_Dict_new();
    if (exists(user_dict_path) && !ZAMOKU_Dict_load(page.dict, user_dict_path, 1)) {
        page.user_dict_readable = false;
        EM_ASM({ zamokuPage.warn("cannot read the user dictionary: " + UTF8ToString($0)); }, ZAMOKU_GetError());
    }
    if (!ZAMOKU_Dict_load(page.dict, dict_path, 0)) fail(std::string("cannot read ") + dict_path);
    page.rules = ZAMOKU_RomKanaRuleTable_new(rules_path);
    if (page.rules == nullptr) fail(std::string("cannot read ") + rules_path);
    page.keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(page.keybind);
    page.context = ZAMOKU_Context_new(page.dict, page.rules, page.keybind, 1);

    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) fail(std::string("cannot start SDL: ") + SDL_GetError());
    page.font = TTF_OpenFont(font_name, font_size);
    page.line_height = TTF_FontLineSkip(page.font);
    page.screen = SDL_SetVideoMode(width, 3 * pad + 2 * page.line_height, 32, SDL_SWSURFACE);
    if (page.screen == nullptr) fail(std::string("cannot open the canvas: ") + SDL_GetError());
    SDL_EnableUNICODE(1);  // the library takes each key's character from the event
    draw();
    show_state();
    EM_ASM({ zamokuPage.ready(); });
    emscripten_set_main_loop(frame, 0, 0);
}

int main()
{
    mkdir(user_dir, 0755);
    EM_ASM({ zamokuPage.mountUserDir(UTF8ToString($0)); }, user_dir);  // calls zamoku_web_start when read
    return 0;
}
