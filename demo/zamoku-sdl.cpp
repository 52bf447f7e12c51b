// SPDX-License-Identifier: Zlib
// zamoku-sdl: the zamoku input method in an SDL window.
//
// Keys go to one input context.  The window shows the lines entered so far
// scrolling above the input line, the input line with its underlined cursor
// and the minibuffer (candidate page, or registration line with its prompt)
// as the library renders them, a badge with the input mode and, beside a
// candidate page, its number and the number of pages.  RET with
// nothing pending enters the line: it moves up into the scroll-back and the
// input line starts empty.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_engine.h"

namespace {

using demo::Engine;
using demo::fatal;
using demo::Utf8;

constexpr demo::Program program = {
    "zamoku-sdl",
    "Usage: zamoku-sdl [--rules PATH] [--dict PATH]... [--user-dict PATH]\n"
    "                  [--encoding utf8|eucjp|sjis] [--font PATH] [--font-size PT]\n"
    "                  [--size WxH] [--fullscreen] [--report FILE]\n"
    "                  [--screenshot FILE.bmp] [--check-display] [--help]\n",
    "Types Japanese with the zamoku input method in an SDL window.\n",
    "  --font PATH        a TrueType font with Japanese glyphs (default: VL Gothic\n"
    "                     or IPA Gothic, from fonts-vlgothic or fonts-ipafont-gothic)\n"
    "  --font-size PT     the font's size (default 22)\n"
    "  --size WxH         the window's size in pixels (default 800x300; in full\n"
    "                     screen, the screen's)\n"
    "  --fullscreen       take the whole screen\n"
    "  --report FILE      on exit, write the lines entered to FILE in UTF-8\n"
    "  --screenshot FILE  save the window as a BMP image on exit and on F12\n"
    "  --check-display    exit with status 0 when a window can be opened, else 1\n",
    "Upper case starts a reading, SPC converts and steps through the candidates\n"
    "(from the fifth on, a page at a time, chosen with a s d f j k l), RET commits\n"
    "and, with nothing pending, enters the line; C-g cancels.  A reading without\n"
    "candidates asks for the word in the minibuffer.  q switches hiragana and\n"
    "katakana, l and L type latin and full-width latin until C-j.  C-q, C-c or\n"
    "closing the window quits.\n",
};

constexpr int default_font_size = 22;
constexpr int default_width = 800, default_height = 300;

struct Options {
    demo::DataOptions data;
    std::string font;
    int font_size = default_font_size;
    int width = 0, height = 0;  // 0: the default, or the screen's in full screen
    bool fullscreen = false;
    std::string report;
    std::string screenshot;
    bool check_display = false;
};

int parse_font_size(const char *value)
{
    char *end;
    long pt = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || pt < 4 || pt > 512) demo::usage_error(std::string("bad font size '") + value + "'");
    return static_cast<int>(pt);
}

void parse_size(const char *value, Options &o)
{
    int w, h;
    char rest;
    if (std::sscanf(value, "%dx%d%c", &w, &h, &rest) != 2 || w < 64 || h < 64 || w > 16384 || h > 16384)
        demo::usage_error(std::string("bad window size '") + value + "' (WIDTHxHEIGHT, 64 to 16384)");
    o.width = w, o.height = h;
}

Options parse_options(int argc, char **argv)
{
    Options o;
    const demo::ExtraOption extras[] = {
        {"font", true, [&o](const char *v) { o.font = v; }},
        {"font-size", true, [&o](const char *v) { o.font_size = parse_font_size(v); }},
        {"size", true, [&o](const char *v) { parse_size(v, o); }},
        {"fullscreen", false, [&o](const char *) { o.fullscreen = true; }},
        {"report", true, [&o](const char *v) { o.report = v; }},
        {"screenshot", true, [&o](const char *v) { o.screenshot = v; }},
        {"check-display", false, [&o](const char *) { o.check_display = true; }},
    };
    o.data = demo::parse_options(program, extras, argc, argv);
    return o;
}

// --- fonts -------------------------------------------------------------------

// Where the Debian packages put their Japanese gothic fonts, in order of preference.
constexpr const char *font_paths[] = {
    "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",  // fonts-vlgothic
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",         // fonts-ipafont-gothic
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",       // either, as the system's choice
};

