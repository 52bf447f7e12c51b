// SPDX-License-Identifier: Zlib
// Rendering the input line and the minibuffer with a real Japanese font.
// Every surface is checked pixel by pixel against the expected texts drawn
// by SDL_ttf alone and laid side by side, so that a wrong piece, a misplaced
// underline or a lost character shows as a difference, in each of SDL_ttf's
// solid, shaded and blended renderings.  The same suite runs against
// classic SDL 1.2, against sdl12-compat, and in the SDL2 build against SDL2
// and SDL2_ttf.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <iconv.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "render.h"
#include "slow_cut.h"
#include "test_util.h"

namespace {

constexpr const char *font_path = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
constexpr const char *latin_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr SDL_Color fg{200, 30, 40, 0};
constexpr SDL_Color bg{20, 60, 90, 0};  // the shaded backdrop

// SDL_ttf's three renderings, as the library's three families of functions
// draw them.
enum class Quality { solid, shaded, blended };

const char *quality_name(Quality q)
{
    static constexpr const char *names[] = {"solid", "shaded", "blended"};
    return names[static_cast<int>(q)];
}

void PrintTo(Quality q, std::ostream *os) { *os << quality_name(q); }

struct FontDeleter {
    void operator()(TTF_Font *f) const { TTF_CloseFont(f); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;
struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

class TtfEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
    void TearDown() override { TTF_Quit(); }
};
const auto *ttf_environment = ::testing::AddGlobalTestEnvironment(new TtfEnvironment);

FontPtr open_font(const char *path, int size)
{
    FontPtr font(TTF_OpenFont(path, size));
    EXPECT_NE(font, nullptr) << path << ": " << TTF_GetError();
    return font;
}

// What SDL 1.2 keeps in a surface's flags and format, SDL2 tells by calls.
bool has_colour_key(const SDL_Surface *s, Uint32 *key)
{
#if SDL_MAJOR_VERSION < 2
    *key = s->format->colorkey;
    return (s->flags & SDL_SRCCOLORKEY) != 0;
#else
    return SDL_GetColorKey(const_cast<SDL_Surface *>(s), key) == 0;
#endif
}

bool has_colour_key(const SDL_Surface *s)
{
    Uint32 key;
    return has_colour_key(s, &key);
}

bool blends_alpha(const SDL_Surface *s)
{
#if SDL_MAJOR_VERSION < 2
    return (s->flags & SDL_SRCALPHA) != 0;
#else
    SDL_BlendMode mode;
    return SDL_GetSurfaceBlendMode(const_cast<SDL_Surface *>(s), &mode) == 0 && mode == SDL_BLENDMODE_BLEND;
#endif
}

// --- images --------------------------------------------------------------------

// The pixels of an 8-bit surface (palette indices) or a 32-bit one.
struct Image {
    int w = 0, h = 0;
    std::vector<Uint32> px;
    Uint32 at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    bool operator==(const Image &) const = default;
};

Image image_of(const SDL_Surface *s)
{
    Image img;
    if (s == nullptr) return img;
    img.w = s->w;
    img.h = s->h;
    int bytes = s->format->BytesPerPixel;
    for (int y = 0; y < s->h; y++) {
        auto *row = static_cast<const Uint8 *>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; x++) {
            Uint32 v = 0;
            if (bytes == 1) v = row[x];
            else std::memcpy(&v, row + x * bytes, sizeof v);
            img.px.push_back(v);
        }
    }
    return img;
}

// A text drawn by SDL_ttf alone in the given rendering.
SDL_Surface *ttf_render(TTF_Font *font, const char *utf8, Quality q)
{
    switch (q) {
    case Quality::solid: return TTF_RenderUTF8_Solid(font, utf8, fg);
    case Quality::shaded: return TTF_RenderUTF8_Shaded(font, utf8, fg, bg);
    case Quality::blended: return TTF_RenderUTF8_Blended(font, utf8, fg);
    }
    return nullptr;
}

// Text drawn by SDL_ttf alone with the font's style and an added one.
Image draw(TTF_Font *font, const std::string &utf8, int style, Quality q = Quality::solid)
{
    if (utf8.empty()) return {};
    int saved = TTF_GetFontStyle(font);
    TTF_SetFontStyle(font, saved | style);
    SurfacePtr s(ttf_render(font, utf8.c_str(), q));
    TTF_SetFontStyle(font, saved);
    return image_of(s.get());
}

// The pixel SDL_ttf leaves around its glyphs: what it draws for a space.
Uint32 backdrop(TTF_Font *font, Quality q)
{
    SurfacePtr s(ttf_render(font, " ", q));
    return image_of(s.get()).at(0, 0);
}

// Images side by side, top-aligned, on the backdrop.
Image beside(const std::vector<Image> &parts, Uint32 back = 0)
{
    Image out;
    for (const Image &p : parts) {
        out.w += p.w;
        out.h = std::max(out.h, p.h);
    }
    out.px.assign(static_cast<size_t>(out.w) * out.h, back);
    int x0 = 0;
    for (const Image &p : parts) {
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) out.px[static_cast<size_t>(y) * out.w + x0 + x] = p.at(x, y);
        x0 += p.w;
    }
    return out;
}

// The input line as it must be drawn: before, the cursor character
// underlined, after.
Image expected_line(TTF_Font *font, const std::string &before, const std::string &cursor, const std::string &after,
                    Quality q = Quality::solid)
{
    return beside({draw(font, before, 0, q), draw(font, cursor, TTF_STYLE_UNDERLINE, q), draw(font, after, 0, q)},
                  backdrop(font, q));
}

