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

// The widest surface drawn, in pixels: its rows stay within SDL 1.2's
// 16-bit pitch even when the application converts it to 32 bits a pixel.
// A wider line is drawn around its cursor, a wider candidate list from its
// start.
constexpr int max_width = 16383;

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

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The byte offset at which the last k characters of text begin.
size_t tail_offset(const Utf8Text &text, int k)
{
    size_t at = text.len;
    for (; k > 0 && at > 0; k--)
        while (at > 0 && is_continuation(text.buf[--at])) {}
    return at;
}

// The byte offset just after the first k characters of text.
size_t head_offset(const Utf8Text &text, int k)
{
    size_t at = 0;
    for (; k > 0 && at < text.len; k--)
        for (at++; at < text.len && is_continuation(text.buf[at]);) at++;
    return at;
}

int count_chars(const Utf8Text &text)
{
    int n = 0;
    for (size_t i = 0; i < text.len; i++) n += !is_continuation(text.buf[i]);
    return n;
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

// The width of the first `end` bytes of text.
int head_width(TTF_Font *font, Utf8Text &text, size_t end)
{
    char saved = text.buf[end];
    text.buf[end] = 0;
    int w = text_width(font, text.buf);
    text.buf[end] = saved;
    return w;
}

void keep_head(Utf8Text &text, size_t end)
{
    text.buf[end] = 0;
    text.len = end;
}

void keep_tail(Utf8Text &text, size_t start)
{
    std::memmove(text.buf, text.buf + start, text.len - start + 1);
    text.len -= start;
}

// Cuts a line too wide for one surface to the most characters on either
// side of the cursor that fit, as many on each side while both have them.
void fit_line(TTF_Font *font, Utf8Text &before, int cursor_width, Utf8Text &after)
{
    if (surely_fits(font, count_chars(before) + 1 + count_chars(after))) return;
    if (text_width(font, before.buf) + cursor_width + text_width(font, after.buf) <= max_width) return;
    auto fits = [&](int k) {
        return text_width(font, before.buf + tail_offset(before, k)) + cursor_width +
                   head_width(font, after, head_offset(after, k)) <= max_width;
    };
    int lo = 0, hi = std::min(std::max(count_chars(before), count_chars(after)), max_width);
    while (lo < hi) {  // the largest k that fits
        int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    keep_tail(before, tail_offset(before, lo));
    keep_head(after, head_offset(after, lo));
}

// Cuts a text too wide for one surface to the most leading characters that fit.
void fit_head(TTF_Font *font, Utf8Text &text)
{
    if (surely_fits(font, count_chars(text)) || text_width(font, text.buf) <= max_width) return;
    int lo = 0, hi = std::min(count_chars(text), max_width);
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (head_width(font, text, head_offset(text, mid)) <= max_width) lo = mid;
        else hi = mid - 1;
    }
    keep_head(text, head_offset(text, lo));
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
// colour keys (its canvases carry alpha), nor a colorkey field.
void copy_colour_key(const SDL_Surface *from, SDL_Surface *to)
{
#ifdef __EMSCRIPTEN__
    (void)from, (void)to;
#else
    if (from->flags & SDL_SRCCOLORKEY) SDL_SetColorKey(to, SDL_SRCCOLORKEY, from->format->colorkey);
#endif
}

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
        SDL_SetAlpha(src, 0, SDL_ALPHA_OPAQUE);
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
    SDL_Surface *line = SDL_CreateRGBSurface(cursor->flags & SDL_HWSURFACE, w, h, f->BitsPerPixel, f->Rmask,
                                             f->Gmask, f->Bmask, f->Amask);
    if (line == nullptr) return nullptr;
    if (f->palette != nullptr) SDL_SetColors(line, f->palette->colors, 0, f->palette->ncolors);
    Uint32 back = backdrop(f, ink);
    if (back == 0 && in_memory(line)) std::memset(line->pixels, 0, static_cast<size_t>(line->h) * line->pitch);
    else SDL_FillRect(line, nullptr, back);
    blit_surface(before, line, 0);
    blit_surface(cursor, line, get_width(before));
    blit_surface(after, line, get_width(before) + get_width(cursor));
    copy_colour_key(cursor, line);
    return line;
}

// The line of the context drawn, in UTF-8, in three pieces: the registration
// prompt, the text before the cursor and the conversion text; the character
// under the cursor (a space at the end); the rest.
bool line_pieces(ZAMOKU_Context *context, Utf8Text *before, Utf8Text *cursor, Utf8Text *after)
{
    const ZAMOKU_Char *display = ZAMOKU_Context_get_display_Str(context);
    int len = ZAMOKU_Str_len(display), at = zamoku_display_cursor(context, display);
    const ZAMOKU_Char *reading = context->parent_context ? context->parent_context->henkan_key->buf : nullptr;
    int prompt = reading != nullptr ? ZAMOKU_Str_len(reading) + 1 : 0;
    int tail = at < len ? len - at - 1 : 0;
    if (!utf8_reserve(before, prompt + at) || !utf8_reserve(cursor, 1) || !utf8_reserve(after, tail)) return false;
    static constexpr ZAMOKU_Char colon = ':', space = ' ';
    if (reading != nullptr) {
        utf8_append(before, reading, prompt - 1);
        utf8_append(before, &colon, 1);
    }
    utf8_append(before, display, at);
    utf8_append(cursor, at < len ? display + at : &space, 1);
    utf8_append(after, display + at + 1, tail);
    return true;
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

SDL_Surface *render_line(ZAMOKU_Context *context, TTF_Font *font, const Ink &ink)
{
    Utf8Text before{}, cursor{}, after{};
    SDL_Surface *line = nullptr;
    if (line_pieces(context, &before, &cursor, &after)) {
        SDL_Surface *cursor_surface = render_text(font, cursor.buf, ink, TTF_STYLE_UNDERLINE);
        fit_line(font, before, get_width(cursor_surface), after);
        SDL_Surface *before_surface = render_text(font, before.buf, ink, 0);
        SDL_Surface *after_surface = render_text(font, after.buf, ink, 0);
        line = join_pieces(before_surface, cursor_surface, after_surface, ink);
        for (SDL_Surface *s : {before_surface, cursor_surface, after_surface}) SDL_FreeSurface(s);
        if (line == nullptr) sdl_failed("the input line");
    }
    for (char *buf : {before.buf, cursor.buf, after.buf}) std::free(buf);
    return line;
}

// The candidate list has no cursor: one piece, drawn as it is.
SDL_Surface *render_list(const ZAMOKU_Char *list, TTF_Font *font, const Ink &ink)
{
    int n = ZAMOKU_Str_len(list);
    Utf8Text text{};
    if (!utf8_reserve(&text, n)) return nullptr;
    utf8_append(&text, list, n);
    fit_head(font, text);
    SDL_Surface *surface = render_text(font, text.buf, ink, 0);
    if (surface == nullptr && text.buf[0] != 0) sdl_failed("the candidates");  // an empty text is nothing to draw
    std::free(text.buf);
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
