// SPDX-License-Identifier: Zlib
// Rendering: a 40-character input line with a conversion in it, and a full
// candidate page, each against SDL_ttf drawing the same UTF-8 text alone,
// timed in alternation.  EUC-JP, the encoding that needs converting, and UTF-8.
// Lines of 1,000 to 100,000 characters, wider than a surface, against
// SDL_ttf drawing only the part of them that ends up in the picture.
#include <benchmark/benchmark.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "render.h"
#include "slow_cut.h"

namespace {

constexpr const char *font_path = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
constexpr SDL_Color fg{255, 255, 255, 0};

TTF_Font *font;

// ぬへ with thirteen candidates.
const std::string page_line = "\u306C\u3078 /\u7BA1/\u611F/\u9593/\u5DFB/\u5B8C/\u76E3/\u7518/\u5E72/\u5BD2/"
                              "\u9928/\u51A0/\u7C21/\u74B0/";

std::string to_eucjp(const std::string &utf8)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char *in = const_cast<char *>(utf8.data()), *at = out.data();
    size_t in_left = utf8.size(), out_left = out.size();
    iconv(cd, &in, &in_left, &at, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// The engine over the shipped rules, the starter dictionary and one reading
// with a page and more of candidates.
struct Engine {
    ZAMOKU_RomKanaRuleTable *rules;
    ZAMOKU_Dictionary *dict;
    ZAMOKU_Keybind *keys;
    ZAMOKU_Context *line;  // 36 committed characters and a conversion
    ZAMOKU_Context *page;  // on the first candidate page

    explicit Engine(ZAMOKU_Encoding enc)
    {
        ZAMOKU_set_encoding(enc);
        const char *suffix = enc == ZAMOKU_UTF8 ? "utf8" : "eucjp";
        std::string data = ZAMOKU_DATA_DIR;
        rules = ZAMOKU_RomKanaRuleTable_new((data + "/romkana." + suffix).c_str());
        dict = ZAMOKU_Dict_new();
        ZAMOKU_Dict_load(dict, (data + "/starter.dict." + suffix).c_str(), 0);
        std::string page_dict = "/tmp/zamoku-bench-render-" + std::to_string(getpid());
        std::ofstream(page_dict) << (enc == ZAMOKU_UTF8 ? page_line : to_eucjp(page_line)) << "\n";
        ZAMOKU_Dict_load(dict, page_dict.c_str(), 0);
        std::remove(page_dict.c_str());
        keys = ZAMOKU_Keybind_new();
        ZAMOKU_Keybind_set_default_key(keys);
        line = ZAMOKU_Context_new(dict, rules, keys, 1);
        type(line, "watashihanihongonobunshouwokakimasu. kyouhaiitenkidesu. ashitaha");
        type(line, "Kanji ");
        page = ZAMOKU_Context_new(dict, rules, keys, 1);
        type(page, "Nuhe     ");
    }
    ~Engine()
    {
        ZAMOKU_Context_delete(line);
        ZAMOKU_Context_delete(page);
        ZAMOKU_Keybind_delete(keys);
        ZAMOKU_Dict_delete(dict);
        ZAMOKU_RomKanaRuleTable_delete(rules);
    }
    static void type(ZAMOKU_Context *c, const char *keys)
    {
        for (; *keys; keys++) ZAMOKU_Context_input_key(c, *keys);
    }
};

// The text SDL_ttf is given on its own: the same, typed in UTF-8.
std::string utf8(const ZAMOKU_Char *s)
{
    std::string out(static_cast<size_t>(ZAMOKU_Str_len(s)) * 4 + 1, '\0');
    ZAMOKU_Str_to_cstr_utf8(s, reinterpret_cast<unsigned char *>(out.data()), out.size());
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Each iteration draws with the library and with SDL_ttf alone, one right
// after the other, and times both: the load of a shared machine falls on
// the two alike, so their ratio holds steady where separate runs drift.
std::map<std::string, std::vector<double>> ratios;

template <class Ours, class Theirs>
void paired(benchmark::State &state, const std::string &name, Ours ours, Theirs theirs)
{
    using clock = std::chrono::steady_clock;
    clock::duration ours_total{}, theirs_total{};
    for (auto _ : state) {
        auto t0 = clock::now();
        SDL_FreeSurface(ours());
        auto t1 = clock::now();
        SDL_FreeSurface(theirs());
        ours_total += t1 - t0;
        theirs_total += clock::now() - t1;
    }
    double ratio = std::chrono::duration<double>(ours_total) / std::chrono::duration<double>(theirs_total);
    state.counters["ratio"] = ratio;
    ratios[name].push_back(ratio);
}

void BM_line(benchmark::State &state, ZAMOKU_Encoding enc)
{
    Engine e(enc), u(ZAMOKU_UTF8);
    std::string text = utf8(ZAMOKU_Context_get_display_Str(u.line)) + " ";  // the same line, and its cursor
    ZAMOKU_set_encoding(enc);
    paired(
        state, "line/" + std::string(enc == ZAMOKU_UTF8 ? "UTF8" : "EUCJP"),
        [&] { return ZAMOKU_Context_render_display_str(e.line, font, fg); },
        [&] { return TTF_RenderUTF8_Solid(font, text.c_str(), fg); });
    state.counters["chars"] = static_cast<double>(ZAMOKU_Str_len(ZAMOKU_Context_get_display_Str(e.line)) + 1);
}

void BM_page(benchmark::State &state, ZAMOKU_Encoding enc)
{
    Engine e(enc), u(ZAMOKU_UTF8);
    std::string text = utf8(ZAMOKU_Context_get_minibuffer_Str(u.page));
    ZAMOKU_set_encoding(enc);
    if (!ZAMOKU_Context_is_in_minibuffer_wordselect_mode(e.page)) state.SkipWithError("no candidate page");
    paired(
        state, "page/" + std::string(enc == ZAMOKU_UTF8 ? "UTF8" : "EUCJP"),
        [&] { return ZAMOKU_Context_render_minibuffer_str(e.page, font, fg); },
        [&] { return TTF_RenderUTF8_Solid(font, text.c_str(), fg); });
}

// Mixed Japanese prose: kana, kanji, latin letters, digits and punctuation,
// each of its own width.
constexpr char32_t prose[] = U"\u79C1\u306F\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u66F8\u304D"
                             U"\u307E\u3059\u3002Zamoku 0.1 \u3067\u4ECA\u65E5\u306F\u3044\u3044"
                             U"\u5929\u6C17\u3067\u3059\u3002(test, 42) \u30AB\u30BF\u30AB\u30CA\u3082\u3002";

// The widest surface the library draws, in pixels.
constexpr int surface_limit = 16383;

int width_of(const std::string &utf8)
{
    int w = 0, h = 0;
    if (utf8.empty() || TTF_SizeUTF8(font, utf8.c_str(), &w, &h) != 0) return 0;
    return w;
}

// What of a long line ends up in the picture, found the slow way: the most
// characters on either side of the cursor that fit, measured whole.
std::string visible_part(const std::string &before, const std::string &cursor, const std::string &after)
{
    int k = slow_cut::sides(before, width_of(cursor), after, surface_limit, width_of);
    return slow_cut::last_chars(before, k) + cursor + slow_cut::first_chars(after, k);
}

// A line of n committed characters with the cursor at its end or in its
// middle, and a candidate of a conversion shown at the cursor.
void BM_long_line(benchmark::State &state, bool middle)
{
    Engine e(ZAMOKU_UTF8);
    int n = static_cast<int>(state.range(0));
    std::vector<ZAMOKU_Char> line;
    for (int i = 0; i < n; i++) line.push_back(prose[i % (std::size(prose) - 1)]);
    line.push_back(0);
    ZAMOKU_Context_clear(e.line);
    ZAMOKU_Context_insert_Str(e.line, line.data());
    if (middle) e.line->cursor_pos = n / 2;
    Engine::type(e.line, "Kanji ");
    const ZAMOKU_Char *display = ZAMOKU_Context_get_display_Str(e.line);
    int at = ZAMOKU_Context_get_display_cursor(e.line), len = ZAMOKU_Str_len(display);
    // No more than 8,000 characters of this prose fit on either side: the
    // slow cut need not measure the rest.
    constexpr int reach = 8000;
    std::vector<ZAMOKU_Char> head(display + std::max(0, at - reach), display + at);
    std::vector<ZAMOKU_Char> tail(display + std::min(at + 1, len), display + std::min(at + 1 + reach, len));
    head.push_back(0);
    tail.push_back(0);
    std::string cursor = at < len ? utf8(std::vector<ZAMOKU_Char>{display[at], 0}.data()) : " ";
    std::string text = visible_part(utf8(head.data()), cursor, utf8(tail.data()));
    paired(
        state, "long_line/" + std::to_string(n) + (middle ? "/middle" : "/end"),
        [&] { return ZAMOKU_Context_render_display_str(e.line, font, fg); },
        [&] { return TTF_RenderUTF8_Solid(font, text.c_str(), fg); });
    state.counters["visible"] = slow_cut::char_count(text);
}

#define ZAMOKU_RENDER_BENCH(fn, enc) \
    BENCHMARK_CAPTURE(fn, enc, ZAMOKU_##enc)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
ZAMOKU_RENDER_BENCH(BM_line, EUCJP);
ZAMOKU_RENDER_BENCH(BM_page, EUCJP);
ZAMOKU_RENDER_BENCH(BM_line, UTF8);
ZAMOKU_RENDER_BENCH(BM_page, UTF8);
#define ZAMOKU_LONG_LINE_BENCH(where, middle)                                                              \
    BENCHMARK_CAPTURE(BM_long_line, where, middle)                                                        \
        ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(3)                \
        ->ReportAggregatesOnly(true)
ZAMOKU_LONG_LINE_BENCH(end, false);
ZAMOKU_LONG_LINE_BENCH(middle, true);

} // namespace

int main(int argc, char **argv)
{
    if (TTF_Init() != 0 || (font = TTF_OpenFont(font_path, 16)) == nullptr) {
        std::fprintf(stderr, "bench_render: cannot open %s\n", font_path);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto &[name, runs] : ratios) {  // the median of the repetitions
        std::sort(runs.begin(), runs.end());
        bool long_line = name.starts_with("long_line/");  // the goal for what is drawn of a long line
        std::printf("ratio %-40s / %-32s = %7.3f   goal <= %s\n", ("render_" + name).c_str(),
                    ("TTF_RenderUTF8_Solid_" + (long_line ? "visible" : name)).c_str(), runs[runs.size() / 2],
                    long_line ? "1.2" : "1.3");
    }
    benchmark::Shutdown();
    TTF_CloseFont(font);
    TTF_Quit();
    return 0;
}