// Rows on which every pixel of columns [x0, x1) is the ink (colour 1 of a
// solid surface by default): an underline.
std::vector<int> full_rows(const Image &img, int x0, int x1, Uint32 ink = 1)
{
    std::vector<int> rows;
    for (int y = 0; y < img.h; y++) {
        bool full = x1 > x0;
        for (int x = x0; x < x1 && full; x++) full = img.at(x, y) == ink;
        if (full) rows.push_back(y);
    }
    return rows;
}

// --- contexts ------------------------------------------------------------------

std::string data_file(const char *name, const char *suffix)
{
    return std::string(ZAMOKU_DATA_DIR) + "/" + name + "." + suffix;
}

const char *suffix_of(ZAMOKU_Encoding e)
{
    static constexpr const char *suffixes[] = {"eucjp", "utf8", "sjis"};
    return suffixes[e];
}

// A UTF-8 dictionary with a reading of thirteen candidates, enough for a
// whole candidate page.
std::string page_dictionary()
{
    auto path = std::filesystem::temp_directory_path() / ("zamoku-render-page-" + std::to_string(getpid()));
    std::string line = "\xE3\x81\xAC\xE3\x81\xB8 /";  // ぬへ, which the starter dictionary lacks
    for (const char *c : {"\xE7\xAE\xA1", "\xE6\x84\x9F", "\xE9\x96\x93", "\xE5\xB7\xBB", "\xE5\xAE\x8C",
                          "\xE7\x9B\xA3", "\xE7\x94\x98", "\xE5\xB9\xB2", "\xE5\xAF\x92", "\xE9\xA4\xA8",
                          "\xE5\x86\xA0", "\xE7\xB0\xA1", "\xE7\x92\xB0"})
        line += std::string(c) + "/";
    std::ofstream(path) << line << "\n";
    return path.string();
}

struct Engine {
    ZAMOKU_RomKanaRuleTable *rules = nullptr;
    ZAMOKU_Dictionary *dict = nullptr;
    ZAMOKU_Keybind *keys = nullptr;
    ZAMOKU_Context *context = nullptr;
    std::string extra_dict;

