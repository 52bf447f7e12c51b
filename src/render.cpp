// SPDX-License-Identifier: Zlib
// render.cpp: draws a context's input line, with its pending conversion and
// an underlined cursor, and its minibuffer into new SDL surfaces with the
// application's SDL_ttf font, solid, shaded or blended.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <SDL_ttf.h>

#include "encoding.h"
#include "render.h"

namespace {

constexpr int max_width = ZAMOKU_MAX_SURFACE_WIDTH;

using zamoku::replacement_char;  // drawn for what has no Unicode form
constexpr int utf8_max = 4;                       // bytes of one character in UTF-8

// --- characters to UTF-8 -----------------------------------------------------

char *put_utf8(char *out, ZAMOKU_Char c)
{
    if (c >= 0xD800 && c <= 0xDFFF) c = replacement_char;
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | c >> 6);
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | c >> 12);
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        *out++ = static_cast<char>(0xF0 | c >> 18);
        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out = put_utf8(out, replacement_char);
    }
    return out;
}

// UTF-8 text being built for one piece; buf is released with free().
struct Utf8Text {
    char *buf;
    size_t len;
};

bool utf8_reserve(Utf8Text *text, int chars)
{
    text->len = 0;
    text->buf = static_cast<char *>(ZAMOKU_malloc(static_cast<size_t>(chars) * utf8_max + 1));
    if (text->buf != nullptr) text->buf[0] = 0;
    return text->buf != nullptr;
}

// Appends n characters of s, each as the encoding in force draws it.
void utf8_append(Utf8Text *text, const ZAMOKU_Char *s, int n)
{
    ZAMOKU_Char (*to_unicode)(ZAMOKU_Char) = zamoku::current_encoding().to_unicode;
    char *out = text->buf + text->len;
    for (int i = 0; i < n; i++) out = put_utf8(out, to_unicode(s[i]));
    *out = 0;
    text->len = static_cast<size_t>(out - text->buf);
}