std::string find_font()
{
    std::error_code ec;
    for (const char *path : font_paths)
        if (std::filesystem::is_regular_file(path, ec)) return path;
    fatal("no Japanese font found: install fonts-vlgothic or fonts-ipafont-gothic, or give --font");
}

TTF_Font *open_font(const std::string &path, int size)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) fatal("cannot open font " + path + ": no such file");
    TTF_Font *font = TTF_OpenFont(path.c_str(), size);
    if (font == nullptr) fatal("cannot open font " + path + ": " + TTF_GetError());
    return font;
}

struct Fonts {
    TTF_Font *text = nullptr;
    TTF_Font *small = nullptr;  // the mode badge and the key hint

    Fonts() = default;
    Fonts(const Fonts &) = delete;
    Fonts &operator=(const Fonts &) = delete;
    ~Fonts()
    {
        if (small != nullptr) TTF_CloseFont(small);
        if (text != nullptr) TTF_CloseFont(text);
        if (TTF_WasInit()) TTF_Quit();
    }
};

void open_fonts(const Options &o, Fonts &f)
{
    if (TTF_Init() != 0) fatal(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    std::string path = o.font.empty() ? find_font() : o.font;
    f.text = open_font(path, o.font_size);
    f.small = open_font(path, std::max(4, o.font_size * 3 / 4));
    if (!TTF_GlyphIsProvided(f.text, 0x3042))  // hiragana a
        demo::warn("font " + path + " has no Japanese glyphs: kana and kanji will not show");
}

// --- the display -------------------------------------------------------------

bool set(const char *variable)
{
    const char *value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Without a display SDL falls back to drawing in the terminal (aalib,
// caca) or on the console, so unless the user names a driver the window
// system's is asked for by name.
void choose_video_driver()
{
    if (set("SDL_VIDEODRIVER")) return;
    if (set("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "x11", 1);
    else if (set("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "wayland", 1);  // SDL 2 under sdl12-compat has it
    else
        fatal("no display: DISPLAY is not set");
}

// An X server that resets when its last client leaves (Xvfb without
// -noreset) turns clients away while it resets, as it does just after a
// --check-display: so a refused connection is tried again for a second.
constexpr int display_attempts = 20;
constexpr Uint32 display_retry_ms = 50;

void init_video()
{
    for (int attempt = 1; SDL_Init(SDL_INIT_VIDEO) != 0; attempt++) {
        if (attempt == display_attempts) fatal(std::string("cannot open the display: ") + SDL_GetError());
        SDL_Delay(display_retry_ms);
    }
}

#if SDL_MAJOR_VERSION < 2
using KeyRecord = SDL_keysym;
constexpr unsigned meta_keys = KMOD_META;

SDL_Surface *open_display(const Options &o)
{
    choose_video_driver();
    init_video();
    int w = o.width, h = o.height;
    if (w == 0 && !o.fullscreen) w = default_width, h = default_height;  // 0 x 0 in full screen: the screen's
    Uint32 flags = SDL_SWSURFACE | (o.fullscreen ? SDL_FULLSCREEN : 0);
    SDL_Surface *screen = SDL_SetVideoMode(w, h, 0, flags);
    if (screen == nullptr) {
        std::string why = SDL_GetError();
        SDL_Quit();
        fatal("cannot open a window: " + why);
    }
    SDL_WM_SetCaption(program.name, program.name);
    SDL_EnableUNICODE(1);  // the library takes each key's character from the event
    SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);
    return screen;
}

void show(SDL_Surface *screen) { SDL_Flip(screen); }
#else
using KeyRecord = SDL_Keysym;
constexpr unsigned meta_keys = KMOD_GUI;
SDL_Window *window = nullptr;  // the one window; the demo draws into its surface

SDL_Surface *open_display(const Options &o)
{
    choose_video_driver();
    init_video();
    int w = o.width, h = o.height;
    if (w == 0) w = default_width, h = default_height;  // full screen takes the desktop's size
    Uint32 flags = o.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    window = SDL_CreateWindow(program.name, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
    SDL_Surface *screen = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (screen == nullptr) {
        std::string why = SDL_GetError();
        SDL_Quit();
        fatal("cannot open a window: " + why);
    }
    SDL_StartTextInput();  // the library takes typed text from SDL_TEXTINPUT
    return screen;
}

void show(SDL_Surface *) { SDL_UpdateWindowSurface(window); }
#endif

// --- drawing -----------------------------------------------------------------

constexpr SDL_Color text_colour = {0xE8, 0xE8, 0xE8, 0};
constexpr SDL_Color minibuffer_colour = {0x9C, 0xD0, 0xFF, 0};
constexpr SDL_Color hint_colour = {0x80, 0x88, 0x94, 0};
constexpr SDL_Color badge_text_colour = {0xFF, 0xFF, 0xFF, 0};
constexpr SDL_Color background_colour = {0x1E, 0x22, 0x2A, 0};
constexpr SDL_Color rule_colour = {0x44, 0x4C, 0x58, 0};
constexpr SDL_Color badge_colour = {0x2E, 0x5C, 0x9A, 0};

// Hiragana, katakana, latin and full-width latin.  At badge size A and Ａ
// differ only in width, so the full-width one carries 全 (full, as in
// full-width) and reads apart at a glance.
constexpr const char *badge_labels[] = {"かな", "カナ", "A", "全Ａ"};
constexpr const char hint_text[] =
    "Upper case: reading  SPC: convert  RET: commit  C-g: cancel  q: kana  C-q: quit";

// What the keys type now, in the context that takes them.  An abbreviation
// is typed in latin letters, so it shows A.
const char *mode_label(ZAMOKU_Context *context)
{
    ZAMOKU_Context *c = demo::innermost(context);
    switch (ZAMOKU_Context_get_mode(c)) {
    case ZAMOKU_LATIN_MODE:
    case ZAMOKU_ABBREV_MODE: return badge_labels[2];
    case ZAMOKU_JISX0208_LATIN_MODE: return badge_labels[3];
    default: return badge_labels[ZAMOKU_Context_get_katakana_on(c) ? 1 : 0];
    }
}

int text_width(TTF_Font *font, const std::string &utf8)
{
    int w = 0, h = 0;
    if (utf8.empty() || TTF_SizeUTF8(font, utf8.c_str(), &w, &h) != 0) return 0;
    return w;
}

Uint32 map(SDL_Surface *screen, SDL_Color c) { return SDL_MapRGB(screen->format, c.r, c.g, c.b); }

// Blits a surface and frees it; a null surface (nothing to draw) is skipped.
void blit_and_free(SDL_Surface *surface, SDL_Surface *screen, int x, int y, SDL_Rect *part = nullptr)
{
    if (surface == nullptr) return;
    SDL_Rect at = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(surface, part, screen, &at);
    SDL_FreeSurface(surface);
}

// A rendered line in a field of the given width: when the line is wider,
// the part shown moves with the cursor (cursor_x pixels into the line) so
// that the cursor and a little after it stay in view.
void blit_line(SDL_Surface *line, SDL_Surface *screen, int x, int y, int width, int cursor_x, int margin)
{
    if (line == nullptr) return;
    int shift = line->w <= width ? 0 : std::clamp(cursor_x + margin - width, 0, line->w - width);
    SDL_Rect part = {static_cast<Sint16>(shift), 0, static_cast<Uint16>(std::min(width, line->w)),
                     static_cast<Uint16>(line->h)};
    blit_and_free(line, screen, x, y, &part);
}

class Window {
public:
    Window(SDL_Surface *screen, const Fonts &fonts, const Utf8 &utf8) : screen_(screen), fonts_(fonts), utf8_(utf8)
    {
        line_ = TTF_FontLineSkip(fonts.text);
        pad_ = std::max(4, line_ / 3);
        for (const char *label : badge_labels) badge_w_ = std::max(badge_w_, text_width(fonts.small, label));
        badge_w_ += pad_;
    }

    void draw(ZAMOKU_Context *context, const std::vector<std::string> &entered)
    {
        SDL_FillRect(screen_, nullptr, map(screen_, background_colour));
        int minibuffer_y = screen_->h - pad_ - line_;
        int input_y = minibuffer_y - line_;
        int rule_y = input_y - pad_ / 2 - 1;
        draw_hint();
        draw_scrollback(entered, rule_y - pad_ / 2);
        SDL_Rect rule = {0, static_cast<Sint16>(rule_y), static_cast<Uint16>(screen_->w), 1};
        SDL_FillRect(screen_, &rule, map(screen_, rule_colour));
        draw_badge(context, input_y);
        draw_input_line(context, input_y);
        draw_minibuffer(context, minibuffer_y);
        show(screen_);
    }

private:
    int text_x() const { return pad_ + badge_w_ + pad_; }
    int field_width() const { return std::max(1, screen_->w - text_x() - pad_); }

    void draw_hint()
    {
        blit_and_free(TTF_RenderUTF8_Solid(fonts_.small, hint_text, hint_colour), screen_, pad_, pad_ / 2);
    }

    // The newest line sits just above the rule; older ones go up until the
    // hint line.
    void draw_scrollback(const std::vector<std::string> &entered, int bottom)
    {
        int top = pad_ / 2 + TTF_FontLineSkip(fonts_.small);
        int y = bottom - line_;
        for (auto line = entered.rbegin(); line != entered.rend() && y >= top; ++line, y -= line_)
            if (!line->empty()) blit_and_free(TTF_RenderUTF8_Solid(fonts_.text, line->c_str(), text_colour), screen_, pad_, y);
    }

    void draw_badge(ZAMOKU_Context *context, int y)
    {
        const char *label = mode_label(context);
        int small_line = TTF_FontLineSkip(fonts_.small);
        SDL_Rect box = {static_cast<Sint16>(pad_), static_cast<Sint16>(y + (line_ - small_line) / 2 - 1),
                        static_cast<Uint16>(badge_w_), static_cast<Uint16>(small_line + 2)};
        SDL_FillRect(screen_, &box, map(screen_, badge_colour));
        int x = pad_ + (badge_w_ - text_width(fonts_.small, label)) / 2;
        blit_and_free(TTF_RenderUTF8_Solid(fonts_.small, label, badge_text_colour), screen_, x, box.y + 1);
    }

    void draw_input_line(ZAMOKU_Context *context, int y)
    {
        std::vector<ZAMOKU_Char> display = demo::display_line(context);
        int cursor = ZAMOKU_Context_get_display_cursor(context);
        int cursor_x = text_width(fonts_.text, utf8_(demo::str_head(display, cursor)));
        SDL_Surface *line = ZAMOKU_Context_render_display_str(context, fonts_.text, text_colour);
        blit_line(line, screen_, text_x(), y, field_width(), cursor_x, 2 * line_);
    }

    // A registration line carries its prompt, the reading and ':', before
    // the text; a candidate page has no cursor and shows from its start,
    // with the page indicator at the right end of its row.
    void draw_minibuffer(ZAMOKU_Context *context, int y)
    {
        int cursor_x = 0;
        int cursor = ZAMOKU_Context_get_minibuffer_cursor(context);
        if (cursor >= 0) {
            std::string prompt = utf8_(ZAMOKU_Context_get_registration_Str(context)) + ":";
            cursor_x = text_width(fonts_.text, prompt + utf8_(demo::str_head(demo::minibuffer_line(context), cursor)));
        }
        int width = field_width() - draw_page_indicator(context, y);
        SDL_Surface *line = ZAMOKU_Context_render_minibuffer_str(context, fonts_.text, minibuffer_colour);
        blit_line(line, screen_, text_x(), y, std::max(1, width), cursor_x, 2 * line_);
    }

    // "page/pages" while the minibuffer lists candidates; the width it
    // takes from the minibuffer's field, 0 when it shows none.
    int draw_page_indicator(ZAMOKU_Context *context, int y)
    {
        int page = ZAMOKU_Context_get_candidate_page(context);
        if (page == 0) return 0;
        std::string text = std::to_string(page) + "/" + std::to_string(ZAMOKU_Context_get_candidate_pages(context));
        int w = text_width(fonts_.small, text);
        int small_y = y + (line_ - TTF_FontLineSkip(fonts_.small)) / 2;
        blit_and_free(TTF_RenderUTF8_Solid(fonts_.small, text.c_str(), hint_colour), screen_, screen_->w - pad_ - w,
                      small_y);
        return w + pad_;
    }

    SDL_Surface *screen_;
    const Fonts &fonts_;
    const Utf8 &utf8_;
    int line_ = 0, pad_ = 0, badge_w_ = 0;
};

// --- the session -------------------------------------------------------------

class Session {
public:
    Session(const Options &o, Engine &e, SDL_Surface *screen, const Fonts &fonts)
        : options_(o), engine_(e), screen_(screen), utf8_(*o.data.encoding), window_(screen, fonts, utf8_)
    {
    }

    // Runs until the window closes or a quit key; true when every file the
    // session writes on exit was written.
    bool run()
    {
        window_.draw(engine_.context, entered_);
        for (SDL_Event event; SDL_WaitEvent(&event);) {
            bool go_on = handle(event);
            while (go_on && SDL_PollEvent(&event)) go_on = handle(event);
            window_.draw(engine_.context, entered_);
            if (!go_on) break;
        }
        bool ok = true;
        if (!options_.screenshot.empty()) ok = save_screenshot() && ok;
        if (!options_.report.empty()) ok = write_report() && ok;
        return demo::save_user_dict(options_.data, engine_) && ok;
    }

private:
    static bool is_quit_key(const KeyRecord &k)
    {
        return (k.mod & KMOD_CTRL) && (k.sym == SDLK_q || k.sym == SDLK_c);
    }

    // RET with nothing pending, and no registration open, enters the line.
    bool enters_line(const KeyRecord &k) const
    {
        if (k.sym != SDLK_RETURN && k.sym != SDLK_KP_ENTER) return false;
        if (k.mod & (KMOD_CTRL | KMOD_ALT | meta_keys)) return false;
        ZAMOKU_Context *c = engine_.context;
        return ZAMOKU_Context_get_basic_mode(c) && !ZAMOKU_Context_is_in_word_register_mode(c);
    }

    // False to quit.
    bool handle(const SDL_Event &event)
    {
        if (event.type == SDL_QUIT) return false;
#if SDL_MAJOR_VERSION >= 2
        if (event.type == SDL_TEXTINPUT) ZAMOKU_Context_input_event(engine_.context, &event);
#endif
        if (event.type != SDL_KEYDOWN) return true;
        const KeyRecord &k = event.key.keysym;
        if (is_quit_key(k)) return false;
        if (k.sym == SDLK_F12 && !options_.screenshot.empty()) {
            window_.draw(engine_.context, entered_);
            save_screenshot();
        } else if (enters_line(k)) {
            entered_.push_back(utf8_(demo::committed_line(engine_.context)));
            ZAMOKU_Context_clear_text(engine_.context);
        } else {
            ZAMOKU_Context_input_event(engine_.context, &event);
        }
        return true;
    }

    bool save_screenshot()
    {
        if (SDL_SaveBMP(screen_, options_.screenshot.c_str()) == 0) return true;
        demo::warn("cannot save screenshot " + options_.screenshot + ": " + SDL_GetError());
        return false;
    }

    bool write_report()
    {
        std::FILE *f = std::fopen(options_.report.c_str(), "w");
        bool ok = f != nullptr;
        for (const std::string &line : entered_)
            if (ok) ok = std::fputs(line.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
        if (f != nullptr) ok = std::fclose(f) == 0 && ok;
        if (!ok) demo::warn("cannot write report " + options_.report);
        return ok;
    }

    const Options &options_;
    Engine &engine_;
    SDL_Surface *screen_;
    Utf8 utf8_;
    Window window_;
    std::vector<std::string> entered_;  // the lines entered, in UTF-8
};

} // namespace

int main(int argc, char **argv)
{
    Options options = parse_options(argc, argv);
    if (options.check_display) {
        open_display(options);
        SDL_Quit();
        return 0;
    }
    bool ok;
    {
        Engine engine;
        demo::open_engine(options.data, engine);
        Fonts fonts;
        open_fonts(options, fonts);
        SDL_Surface *screen = open_display(options);
        ok = Session(options, engine, screen, fonts).run();
        SDL_Quit();
    }
    return ok ? 0 : demo::exit_failure;
}