    explicit Engine(int use_minibuffer)
    {
        const char *suffix = suffix_of(ZAMOKU_get_encoding());
        rules = ZAMOKU_RomKanaRuleTable_new(data_file("romkana", suffix).c_str());
        dict = ZAMOKU_Dict_new();
        ZAMOKU_Dict_load(dict, data_file("starter.dict", suffix).c_str(), 0);
        keys = ZAMOKU_Keybind_new();
        ZAMOKU_Keybind_set_default_key(keys);
        context = ZAMOKU_Context_new(dict, rules, keys, use_minibuffer);
    }
    ~Engine()
    {
        ZAMOKU_Context_delete(context);
        ZAMOKU_Keybind_delete(keys);
        ZAMOKU_Dict_delete(dict);
        ZAMOKU_RomKanaRuleTable_delete(rules);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Types a script of key words: single characters, SPC, RET and C-x.
    void type(const std::string &script)
    {
        std::istringstream words(script);
        for (std::string w; words >> w;) {
            int key = w == "SPC" ? ' ' : w == "RET" ? '\r' : w.size() == 3 && w[0] == 'C' && w[1] == '-' ? w[2] & 0x1F : w[0];
            ZAMOKU_Context_input_key(context, key);
        }
    }
};

// --- the input line and the minibuffer, as a table of cases ----------------------

enum class Surface { line, minibuffer };

struct RenderCase {
    const char *name;
    const char *keys;
    int use_minibuffer;
    Surface surface;
    // The expected pieces in UTF-8: the minibuffer's candidate list is all
    // in `before`, with no cursor.
    const char *before, *cursor, *after;
};

const RenderCase render_cases[] = {
    {"empty_line_is_an_underlined_space", "", 1, Surface::line, "", " ", ""},
    {"cursor_at_the_end", "k a n a", 1, Surface::line, "\xE3\x81\x8B\xE3\x81\xAA", " ", ""},
    {"cursor_on_the_last_character", "k a n a C-b", 1, Surface::line, "\xE3\x81\x8B", "\xE3\x81\xAA", ""},
    {"pending_romaji_before_the_cursor", "a k", 1, Surface::line, "\xE3\x81\x82k", " ", ""},
    // The reading ends the before piece; the committed character after it
    // carries the cursor.
    {"conversion_in_the_middle", "a i u C-b C-b K a", 1, Surface::line, "\xE3\x81\x82\xE2\x96\xBD\xE3\x81\x8B",
     "\xE3\x81\x84", "\xE3\x81\x86"},
    {"katakana", "q k a t a", 1, Surface::line, "\xE3\x82\xAB\xE3\x82\xBF", " ", ""},
    {"candidate_inline", "K a n j i SPC", 1, Surface::line, "\xE2\x96\xBC\xE6\xBC\xA2\xE5\xAD\x97", " ", ""},
    {"latin_backslash_is_drawn_as_typed", "l \\ ~ a", 1, Surface::line, "\\~a", " ", ""},
    // Without a minibuffer the registration takes the line, behind its prompt.
    {"registration_without_minibuffer", "N u h u SPC a", 0, Surface::line,
     "\xE3\x81\xAC\xE3\x81\xB5:\xE3\x81\x82", " ", ""},
    {"registration_with_minibuffer_keeps_the_line", "N u h u SPC a", 1, Surface::line,
     "\xE2\x96\xBD\xE3\x81\xAC\xE3\x81\xB5", " ", ""},
    {"registration_in_the_minibuffer", "N u h u SPC a", 1, Surface::minibuffer,
     "\xE3\x81\xAC\xE3\x81\xB5:\xE3\x81\x82", " ", ""},
};

void PrintTo(const RenderCase &c, std::ostream *os) { *os << c.name; }

class RenderTable : public ::testing::TestWithParam<std::tuple<RenderCase, ZAMOKU_Encoding>> {};

TEST_P(RenderTable, MatchesThePiecesDrawnAlone)
{
    const auto &[c, encoding] = GetParam();
    EncodingScope scope(encoding);
    FontPtr font = open_font(font_path, 16);
    Engine e(c.use_minibuffer);
    ASSERT_NE(e.context, nullptr);
    e.type(c.keys);
    SurfacePtr got(c.surface == Surface::line ? ZAMOKU_Context_render_display_str(e.context, font.get(), fg)
                                              : ZAMOKU_Context_render_minibuffer_str(e.context, font.get(), fg));
    ASSERT_NE(got, nullptr);
    Image want = expected_line(font.get(), c.before, c.cursor, c.after);
    EXPECT_EQ(got->w, want.w);
    EXPECT_EQ(got->h, want.h);
    EXPECT_TRUE(image_of(got.get()) == want) << "pixels differ from the pieces drawn alone";
    // Colour 0 is the transparent backdrop, colour 1 the colour asked for.
    ASSERT_EQ(got->format->BitsPerPixel, 8);
    Uint32 key = 1;
    EXPECT_TRUE(has_colour_key(got.get(), &key));
    EXPECT_EQ(key, 0u);
    const SDL_Color &ink = got->format->palette->colors[1];
    EXPECT_EQ(std::tuple(ink.r, ink.g, ink.b), std::tuple(fg.r, fg.g, fg.b));
}

std::string case_name(const ::testing::TestParamInfo<RenderTable::ParamType> &info)
{
    static constexpr const char *names[] = {"eucjp", "utf8", "sjis"};
    return std::string(std::get<0>(info.param).name) + "_" + names[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderTable,
                         ::testing::Combine(::testing::ValuesIn(render_cases),
                                            ::testing::Values(ZAMOKU_EUCJP, ZAMOKU_UTF8, ZAMOKU_SJIS)),
                         case_name);

// --- shaded and blended --------------------------------------------------------------

// The surface the library draws for a case's surface in a rendering.
SDL_Surface *render(ZAMOKU_Context *context, TTF_Font *font, Surface surface, Quality q)
{
    bool line = surface == Surface::line;
    switch (q) {
    case Quality::solid:
        return line ? ZAMOKU_Context_render_display_str(context, font, fg)
                    : ZAMOKU_Context_render_minibuffer_str(context, font, fg);
    case Quality::shaded:
        return line ? ZAMOKU_Context_render_display_str_shaded(context, font, fg, bg)
                    : ZAMOKU_Context_render_minibuffer_str_shaded(context, font, fg, bg);
    case Quality::blended:
        return line ? ZAMOKU_Context_render_display_str_blended(context, font, fg)
                    : ZAMOKU_Context_render_minibuffer_str_blended(context, font, fg);
    }
    return nullptr;
}

SDL_Surface *render_wordselect(ZAMOKU_Context *context, TTF_Font *font, Quality q)
{
    switch (q) {
    case Quality::solid: return Context_render_minibuffer_wordselect_str(context, font, fg);
    case Quality::shaded: return ZAMOKU_Context_render_minibuffer_wordselect_str_shaded(context, font, fg, bg);
    case Quality::blended: return ZAMOKU_Context_render_minibuffer_wordselect_str_blended(context, font, fg);
    }
    return nullptr;
}

// A joined surface has the format of SDL_ttf's own for the same rendering:
// depth and masks, colour key, alpha flag, palette.
::testing::AssertionResult same_format(const SDL_Surface *got, TTF_Font *font, Quality q)
{
    SurfacePtr own(ttf_render(font, "a", q));
    const SDL_PixelFormat *g = got->format, *o = own->format;
    if (std::tuple(g->BitsPerPixel, g->Rmask, g->Gmask, g->Bmask, g->Amask) !=
        std::tuple(o->BitsPerPixel, o->Rmask, o->Gmask, o->Bmask, o->Amask))
        return ::testing::AssertionFailure() << "depth or masks differ";
    Uint32 got_key = 0, own_key = 0;
    bool got_keyed = has_colour_key(got, &got_key), own_keyed = has_colour_key(own.get(), &own_key);
    if (got_keyed != own_keyed || blends_alpha(got) != blends_alpha(own.get()))
        return ::testing::AssertionFailure() << "colour keying or alpha blending differs";
    if (own_keyed && got_key != own_key) return ::testing::AssertionFailure() << "colour key differs";
    if ((g->palette == nullptr) != (o->palette == nullptr)) return ::testing::AssertionFailure() << "palette differs";
    if (o->palette != nullptr) {
        if (g->palette->ncolors != o->palette->ncolors) return ::testing::AssertionFailure() << "palette size differs";
        for (int i = 0; i < o->palette->ncolors; i++) {
            const SDL_Color &a = g->palette->colors[i], &b = o->palette->colors[i];
            if (std::tuple(a.r, a.g, a.b) != std::tuple(b.r, b.g, b.b))
                return ::testing::AssertionFailure() << "colour " << i << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

class RenderQualityTable : public ::testing::TestWithParam<std::tuple<RenderCase, Quality>> {};

TEST_P(RenderQualityTable, MatchesThePiecesDrawnAlone)
{
    const auto &[c, q] = GetParam();
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine e(c.use_minibuffer);
    ASSERT_NE(e.context, nullptr);
    e.type(c.keys);
    SurfacePtr got(render(e.context, font.get(), c.surface, q));
    ASSERT_NE(got, nullptr);
    Image want = expected_line(font.get(), c.before, c.cursor, c.after, q);
    EXPECT_EQ(got->w, want.w);
    EXPECT_EQ(got->h, want.h);
    EXPECT_TRUE(image_of(got.get()) == want) << "pixels differ from the pieces drawn alone";
    EXPECT_TRUE(same_format(got.get(), font.get(), q));
}

std::string quality_case_name(const ::testing::TestParamInfo<RenderQualityTable::ParamType> &info)
{
    return std::string(std::get<0>(info.param).name) + "_" + quality_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Qualities, RenderQualityTable,
                         ::testing::Combine(::testing::ValuesIn(render_cases),
                                            ::testing::Values(Quality::solid, Quality::shaded, Quality::blended)),
                         quality_case_name);

// The underline is drawn at full strength in the text colour: colour 255
// of a shaded palette (which is fg), and fg fully opaque on an alpha
// surface, whatever the anti-aliasing does to the glyphs.
TEST(Render, UnderlineIsTheTextColourAtFullStrength)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine e(1);
    e.type("a i u C-b C-b");
    int before = draw(font.get(), "\xE3\x81\x82", 0).w, cursor = draw(font.get(), "\xE3\x81\x84", 0).w;
    for (Quality q : {Quality::shaded, Quality::blended}) {
        SCOPED_TRACE(quality_name(q));
        SurfacePtr got(render(e.context, font.get(), Surface::line, q));
        ASSERT_NE(got, nullptr);
        Uint32 ink = 255;
        if (q == Quality::shaded) {
            const SDL_Color &c = got->format->palette->colors[255];
            EXPECT_EQ(std::tuple(c.r, c.g, c.b), std::tuple(fg.r, fg.g, fg.b));
            const SDL_Color &b = got->format->palette->colors[0];
            EXPECT_EQ(std::tuple(b.r, b.g, b.b), std::tuple(bg.r, bg.g, bg.b));
            EXPECT_FALSE(has_colour_key(got.get())) << "the shaded backdrop is opaque";
        } else {
            ASSERT_EQ(got->format->BitsPerPixel, 32);
            EXPECT_TRUE(blends_alpha(got.get()));
            ink = SDL_MapRGBA(got->format, fg.r, fg.g, fg.b, SDL_ALPHA_OPAQUE);
        }
        Image img = image_of(got.get());
        EXPECT_FALSE(full_rows(img, before, before + cursor, ink).empty()) << "no underline under the cursor";
        EXPECT_TRUE(full_rows(img, 0, before, ink).empty());
        EXPECT_TRUE(full_rows(img, before + cursor, img.w, ink).empty());
        // Anti-aliased: some pixels lie between the backdrop and the ink.
        Uint32 back = backdrop(font.get(), q);
        EXPECT_TRUE(std::any_of(img.px.begin(), img.px.end(), [&](Uint32 p) { return p != ink && p != back; }));
    }
}

// The candidate page, through the minibuffer and through the wordselect
// call, is the page drawn alone in each rendering.
TEST(Render, CandidatePageInEveryRendering)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine e(1);
    std::string extra = page_dictionary();
    ASSERT_EQ(ZAMOKU_Dict_load(e.dict, extra.c_str(), 0), 1);
    std::filesystem::remove(extra);
    e.type("N u h e SPC SPC SPC SPC SPC SPC");
    const std::string page = "A:\xE7\xB0\xA1 S:\xE7\x92\xB0 ";  // the short last page
    for (Quality q : {Quality::solid, Quality::shaded, Quality::blended}) {
        SCOPED_TRACE(quality_name(q));
        SurfacePtr got(render(e.context, font.get(), Surface::minibuffer, q));
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(image_of(got.get()) == draw(font.get(), page, 0, q));
        EXPECT_TRUE(same_format(got.get(), font.get(), q));
        SurfacePtr direct(render_wordselect(e.context, font.get(), q));
        ASSERT_NE(direct, nullptr);
        EXPECT_TRUE(image_of(direct.get()) == image_of(got.get()));
    }
}

// With nothing to show, or no font, every rendering gives NULL.
TEST(Render, NothingToDrawGivesNullInEveryRendering)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine e(1);
    for (Quality q : {Quality::shaded, Quality::blended}) {
        SCOPED_TRACE(quality_name(q));
        EXPECT_EQ(SurfacePtr(render(e.context, nullptr, Surface::line, q)), nullptr);
        EXPECT_EQ(SurfacePtr(render(e.context, nullptr, Surface::minibuffer, q)), nullptr);
        EXPECT_EQ(SurfacePtr(render_wordselect(e.context, nullptr, q)), nullptr);
        EXPECT_EQ(SurfacePtr(render(e.context, font.get(), Surface::minibuffer, q)), nullptr);
        EXPECT_EQ(SurfacePtr(render_wordselect(e.context, font.get(), q)), nullptr);
    }
}

TEST(Render, UnderlineOnlyUnderTheCursor)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine e(1);
    e.type("a i u C-b C-b");
    SurfacePtr got(ZAMOKU_Context_render_display_str(e.context, font.get(), fg));
    ASSERT_NE(got, nullptr);
    Image img = image_of(got.get());
    int before = draw(font.get(), "\xE3\x81\x82", 0).w, cursor = draw(font.get(), "\xE3\x81\x84", 0).w;
    EXPECT_FALSE(full_rows(img, before, before + cursor).empty()) << "no underline under the cursor";
    EXPECT_TRUE(full_rows(img, 0, before).empty());
    EXPECT_TRUE(full_rows(img, before + cursor, img.w).empty());
}

TEST(Render, BoldFontStaysBoldAndDrawsBold)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
    Engine e(1);
    e.type("k a n a C-b");
    SurfacePtr got(ZAMOKU_Context_render_display_str(e.context, font.get(), fg));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(TTF_GetFontStyle(font.get()), TTF_STYLE_BOLD);
    EXPECT_TRUE(image_of(got.get()) == expected_line(font.get(), "\xE3\x81\x8B", "\xE3\x81\xAA", ""));
    TTF_SetFontStyle(font.get(), TTF_STYLE_NORMAL);
    EXPECT_FALSE(image_of(got.get()) == expected_line(font.get(), "\xE3\x81\x8B", "\xE3\x81\xAA", ""));
}

