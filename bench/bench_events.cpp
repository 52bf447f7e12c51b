// SPDX-License-Identifier: Zlib
// Keys as the SDL the library is built for delivers them: a key press with
// its character in SDL 1.2, a key press and its text input in SDL2.  The
// cost of a typed key, and of a reading typed and converted to its first
// candidate, each against the same keys given as ASCII characters, whose
// path is the same code in both builds: the two builds' ratios set side by
// side compare their event handling (scripts/test prints the quotient).
// UTF-8 rules, the starter dictionary, default bindings.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "zamoku.h"

namespace {

ZAMOKU_RomKanaRuleTable *table;
ZAMOKU_Dictionary *dict;
ZAMOKU_Keybind *keybind;

// Everyday romaji, lower case: kana straight into the line.
const std::string text = "watashihanihongowobenkyoushiteimasu kyouhaiitenkidesune chottomattekudasai "
                         "shinkansendeoosakamadeikimasu densyanonakadehonwoyomimasu ";
// A reading typed and converted, then the line emptied with C-g and a clear.
const std::string conversion = "Kanji ";

SDL_Event key_down()
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
#if SDL_MAJOR_VERSION < 2
    e.key.state = SDL_PRESSED;
#endif
    return e;
}

// The events one ASCII key makes, as the keyboard sends them.
void add_events(std::vector<SDL_Event> &out, char ch)
{
    SDL_Event e = key_down();
    bool upper = std::isupper(static_cast<unsigned char>(ch)) != 0;
    e.key.keysym.sym = static_cast<decltype(e.key.keysym.sym)>(std::tolower(static_cast<unsigned char>(ch)));
    e.key.keysym.mod = static_cast<decltype(e.key.keysym.mod)>(upper ? KMOD_LSHIFT : KMOD_NONE);
#if SDL_MAJOR_VERSION < 2
    e.key.keysym.unicode = static_cast<Uint16>(ch);
    out.push_back(e);
#else
    out.push_back(e);
    SDL_Event t;
    std::memset(&t, 0, sizeof t);
    t.type = SDL_TEXTINPUT;
    t.text.text[0] = ch;
    out.push_back(t);
#endif
}

// The events of each key of keys, one group a key.
std::vector<std::vector<SDL_Event>> events_of(const std::string &keys)
{
    std::vector<std::vector<SDL_Event>> out(keys.size());
    for (size_t i = 0; i < keys.size(); i++) add_events(out[i], keys[i]);
    return out;
}

void BM_key_as_character(benchmark::State &state)
{
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, table, keybind, 0);
    size_t i = 0;
    for (auto _ : state) {
        ZAMOKU_Context_input_key(ctx, text[i]);
        if (++i == text.size()) i = 0, ZAMOKU_Context_clear(ctx);
    }
    ZAMOKU_Context_delete(ctx);
}

void BM_key_as_events(benchmark::State &state)
{
    const auto events = events_of(text);
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, table, keybind, 0);
    size_t i = 0, typed = 0;
    for (auto _ : state) {
        for (const SDL_Event &e : events[i]) ZAMOKU_Context_input_event(ctx, &e);
        if (++i == text.size()) {
            typed = ZAMOKU_Context_get_str_size(ctx);
            i = 0;
            ZAMOKU_Context_clear(ctx);
        }
    }
    if (static_cast<size_t>(state.iterations()) >= text.size() && typed < text.size() / 2) state.SkipWithError("the events typed nothing");
    ZAMOKU_Context_delete(ctx);
}

// A conversion from its first key to its first candidate.
void BM_conversion_as_characters(benchmark::State &state)
{
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, table, keybind, 0);
    for (auto _ : state) {
        for (char k : conversion) ZAMOKU_Context_input_key(ctx, k);
        ZAMOKU_Context_clear(ctx);
    }
    ZAMOKU_Context_delete(ctx);
}

void BM_conversion_as_events(benchmark::State &state)
{
    const auto events = events_of(conversion);
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, table, keybind, 0);
    int candidates = 0;
    for (auto _ : state) {
        for (const auto &key : events)
            for (const SDL_Event &e : key) ZAMOKU_Context_input_event(ctx, &e);
        candidates = ZAMOKU_Context_get_candidate_count(ctx);
        ZAMOKU_Context_clear(ctx);
    }
    if (candidates == 0) state.SkipWithError("the conversion found no candidate");
    ZAMOKU_Context_delete(ctx);
}

// Medians of several runs: the machine is shared.
BENCHMARK(BM_key_as_character)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_key_as_events)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_conversion_as_characters)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_conversion_as_events)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    std::string rules = std::string(ZAMOKU_DATA_DIR) + "/romkana.utf8";
    std::string starter = std::string(ZAMOKU_DATA_DIR) + "/starter.dict.utf8";
    table = ZAMOKU_RomKanaRuleTable_new(rules.c_str());
    dict = ZAMOKU_Dict_new();
    if (table == nullptr || dict == nullptr || !ZAMOKU_Dict_load(dict, starter.c_str(), 0)) {
        std::fprintf(stderr, "bench_events: %s\n", ZAMOKU_GetError());
        return 1;
    }
    keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keybind);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("SDL %d events\n", SDL_MAJOR_VERSION);
    reporter.ratio("BM_key_as_events", "BM_key_as_character");
    reporter.ratio("BM_conversion_as_events", "BM_conversion_as_characters");
    benchmark::Shutdown();

    ZAMOKU_Keybind_delete(keybind);
    ZAMOKU_Dict_delete(dict);
    ZAMOKU_RomKanaRuleTable_delete(table);
    return 0;
}