// The code point of the UTF-8 character at s.
ZAMOKU_Char utf8_code_point(const char *s)
{
    auto b = [s](int i) { return static_cast<ZAMOKU_Char>(static_cast<unsigned char>(s[i])); };
    if (b(0) < 0x80) return b(0);
    if (b(0) < 0xE0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (b(0) < 0xF0) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

// --- measuring and fitting ---------------------------------------------------

// Whether n characters fit without measuring them: no glyph is wider than
// twice the font's height, and the limit leaves four times the room before
// a surface row would overflow, so a short text skips the measuring.
bool surely_fits(TTF_Font *font, int n) { return static_cast<long>(n) * 2 * TTF_FontHeight(font) <= max_width; }

int text_width(TTF_Font *font, const char *utf8)
{
    int w = 0, h = 0;
    if (*utf8 == 0 || TTF_SizeUTF8(font, utf8, &w, &h) != 0) return 0;
    return w;
}

// A text to be drawn in one piece, as a run of characters taken from up to
// three parts (a registration prompt, its colon, the display string), so
// that a long line converts and measures only the end of it that shows.
struct Run {
    const ZAMOKU_Char *part[3];
    int len[3];

    int count() const { return len[0] + len[1] + len[2]; }

    ZAMOKU_Char at(int i) const
    {
        for (int p = 0; p < 3; i -= len[p], p++)
            if (i < len[p]) return part[p][i];
        return 0;
    }

    // The code point drawn for position i.
    ZAMOKU_Char code_point(int i) const
    {
        ZAMOKU_Char c = at(i);
        char utf8[utf8_max + 1];  // one character and its terminator
        if (c < 0x80) return c;
        Utf8Text text{utf8, 0};
        utf8_append(&text, &c, 1);
        return utf8_code_point(utf8);
    }

    // Appends the UTF-8 form of positions [from, to) to text, which has room.
    void append(Utf8Text *text, int from, int to) const
    {
        for (int p = 0, start = 0; p < 3; start += len[p], p++) {
            int a = std::max(from, start), b = std::min(to, start + len[p]);
            if (a < b) utf8_append(text, part[p] + (a - start), b - a);
        }
    }
};

// The UTF-8 text of positions [from, to) of a run, in a new buffer.
bool utf8_of_run(const Run &run, int from, int to, Utf8Text *text)
{
    if (!utf8_reserve(text, to - from)) return false;
    run.append(text, from, to);
    return true;
}

// How wide SDL_ttf makes a text, worked out from the metrics of its glyphs
// without measuring it: each glyph stands at the sum of the advances before
// it, and the text spans from the leftmost ink to the furthest of each
// glyph's ink and advance.  Kerning and the synthetic styles are not in it;
// the surfaces drawn show when it was wrong.
class Extent {
public:
    int width() const { return empty_ ? 0 : std::max(0, right_) - std::min(0, left_); }

    void append(int minx, int maxx, int advance)
    {
        int left = x_ + minx, right = x_ + std::max(advance, maxx);
        left_ = empty_ ? left : std::min(left_, left);
        right_ = empty_ ? right : std::max(right_, right);
        x_ += advance;
        empty_ = false;
    }

    // Puts a glyph in front: the text already there moves right by its advance.
    void prepend(int minx, int maxx, int advance)
    {
        int right = std::max(advance, maxx);
        left_ = empty_ ? minx : std::min(minx, advance + left_);
        right_ = empty_ ? right : std::max(right, advance + right_);
        x_ += advance;
        empty_ = false;
    }

private:
    bool empty_ = true;
    int x_ = 0, left_ = 0, right_ = 0;  // pen position; ink span from the first glyph's origin
};

// Glyph metrics of one call, asked of SDL_ttf once a code point.
class MetricsCache {
public:
    struct Glyph {
        int minx, maxx, advance;
        bool drawn;  // SDL_ttf skips byte-order marks
    };

    explicit MetricsCache(TTF_Font *font) : font_(font) {}

    // The metrics of code point c as SDL_ttf takes it (16 bits); false when
    // SDL_ttf has none.
    bool get(ZAMOKU_Char c, Glyph *g)
    {
        auto ch = static_cast<Uint16>(c);
        Slot &slot = slots_[ch % slot_count];
        if (slot.used && slot.ch == ch) {
            *g = slot.glyph;
            return true;
        }
        *g = {0, 0, 0, ch != 0xFEFF && ch != 0xFFFE};
        int miny = 0, maxy = 0;
        if (g->drawn && TTF_GlyphMetrics(font_, ch, &g->minx, &g->maxx, &miny, &maxy, &g->advance) != 0) return false;
        slot = {true, ch, *g};
        return true;
    }

private:
    static constexpr int slot_count = 509;
    struct Slot {
        bool used;
        Uint16 ch;
        Glyph glyph;
    };
    TTF_Font *font_;
    Slot slots_[slot_count] = {};
};

// Whether the model can hold for the font: bold and italic widen glyphs
// beyond their metrics, an outline widens the whole text.
bool model_applies(TTF_Font *font)
{
#ifdef __EMSCRIPTEN__
    (void)font;  // the browser's SDL_ttf knows no styles: its pieces are measured
    return false;
#else
    return (TTF_GetFontStyle(font) & (TTF_STYLE_BOLD | TTF_STYLE_ITALIC)) == 0 && TTF_GetFontOutline(font) == 0;
#endif
}

// How much of a long line is shown: k characters on each side of the cursor
// (all of a side that has fewer), the largest k for which before's last k,
// the cursor and after's first k fit in one surface.
struct Cut {
    int k;
    int before_width, after_width;  // as the model sees them; -1 when it could not
};

// At most max_width characters a side: the work a line costs stays bounded
// even for glyphs of no width.
int cut_limit(const Run &before, const Run &after)
{
    return std::min(std::max(before.count(), after.count()), max_width);
}

// The cut by the model, one character a side at a time outwards from the
// cursor: it looks at only as many characters as it shows, and at each
// distinct one once.  Where the model cannot hold for the font, its cut is
// still a close guess.
Cut model_cut(TTF_Font *font, const Run &before, int cursor_width, const Run &after)
{
    MetricsCache metrics(font);
    Extent left, right;
    int nb = before.count(), na = after.count(), limit = cut_limit(before, after), k = 0;
    for (; k < limit; k++) {
        Extent l = left, r = right;
        MetricsCache::Glyph g;
        if (k < nb) {
            if (!metrics.get(before.code_point(nb - 1 - k), &g)) return {k, -1, -1};
            if (g.drawn) l.prepend(g.minx, g.maxx, g.advance);
        }
        if (k < na) {
            if (!metrics.get(after.code_point(k), &g)) return {k, -1, -1};
            if (g.drawn) r.append(g.minx, g.maxx, g.advance);
        }
        if (l.width() + cursor_width + r.width() > max_width) break;
        left = l;
        right = r;
    }
    if (!model_applies(font)) return {k, -1, -1};
    return {k, left.width(), right.width()};
}

// The cut by measuring with SDL_ttf, where the model misjudged the font:
// from a guess outwards in doubling steps until the limit is crossed, then
// halving between the last two steps.
int measured_cut(TTF_Font *font, const Run &before, int cursor_width, const Run &after, int guess)
{
    int nb = before.count(), na = after.count();
    auto fits = [&](int k) {
        Utf8Text b{}, a{};
        bool ok = utf8_of_run(before, nb - std::min(k, nb), nb, &b) && utf8_of_run(after, 0, std::min(k, na), &a) &&
                  text_width(font, b.buf) + cursor_width + text_width(font, a.buf) <= max_width;
        std::free(b.buf);
        std::free(a.buf);
        return ok;
    };
    int lo = 0, hi = cut_limit(before, after);  // k = 0 always fits; nothing above hi is asked
    guess = std::clamp(guess, 0, hi);
    if (guess == 0 || fits(guess)) {
        lo = guess;
        for (int step = 1; lo < hi; step *= 2) {
            int next = std::min(lo + step, hi);
            if (!fits(next)) {
                hi = next - 1;
                break;
            }
            lo = next;
        }
    } else {
        hi = guess - 1;
        for (int step = 1; hi > 0; step *= 2) {
            int next = std::max(hi - step + 1, 0);
            if (next == 0 || fits(next)) {
                lo = next;
                break;
            }
            hi = next - 1;
        }
    }
    while (lo < hi) {  // the largest k that fits
        int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// --- drawing -----------------------------------------------------------------

// SDL_ttf's three renderings: palette indices on a transparent colour 0,
// anti-aliased on an opaque backdrop, anti-aliased with alpha.
enum class Quality { solid, shaded, blended };

// How a call draws: its rendering, the text colour and, shaded, the backdrop.
struct Ink {
    Quality quality;
    SDL_Color fg, bg;
};

#ifdef __EMSCRIPTEN__
// The browser's SDL_ttf draws every text anti-aliased with alpha, from the
// page's fonts, and knows no font styles: each rendering is its one kind,
// and the cursor's underline is drawn here, just below the baseline.
void underline(SDL_Surface *surface, TTF_Font *font, SDL_Color fg)
{
    int thickness = std::max(1, TTF_FontHeight(font) / 16);
    int y = std::max(0, std::min(TTF_FontAscent(font) + 1, surface->h - thickness));
    SDL_Rect line{0, static_cast<Sint16>(y), static_cast<Uint16>(surface->w), static_cast<Uint16>(thickness)};
    SDL_FillRect(surface, &line, SDL_MapRGB(surface->format, fg.r, fg.g, fg.b));
}

SDL_Surface *render_text(TTF_Font *font, const char *utf8, const Ink &ink, int style)
{
    if (*utf8 == 0) return nullptr;
    SDL_Surface *surface = TTF_RenderUTF8_Solid(font, utf8, ink.fg);
    if (surface != nullptr && (style & TTF_STYLE_UNDERLINE) != 0) underline(surface, font, ink.fg);
    return surface;
}
#else
// One piece with the font's own style and the piece's added; the font is
// left as it was.  Null for an empty text, as SDL_ttf has nothing to draw.
SDL_Surface *render_text(TTF_Font *font, const char *utf8, const Ink &ink, int style)
{
    if (*utf8 == 0) return nullptr;
    int saved = TTF_GetFontStyle(font);
    if ((saved | style) != saved) TTF_SetFontStyle(font, saved | style);
    SDL_Surface *surface = nullptr;
    switch (ink.quality) {
    case Quality::solid: surface = TTF_RenderUTF8_Solid(font, utf8, ink.fg); break;
    case Quality::shaded: surface = TTF_RenderUTF8_Shaded(font, utf8, ink.fg, ink.bg); break;
    case Quality::blended: surface = TTF_RenderUTF8_Blended(font, utf8, ink.fg); break;
    }
    if ((saved | style) != saved) TTF_SetFontStyle(font, saved);
    return surface;
}
#endif

// Whether a surface's pixels can be copied in memory.  The browser's SDL
// keeps them in a canvas, copied to memory only while the surface is locked.
bool in_memory(const SDL_Surface *s)
{
#ifdef __EMSCRIPTEN__
    (void)s;
    return false;
#else
    return SDL_MUSTLOCK(s) == 0;
#endif
}

// The colour key of a piece on the joined line.  The browser's SDL has no
// colour keys (its canvases carry alpha), nor a colorkey field; SDL2 keeps
// the key behind a call.
void copy_colour_key(SDL_Surface *from, SDL_Surface *to)
{
#if defined(__EMSCRIPTEN__)
    (void)from, (void)to;
#elif SDL_MAJOR_VERSION < 2
    if (from->flags & SDL_SRCCOLORKEY) SDL_SetColorKey(to, SDL_SRCCOLORKEY, from->format->colorkey);
#else
    Uint32 key;
    if (SDL_GetColorKey(from, &key) == 0) SDL_SetColorKey(to, SDL_TRUE, key);
#endif
}

// Where SDL 1.2's surfaces and SDL2's differ: the flags a new surface
// takes from its piece, setting its palette, and copying a piece's alpha
// rather than blending it.
#if SDL_MAJOR_VERSION < 2
Uint32 kept_flags(const SDL_Surface *s) { return s->flags & SDL_HWSURFACE; }
void set_palette(SDL_Surface *s, const SDL_Palette *p) { SDL_SetColors(s, p->colors, 0, p->ncolors); }
void copy_without_blending(SDL_Surface *s) { SDL_SetAlpha(s, 0, SDL_ALPHA_OPAQUE); }
#else
Uint32 kept_flags(const SDL_Surface *) { return 0; }
void set_palette(SDL_Surface *s, const SDL_Palette *p) { SDL_SetPaletteColors(s->format->palette, p->colors, 0, p->ncolors); }
void copy_without_blending(SDL_Surface *s) { SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE); }
#endif

int get_width(const SDL_Surface *s) { return s != nullptr ? s->w : 0; }
int get_height(const SDL_Surface *s) { return s != nullptr ? s->h : 0; }

// Copies src into dst at column x, top-aligned.  The pieces share one
// format and do not overlap, so whole rows are copied; a surface that must
// be locked goes through SDL's blit, with src's alpha copied, not blended.
void blit_surface(SDL_Surface *src, SDL_Surface *dst, int x)
{
    if (src == nullptr) return;
    int bytes = src->format->BytesPerPixel;
    if (bytes != dst->format->BytesPerPixel || !in_memory(src) || !in_memory(dst)) {
        copy_without_blending(src);
        SDL_Rect at{static_cast<Sint16>(x), 0, 0, 0};
        SDL_BlitSurface(src, nullptr, dst, &at);
        return;
    }
    for (int y = 0; y < src->h && y < dst->h; y++)
        std::memcpy(static_cast<Uint8 *>(dst->pixels) + y * dst->pitch + x * bytes,
                    static_cast<const Uint8 *>(src->pixels) + y * src->pitch, static_cast<size_t>(src->w) * bytes);
}

// The pixel around SDL_ttf's glyphs: colour 0 of a palette, and the text
// colour at alpha 0 in a blended piece.
Uint32 backdrop(const SDL_PixelFormat *f, const Ink &ink)
{
    return f->palette != nullptr ? 0 : SDL_MapRGBA(f, ink.fg.r, ink.fg.g, ink.fg.b, 0);
}

// The three pieces side by side, top-aligned, in one surface of the cursor
// piece's format, palette and colour key, on its backdrop.  Null without a
// cursor piece, or when the surface cannot be made.
SDL_Surface *join_pieces(SDL_Surface *before, SDL_Surface *cursor, SDL_Surface *after, const Ink &ink)
{
    if (cursor == nullptr || (cursor->format->BitsPerPixel == 8) != (cursor->format->palette != nullptr))
        return nullptr;
    int w = get_width(before) + get_width(cursor) + get_width(after);
    int h = std::max({get_height(before), get_height(cursor), get_height(after)});
    const SDL_PixelFormat *f = cursor->format;
    SDL_Surface *line = SDL_CreateRGBSurface(kept_flags(cursor), w, h, f->BitsPerPixel, f->Rmask,
                                             f->Gmask, f->Bmask, f->Amask);
    if (line == nullptr) return nullptr;
    if (f->palette != nullptr) set_palette(line, f->palette);
    Uint32 back = backdrop(f, ink);
    if (back == 0 && in_memory(line)) std::memset(line->pixels, 0, static_cast<size_t>(line->h) * line->pitch);
    else SDL_FillRect(line, nullptr, back);
    blit_surface(before, line, 0);
    blit_surface(cursor, line, get_width(before));
    blit_surface(after, line, get_width(before) + get_width(cursor));
    copy_colour_key(cursor, line);
    return line;
}

// The line of the context drawn, in three pieces: the registration prompt,
// the text before the cursor and the conversion text; the character under
// the cursor (a space at the end); the rest.
struct LinePieces {
    Run before, after;
    ZAMOKU_Char cursor;
};

LinePieces line_pieces(ZAMOKU_Context *context)
{
    static constexpr ZAMOKU_Char colon[] = {':'};
    const ZAMOKU_Char *display = ZAMOKU_Context_get_display_Str(context);
    int at = zamoku_display_cursor(context, display), len = at + (context->str->len - context->cursor_pos);
    const ZAMOKU_Char *reading = context->parent_context ? context->parent_context->reading->buf : nullptr;
    int prompt = reading != nullptr ? ZAMOKU_Str_len(reading) : 0;
    int tail = at < len ? len - at - 1 : 0;
    return {{{reading, colon, display}, {prompt, reading != nullptr, at}},
            {{display + at + 1, nullptr, nullptr}, {tail, 0, 0}},
            at < len ? display[at] : ' '};
}

// A drawing that SDL_ttf or SDL could not make: their message says why.
void sdl_failed(const char *what)
{
    const char *why = SDL_GetError();
    zamoku_set_error("cannot render %s: %s", what, why[0] != 0 ? why : "SDL_ttf drew nothing");
}

SDL_Surface *no_font()
{
    zamoku_set_error("cannot render without a font");
    return nullptr;
}

// Positions [from, to) of a run drawn in one piece; null for none, or when
// the text cannot be made.
SDL_Surface *render_run(TTF_Font *font, const Run &run, int from, int to, const Ink &ink, int style)
{
    Utf8Text text{};
    SDL_Surface *surface = utf8_of_run(run, from, to, &text) ? render_text(font, text.buf, ink, style) : nullptr;
    std::free(text.buf);
    return surface;
}

// A side of the line cut to k characters next to the cursor: before keeps
// its last k, after its first k.
SDL_Surface *render_before(TTF_Font *font, const Run &before, int k, const Ink &ink)
{
    int n = before.count();
    return render_run(font, before, n - std::min(k, n), n, ink, 0);
}

SDL_Surface *render_after(TTF_Font *font, const Run &after, int k, const Ink &ink)
{
    return render_run(font, after, 0, std::min(k, after.count()), ink, 0);
}

// A short line is drawn whole.  A longer one is cut by the model and drawn;
// when the pieces come out wider or narrower than the model said (kerning,
// a font the model does not know), the cut is measured and drawn again.
SDL_Surface *render_line(ZAMOKU_Context *context, TTF_Font *font, const Ink &ink)
{
    LinePieces line = line_pieces(context);
    static constexpr ZAMOKU_Char no_part[] = {0};
    Run cursor{{&line.cursor, no_part, no_part}, {1, 0, 0}};
    SDL_Surface *cursor_surface = render_run(font, cursor, 0, 1, ink, TTF_STYLE_UNDERLINE);
    int cursor_width = get_width(cursor_surface);
    int nb = line.before.count(), na = line.after.count();
    Cut cut{std::max(nb, na), -1, -1};
    bool whole = surely_fits(font, nb + 1 + na);
    if (!whole) cut = model_cut(font, line.before, cursor_width, line.after);
    SDL_Surface *before_surface = render_before(font, line.before, cut.k, ink);
    SDL_Surface *after_surface = render_after(font, line.after, cut.k, ink);
    if (!whole && (get_width(before_surface) != cut.before_width || get_width(after_surface) != cut.after_width)) {
        SDL_FreeSurface(before_surface);
        SDL_FreeSurface(after_surface);
        int k = measured_cut(font, line.before, cursor_width, line.after, cut.k);
        before_surface = render_before(font, line.before, k, ink);
        after_surface = render_after(font, line.after, k, ink);
    }
    SDL_Surface *out = join_pieces(before_surface, cursor_surface, after_surface, ink);
    for (SDL_Surface *s : {before_surface, cursor_surface, after_surface}) SDL_FreeSurface(s);
    if (out == nullptr) sdl_failed("the input line");
    return out;
}

// The candidate list has no cursor: one piece, drawn from its start, cut
// as a line is after its cursor.
SDL_Surface *render_list(const ZAMOKU_Char *list, TTF_Font *font, const Ink &ink)
{
    static constexpr ZAMOKU_Char no_part[] = {0};
    int n = ZAMOKU_Str_len(list);
    Run none{{no_part, no_part, no_part}, {0, 0, 0}}, text{{list, no_part, no_part}, {n, 0, 0}};
    Cut cut{n, -1, -1};
    bool whole = surely_fits(font, n);
    if (!whole) cut = model_cut(font, none, 0, text);
    SDL_Surface *surface = render_after(font, text, cut.k, ink);
    if (!whole && get_width(surface) != cut.after_width) {
        SDL_FreeSurface(surface);
        surface = render_after(font, text, measured_cut(font, none, 0, text, cut.k), ink);
    }
    if (surface == nullptr && n > 0) sdl_failed("the candidates");  // an empty text is nothing to draw
    return surface;
}

// --- the three surfaces, in any rendering ---------------------------------------

SDL_Surface *render_display(ZAMOKU_Context *context, TTF_Font *font, const Ink &ink)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    if (font == nullptr) return no_font();
    return render_line(zamoku_shown_context(context), font, ink);
}

SDL_Surface *render_minibuffer(ZAMOKU_Context *context, TTF_Font *font, const Ink &ink)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    if (font == nullptr) return no_font();
    const ZAMOKU_Char *minibuffer = ZAMOKU_Context_get_minibuffer_Str(context);
    if (minibuffer == nullptr) return nullptr;
    if (context->child_context != nullptr) return render_display(context->child_context, font, ink);
    return render_list(minibuffer, font, ink);
}

SDL_Surface *render_wordselect(ZAMOKU_Context *context, TTF_Font *font, const Ink &ink)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    if (font == nullptr) return no_font();
    const ZAMOKU_Char *list = ZAMOKU_Context_get_minibuffer_Str(context);
    return list != nullptr ? render_list(list, font, ink) : nullptr;
}