// Changing the encoding after a first rendering reaches the next one.
TEST(Render, FollowsTheEncodingInForce)
{
    FontPtr font = open_font(font_path, 16);
    Image want = expected_line(font.get(), "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B", " ", "");
    for (ZAMOKU_Encoding enc : {ZAMOKU_EUCJP, ZAMOKU_SJIS, ZAMOKU_UTF8, ZAMOKU_EUCJP}) {
        EncodingScope scope(enc);
        Engine e(1);
        e.type("K a n j i SPC RET k a");
        SurfacePtr got(ZAMOKU_Context_render_display_str(e.context, font.get(), fg));
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(image_of(got.get()) == want) << "encoding " << enc;
    }
}

TEST(Render, CandidatePageHasNoUnderline)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine e(1);
    std::string extra = page_dictionary();
    ASSERT_EQ(ZAMOKU_Dict_load(e.dict, extra.c_str(), 0), 1);
    std::filesystem::remove(extra);
    e.type("N u h e SPC SPC SPC SPC SPC");
    ASSERT_EQ(ZAMOKU_Context_is_in_minibuffer_wordselect_mode(e.context), 1);
    const std::string page = "A:\xE5\xAE\x8C S:\xE7\x9B\xA3 D:\xE7\x94\x98 F:\xE5\xB9\xB2 J:\xE5\xAF\x92 "
                             "K:\xE9\xA4\xA8 L:\xE5\x86\xA0 ";
    SurfacePtr got(ZAMOKU_Context_render_minibuffer_str(e.context, font.get(), fg));
    ASSERT_NE(got, nullptr);
    Image img = image_of(got.get());
    EXPECT_TRUE(img == draw(font.get(), page, 0));
    EXPECT_TRUE(full_rows(img, 0, img.w).empty());
    SurfacePtr direct(ZAMOKU_Context_render_minibuffer_wordselect_str(e.context, font.get(), fg));
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(image_of(direct.get()) == img);
    SurfacePtr old_name(Context_render_minibuffer_wordselect_str(e.context, font.get(), fg));
    ASSERT_NE(old_name, nullptr);
    EXPECT_TRUE(image_of(old_name.get()) == img);
    // The line shows the marker alone.
    SurfacePtr line(ZAMOKU_Context_render_display_str(e.context, font.get(), fg));
    EXPECT_TRUE(image_of(line.get()) == expected_line(font.get(), "\xE2\x96\xBC", " ", ""));
}

