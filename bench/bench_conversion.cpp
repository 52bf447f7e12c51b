// SPDX-License-Identifier: Zlib
// Conversion on the large dictionary built from IPADIC: the time from the
// space key to the first candidate (lookup and display string), and a commit
// that moves a candidate to the front.  Each is measured with the setup that
// puts the context back in place, and that setup alone is the baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "conversion_steps.h"

namespace {

ZAMOKU_RomKanaRuleTable *rules;
ZAMOKU_Keybind *keybind;
ZAMOKU_Dictionary *dict;
std::vector<ZAMOKU_Char *> readings;  // readings with two or more candidates, as copies

bool is_hiragana(const ZAMOKU_Char *s)
{
    for (; *s; s++)
        if (*s < 0x3041 || *s > 0x3093) return false;
    return true;
}

void load()
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    rules = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
    keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keybind);
    dict = ZAMOKU_Dict_new();
    ZAMOKU_Dict_load(dict, ZAMOKU_DATA_DIR "/ipadic.utf8.dict", 0);
    zamoku_dict_bring_in_all(dict);  // to find readings worth converting
    for (int b = 0; b < dict->map->table_size; b += 3)
        for (ZAMOKU_HashElement *e = dict->map->table[b]; e; e = e->next)
            if (is_hiragana(e->key) && e->vals->begin->next->next != e->vals->end)
                readings.push_back(ZAMOKU_Str_new(e->key));
}

void BM_setup_only(benchmark::State &state)
{
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, rules, keybind, 1);
    size_t i = 0;
    for (auto _ : state) {
        put_reading(ctx, readings[i++ % readings.size()]);
        drop_conversion(ctx);
    }
    ZAMOKU_Context_delete(ctx);
}

// Over all the readings, each lookup meets a cold cache; over a working
// vocabulary of a thousand (state.range(0)), as a user converts, a warm one.
void BM_space_to_first_candidate(benchmark::State &state)
{
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, rules, keybind, 1);
    const size_t n = state.range(0) != 0 ? static_cast<size_t>(state.range(0)) : readings.size();
    size_t i = 0;
    for (auto _ : state) {
        put_reading(ctx, readings[(i++ % n) * (readings.size() / n)]);
        ZAMOKU_Context_input_key(ctx, ' ');
        benchmark::DoNotOptimize(ZAMOKU_Context_get_display_Str(ctx));
        drop_conversion(ctx);
    }
    ZAMOKU_Context_delete(ctx);
}

// A commit: the reading looked up with its second candidate on show, then
// RET, which inserts it, moves it to the front and frees the lookup.  With
// state.range(0) 0 the lookup is dropped instead: the setup alone.
void BM_commit_to_front(benchmark::State &state)
{
    const bool commit = state.range(0) != 0;
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, rules, keybind, 1);
    size_t i = 0;
    for (auto _ : state) {
        put_reading(ctx, readings[i++ % readings.size()]);
        ZAMOKU_Context_input_key(ctx, ' ');
        ZAMOKU_Context_input_key(ctx, ' ');
        if (!commit) {
            drop_conversion(ctx);
            continue;
        }
        ZAMOKU_Context_input_key(ctx, '\r');
        if (ctx->str->len > 1000) ZAMOKU_XStr_clear(ctx->str), ctx->cursor_pos = 0;
    }
    ZAMOKU_Context_delete(ctx);
}

BENCHMARK(BM_setup_only)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_space_to_first_candidate)->Arg(0)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_commit_to_front)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    load();
    if (readings.empty()) {
        std::fprintf(stderr, "bench_conversion: the IPADIC dictionary is missing or empty\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double space = reporter.time("BM_space_to_first_candidate/0") - reporter.time("BM_setup_only");
    double warm = reporter.time("BM_space_to_first_candidate/1000") - reporter.time("BM_setup_only");
    double commit = reporter.time("BM_commit_to_front/1") - reporter.time("BM_commit_to_front/0");
    std::printf("ratio %-40s : %7.0f ns   goal <= 2000 ns (medians, setup subtracted)\n",
                "space to first candidate, any reading", space);
    std::printf("ratio %-40s : %7.0f ns   goal <= 2000 ns (medians, setup subtracted)\n",
                "space to first candidate, 1000 readings", warm);
    std::printf("ratio %-40s : %7.0f ns   goal <= 2000 ns (medians, setup subtracted)\n", "commit to the front", commit);
    benchmark::Shutdown();
    return 0;
}