Ink solid(SDL_Color fg) { return {Quality::solid, fg, {}}; }
Ink shaded(SDL_Color fg, SDL_Color bg) { return {Quality::shaded, fg, bg}; }
Ink blended(SDL_Color fg) { return {Quality::blended, fg, {}}; }

} // namespace

size_t zamoku_utf8_for_drawing(const ZAMOKU_Char *s, int n, char *out)
{
    Utf8Text text{out, 0};
    utf8_append(&text, s, n);
    return text.len;
}

SDL_Surface *ZAMOKU_Context_render_display_str(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg)
{
    return render_display(context, font, solid(fg));
}

SDL_Surface *ZAMOKU_Context_render_display_str_shaded(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg,
                                                      SDL_Color bg)
{
    return render_display(context, font, shaded(fg, bg));
}

SDL_Surface *ZAMOKU_Context_render_display_str_blended(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg)
{
    return render_display(context, font, blended(fg));
}

SDL_Surface *ZAMOKU_Context_render_minibuffer_str(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg)
{
    return render_minibuffer(context, font, solid(fg));
}

SDL_Surface *ZAMOKU_Context_render_minibuffer_str_shaded(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg,
                                                         SDL_Color bg)
{
    return render_minibuffer(context, font, shaded(fg, bg));
}

SDL_Surface *ZAMOKU_Context_render_minibuffer_str_blended(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg)
{
    return render_minibuffer(context, font, blended(fg));
}

SDL_Surface *ZAMOKU_Context_render_minibuffer_wordselect_str(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg)
{
    return render_wordselect(context, font, solid(fg));
}

SDL_Surface *ZAMOKU_Context_render_minibuffer_wordselect_str_shaded(ZAMOKU_Context *context, TTF_Font *font,
                                                                    SDL_Color fg, SDL_Color bg)
{
    return render_wordselect(context, font, shaded(fg, bg));
}

SDL_Surface *ZAMOKU_Context_render_minibuffer_wordselect_str_blended(ZAMOKU_Context *context, TTF_Font *font,
                                                                     SDL_Color fg)
{
    return render_wordselect(context, font, blended(fg));
}

// The name the function had before it took the prefix, kept for the
// programs that call it.
SDL_Surface *Context_render_minibuffer_wordselect_str(ZAMOKU_Context *context, TTF_Font *font, SDL_Color fg)
{
    return ZAMOKU_Context_render_minibuffer_wordselect_str(context, font, fg);
}