// Every two-byte code of EUC-JP and Shift_JIS is drawn as the encoding's
// converter reads it, and ASCII as itself.
TEST(Render, CharactersAreDrawnAsTheirEncodingReadsThem)
{
    for (auto [enc, charset] : {std::pair{ZAMOKU_EUCJP, "EUC-JP"}, std::pair{ZAMOKU_SJIS, "SJIS"}}) {
        EncodingScope scope(enc);
        iconv_t cd = iconv_open("UTF-8", charset);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        int checked = 0;
        for (ZAMOKU_Char code = 0x8000; code <= 0xFFFF; code++) {
            if ((code & 0xFF) < 0x40) continue;
            char in_bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            char want[8] = {}, *in = in_bytes, *out = want;
            size_t in_left = 2, out_left = sizeof want - 1;
            bool ok = iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) && in_left == 0;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            int chars = 0;
            for (const char *p = want; *p; p++) chars += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
            if (!ok || chars != 1) continue;  // not one character of the encoding
            char got[8] = {};
            zamoku_utf8_for_drawing(&code, 1, got);
            ASSERT_STREQ(got, want) << charset << " " << std::hex << code;
            checked++;
        }
        EXPECT_GT(checked, 6800) << charset;
        iconv_close(cd);
        const ZAMOKU_Char ascii_text[] = {'\\', '~', 'a', 0};
        char got[16] = {};
        zamoku_utf8_for_drawing(ascii_text, 3, got);
        EXPECT_STREQ(got, "\\~a") << charset;
    }
}

