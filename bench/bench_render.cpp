// SPDX-License-Identifier: Zlib
// Rendering: a 40-character input line with a conversion in it, and a full
// candidate page, each against SDL_ttf drawing the same UTF-8 text alone,
// timed in alternation.  EUC-JP, the encoding that needs converting, and UTF-8.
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

#define ZAMOKU_RENDER_BENCH(fn, enc) \
    BENCHMARK_CAPTURE(fn, enc, ZAMOKU_##enc)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
ZAMOKU_RENDER_BENCH(BM_line, EUCJP);
ZAMOKU_RENDER_BENCH(BM_page, EUCJP);
ZAMOKU_RENDER_BENCH(BM_line, UTF8);
ZAMOKU_RENDER_BENCH(BM_page, UTF8);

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
        std::printf("ratio %-40s / %-32s = %7.3f   goal <= 1.3\n", ("render_" + name).c_str(),
                    ("TTF_RenderUTF8_Solid_" + name).c_str(), runs[runs.size() / 2]);
    }
    benchmark::Shutdown();
    TTF_CloseFont(font);
    TTF_Quit();
    return 0;
}