// --- limits and bad input --------------------------------------------------------

std::vector<ZAMOKU_Char> repeated_kana(int n)
{
    std::vector<ZAMOKU_Char> s;
    for (int i = 0; i < n; i++) s.push_back(0x3042 + 2 * (i % 20));  // あ い う ...
    s.push_back(0);
    return s;
}

std::string utf8_of(const std::vector<ZAMOKU_Char> &s, size_t from, size_t to)
{
    std::vector<ZAMOKU_Char> part(s.begin() + from, s.begin() + to);
    part.push_back(0);
    std::string out(part.size() * 4 + 1, '\0');
    ZAMOKU_Str_to_cstr_utf8(part.data(), reinterpret_cast<unsigned char *>(out.data()), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Far past any fixed buffer, yet narrow enough for one surface: drawn whole.
TEST(Render, LongLineRendersWhole)
{
    EncodingScope scope(ZAMOKU_EUCJP);
    FontPtr font = open_font(font_path, 12);
    Engine e(1);
    auto line = repeated_kana(1200);
    std::vector<ZAMOKU_Char> euc;
    for (size_t i = 0; i + 1 < line.size(); i++) euc.push_back(0xA4A2 + 2 * (i % 20));  // the same kana in EUC-JP
    euc.push_back(0);
    ZAMOKU_Context_insert_Str(e.context, euc.data());
    SurfacePtr got(ZAMOKU_Context_render_display_str(e.context, font.get(), fg));
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(image_of(got.get()) == expected_line(font.get(), utf8_of(line, 0, 1200), " ", ""));
}

// A line wider than a surface may be shows the part around the cursor, and
// the cursor in it.
TEST(Render, OverwideLineShowsTheCursorsSurroundings)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    int glyph = draw(font.get(), "\xE3\x81\x82", 0).w;
    for (int cursor : {100000, 50000, 10}) {
        Engine e(1);
        auto line = repeated_kana(100000);
        ZAMOKU_Context_insert_Str(e.context, line.data());
        e.context->cursor_pos = cursor;
        SurfacePtr got(ZAMOKU_Context_render_display_str(e.context, font.get(), fg));
        ASSERT_NE(got, nullptr) << cursor;
        EXPECT_LE(got->w, 16383);
        EXPECT_GT(got->w, 16383 - 3 * glyph);
        // VL Gothic's kana are all one width: as many whole ones on each
        // side of the cursor as fit, while both sides have them.
        bool at_end = cursor == 100000;
        std::string at = at_end ? " " : utf8_of(line, cursor, cursor + 1);
        int shown = (got->w - draw(font.get(), at, 0).w) / glyph;
        int before = at_end ? shown : std::min(cursor, shown / 2);
        std::string after = at_end ? "" : utf8_of(line, cursor + 1, cursor + 1 + shown - before);
        EXPECT_TRUE(image_of(got.get()) == expected_line(font.get(), utf8_of(line, cursor - before, cursor), at, after))
            << cursor;
    }
}

// --- long lines against the slow cut ------------------------------------------------

// Mixed prose, each character of its own width: kana, kanji, latin letters,
// digits, punctuation and spaces.
constexpr char prose_utf8[] = "\xE7\xA7\x81\xE3\x81\xAF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE"
                              "\xE6\x96\x87\xE3\x82\x92 AVATAR, Wolf 1942. \xE4\xBB\x8A\xE6\x97\xA5\xE3\x81"
                              "\xAF\xE3\x80\x82(fijl) \xE3\x82\xAB\xE3\x83\x8A";

// n characters of the prose in the encoding in force: EUC-JP's two-byte
// codes packed first byte high, Unicode code points otherwise.
std::vector<ZAMOKU_Char> prose_line(int n)
{
    std::vector<ZAMOKU_Char> one;
    if (ZAMOKU_get_encoding() == ZAMOKU_EUCJP) {
        iconv_t cd = iconv_open("EUC-JP", "UTF-8");
        char out[256], *in = const_cast<char *>(prose_utf8), *at = out;
        size_t in_left = sizeof prose_utf8 - 1, out_left = sizeof out;
        iconv(cd, &in, &in_left, &at, &out_left);
        iconv_close(cd);
        for (char *p = out; p < at; p++) {
            auto b = static_cast<unsigned char>(*p);
            one.push_back(b < 0x80 ? b : static_cast<ZAMOKU_Char>(b << 8 | static_cast<unsigned char>(*++p)));
        }
    } else {
        for (const char *p = prose_utf8; *p;) {
            int pos = 0;
            one.push_back(ZAMOKU_get_sc_utf8(reinterpret_cast<const unsigned char *>(p), &pos));
            p += pos;
        }
    }
    std::vector<ZAMOKU_Char> line;
    for (int i = 0; i < n; i++) line.push_back(one[i % one.size()]);
    line.push_back(0);
    return line;
}

// UTF-8 of a run of a Str, as the library draws it.
std::string drawn_utf8(const ZAMOKU_Char *s, int n)
{
    std::string out(static_cast<size_t>(n) * 4 + 1, '\0');
    out.resize(zamoku_utf8_for_drawing(s, n, out.data()));
    return out;
}

using slow_cut::char_count;
using slow_cut::first_chars;

int measured(TTF_Font *font, const std::string &s)
{
    int w = 0, h = 0;
    return s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0 ? 0 : w;
}

// The picture of a long line the slow way: every cut measured whole by
// SDL_ttf, the most characters on each side of the cursor that fit; *cut
// says whether any were left out.
Image slow_line(TTF_Font *font, const std::string &before, const std::string &cursor, const std::string &after,
                Quality q, bool *cut)
{
    int saved = TTF_GetFontStyle(font);
    TTF_SetFontStyle(font, saved | TTF_STYLE_UNDERLINE);
    int cw = measured(font, cursor);
    TTF_SetFontStyle(font, saved);
    int lo = slow_cut::sides(before, cw, after, 16383, [&](const std::string &t) { return measured(font, t); });
    *cut = lo < slow_cut::char_count(before) || lo < slow_cut::char_count(after);
    return expected_line(font, slow_cut::last_chars(before, lo), cursor, slow_cut::first_chars(after, lo), q);
}

struct LongLineCase {
    const char *name;
    ZAMOKU_Encoding encoding;
    const char *font;
    int style;      // the font's own
    int length;     // of the committed line
    int cursor;     // where the keys are typed; -1 for the end
    const char *keys;
    int use_minibuffer;  // 0 with "N u h u SPC" first: the line is a registration's
    Quality quality;
};

const LongLineCase long_line_cases[] = {
    {"end_with_candidate", ZAMOKU_UTF8, font_path, 0, 20000, -1, "K a n j i SPC", 1, Quality::solid},
    {"middle_with_candidate", ZAMOKU_UTF8, font_path, 0, 20000, 10000, "K a n j i SPC", 1, Quality::solid},
    {"near_start_with_reading", ZAMOKU_UTF8, font_path, 0, 20000, 7, "K a n", 1, Quality::solid},
    {"start", ZAMOKU_UTF8, font_path, 0, 20000, 0, "", 1, Quality::solid},
    {"near_end", ZAMOKU_UTF8, font_path, 0, 20000, 19990, "a", 1, Quality::shaded},
    {"just_too_wide", ZAMOKU_UTF8, font_path, 0, 1600, 800, "", 1, Quality::solid},
    {"eucjp_middle_with_candidate", ZAMOKU_EUCJP, font_path, 0, 20000, 9000, "K a n j i SPC", 1, Quality::blended},
    // Kerned latin, and synthetic bold and italic: the styles the
    // metrics alone do not tell.
    {"kerned_latin_font", ZAMOKU_UTF8, latin_font_path, 0, 20000, 10000, "K a n j i SPC", 1, Quality::solid},
    {"bold_font", ZAMOKU_UTF8, font_path, TTF_STYLE_BOLD, 20000, 10000, "K a n", 1, Quality::solid},
    {"italic_font", ZAMOKU_UTF8, font_path, TTF_STYLE_ITALIC, 20000, -1, "", 1, Quality::solid},
    {"registration_prompt", ZAMOKU_UTF8, font_path, 0, 20000, 5, "", 0, Quality::solid},
};

void PrintTo(const LongLineCase &c, std::ostream *os) { *os << c.name; }

class LongLineTable : public ::testing::TestWithParam<LongLineCase> {};

// However the library finds the part of a long line it shows, the picture
// is the slow cut's, pixel for pixel.
TEST_P(LongLineTable, MatchesTheSlowCut)
{
    const LongLineCase &c = GetParam();
    EncodingScope scope(c.encoding);
    FontPtr font = open_font(c.font, 16);
    TTF_SetFontStyle(font.get(), c.style);
    Engine e(c.use_minibuffer);
    if (c.use_minibuffer == 0) e.type("N u h u SPC");
    ZAMOKU_Context *shown = c.use_minibuffer == 0 ? ZAMOKU_Context_get_registration_context(e.context) : e.context;
    ASSERT_NE(shown, nullptr);
    auto line = prose_line(c.length);
    ZAMOKU_Context_insert_Str(shown, line.data());
    if (c.cursor >= 0) shown->cursor_pos = c.cursor;
    e.type(c.keys);

    const ZAMOKU_Char *display = ZAMOKU_Context_get_display_Str(e.context);
    int at = ZAMOKU_Context_get_display_cursor(e.context), len = ZAMOKU_Str_len(display);
    std::string before = drawn_utf8(display, at), cursor = at < len ? drawn_utf8(display + at, 1) : " ";
    std::string after = at < len ? drawn_utf8(display + at + 1, len - at - 1) : "";
    if (c.use_minibuffer == 0) before = "\xE3\x81\xAC\xE3\x81\xB5:" + before;  // the prompt: ぬふ and a colon
    SurfacePtr got(render(e.context, font.get(), Surface::line, c.quality));
    ASSERT_NE(got, nullptr);
    bool cut = false;
    Image want = slow_line(font.get(), before, cursor, after, c.quality, &cut);
    EXPECT_TRUE(cut) << "the line must be too wide to show whole";
    EXPECT_EQ(got->w, want.w);
    EXPECT_TRUE(image_of(got.get()) == want) << "pixels differ from the slow cut";
    EXPECT_EQ(TTF_GetFontStyle(font.get()), c.style);
}

std::string long_line_name(const ::testing::TestParamInfo<LongLineCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, LongLineTable, ::testing::ValuesIn(long_line_cases), long_line_name);

// A candidate list wider than a surface is cut to the most leading
// characters that fit, as the slow cut finds them.
TEST(Render, OverwideCandidateListMatchesTheSlowCut)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine page(1);
    auto path = std::filesystem::temp_directory_path() / ("zamoku-render-wide-" + std::to_string(getpid()));
    {
        std::ofstream out(path);
        out << "\xE3\x81\xAC\xE3\x81\xB8 /";
        for (int i = 0; i < 12; i++) {
            out << "\xE5\xAE\x8C" << i;
            for (int j = 0; j < 8; j++) out << prose_utf8;
            out << "/";
        }
        out << "\n";
    }
    ASSERT_EQ(ZAMOKU_Dict_load(page.dict, path.c_str(), 0), 1);
    std::filesystem::remove(path);
    page.type("N u h e SPC SPC SPC SPC SPC");
    const ZAMOKU_Char *list = ZAMOKU_Context_get_minibuffer_Str(page.context);
    ASSERT_NE(list, nullptr);
    std::string text = drawn_utf8(list, ZAMOKU_Str_len(list));
    int lo = 0, hi = char_count(text);
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (measured(font.get(), first_chars(text, mid)) <= 16383) lo = mid;
        else hi = mid - 1;
    }
    ASSERT_LT(lo, char_count(text)) << "the list must be too wide to show whole";
    SurfacePtr got(ZAMOKU_Context_render_minibuffer_str(page.context, font.get(), fg));
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(image_of(got.get()) == draw(font.get(), first_chars(text, lo), 0));
}

TEST(Render, NothingToDrawGivesNull)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr font = open_font(font_path, 16);
    Engine e(1);
    EXPECT_EQ(ZAMOKU_Context_render_display_str(e.context, nullptr, fg), nullptr);
    EXPECT_EQ(ZAMOKU_Context_render_minibuffer_str(e.context, nullptr, fg), nullptr);
    EXPECT_EQ(ZAMOKU_Context_render_minibuffer_wordselect_str(e.context, nullptr, fg), nullptr);
    EXPECT_EQ(Context_render_minibuffer_wordselect_str(e.context, nullptr, fg), nullptr);
    EXPECT_EQ(ZAMOKU_Context_render_minibuffer_str(e.context, font.get(), fg), nullptr);  // nothing to show
    EXPECT_EQ(ZAMOKU_Context_render_minibuffer_wordselect_str(e.context, font.get(), fg), nullptr);
    EXPECT_EQ(Context_render_minibuffer_wordselect_str(e.context, font.get(), fg), nullptr);
    Engine no_minibuffer(0);
    no_minibuffer.type("N u h u SPC");
    EXPECT_EQ(ZAMOKU_Context_render_minibuffer_str(no_minibuffer.context, font.get(), fg), nullptr);
}

// A font without Japanese glyphs draws its missing-glyph boxes; a
// registration nested as deep as it goes still draws its innermost line; a
// page of long candidates is cut to one surface.
TEST(Render, HostileInputGivesDefinedSurfaces)
{
    EncodingScope scope(ZAMOKU_UTF8);
    FontPtr latin = open_font(latin_font_path, 16);
    FontPtr font = open_font(font_path, 16);
    Engine e(0);
    e.type("k a n j i");
    SurfacePtr boxes(ZAMOKU_Context_render_display_str(e.context, latin.get(), fg));
    EXPECT_NE(boxes, nullptr);
    EXPECT_EQ(TTF_GetFontStyle(latin.get()), TTF_STYLE_NORMAL);

    Engine deep(0);
    for (int i = 0; i <= ZAMOKU_MAX_REGISTRATION_DEPTH; i++) deep.type("N u h u SPC");
    ASSERT_EQ(ZAMOKU_Context_get_registration_depth(deep.context), ZAMOKU_MAX_REGISTRATION_DEPTH);
    SurfacePtr innermost(ZAMOKU_Context_render_display_str(deep.context, font.get(), fg));
    ASSERT_NE(innermost, nullptr);
    EXPECT_TRUE(image_of(innermost.get()) ==
                expected_line(font.get(), "\xE3\x81\xAC\xE3\x81\xB5:\xE2\x96\xBD\xE3\x81\xAC\xE3\x81\xB5", " ", ""));

    Engine page(1);
    auto path = std::filesystem::temp_directory_path() / ("zamoku-render-long-" + std::to_string(getpid()));
    {
        std::ofstream out(path);
        out << "\xE3\x81\xAC\xE3\x81\xB8 /";
        for (int i = 0; i < 12; i++) out << "\xE5\xAE\x8C" << i << std::string(900, 'x') << "/";
        out << "\n";
    }
    ASSERT_EQ(ZAMOKU_Dict_load(page.dict, path.c_str(), 0), 1);
    std::filesystem::remove(path);
    page.type("N u h e SPC SPC SPC SPC SPC");
    SurfacePtr list(ZAMOKU_Context_render_minibuffer_str(page.context, font.get(), fg));
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->w, 16383);
    EXPECT_GT(list->w, 16000);
}

// Which SDL the suite runs on, so that the run against sdl12-compat can
// show that it really used it.
TEST(Render, LinkedSdlIsTheOneAskedFor)
{
#if SDL_MAJOR_VERSION < 2
    const SDL_version *v = SDL_Linked_Version();
#else
    SDL_version linked;
    SDL_GetVersion(&linked);
    const SDL_version *v = &linked;
#endif
    std::printf("SDL %d.%d.%d\n", v->major, v->minor, v->patch);
    if (const char *want = std::getenv("ZAMOKU_EXPECT_SDL_PATCH")) {
        EXPECT_EQ(v->patch, std::atoi(want));
    }
}

} // namespace
