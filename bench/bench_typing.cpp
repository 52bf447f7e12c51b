// SPDX-License-Identifier: Zlib
// Typing romaji through a context: the time per key against one rule lookup,
// and the same keys typed at the end of an empty line and of a long one,
// which must cost the same.  UTF-8 rule file, default bindings, an empty
// dictionary.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "typing_parts.h"
#include "context.h"

namespace {

TypingParts parts;
std::string text;  // a few thousand keys of everyday romaji

// Sentences put together from common phrases, with the punctuation and the
// doubled consonants and lone n that the rules resolve late.
void make_text()
{
    static const char *const phrases[] = {
        "watashihanihongowobenkyoushiteimasu", "kyouhaiitenkidesune",   "ashitahaamegafurusoudesu",
        "tomodachitoissyoniekimaedeaimashita", "chottomattekudasai",    "konbanhananiwotabemasuka",
        "shinkansendeoosakamadeikimasu",       "kaishanokaigiha3jikaradesu", "kippuwonimaikattekimashita",
        "sensyuunonichiyoubinihakouenwosanposhimashita", "onegaishimasu", "sumimasen",
        "kinouhatotemosamukattadesu",          "densyanonakadehonwoyomimasu", "kanojohaongakugadaisukidesu",
        "ryokouniittaratakusanshasinwotorimasu", "gakkounoshukudaiwowasureteshimatta",
        "nyuugakushikinohinisakuragasaiteita", "kyakusamagairasshaimashita",
    };
    static const char *const marks[] = {", ", ". ", " ", "? ", "! ", "-", " "};
    size_t i = 0;
    while (text.size() < 4000) {
        text += phrases[i % (sizeof phrases / sizeof *phrases)];
        text += marks[i % (sizeof marks / sizeof *marks)];
        i += 7;  // coprime with both lengths: the sentences vary
    }
}

void type(ZAMOKU_Context *ctx, const std::string &keys)
{
    for (char k : keys) ZAMOKU_Context_input_key(ctx, k);
}

// One key a iteration, through the whole text again and again; the line is
// emptied at the end of each pass (in constant time) so that it stays short.
void BM_type_key(benchmark::State &state)
{
    ZAMOKU_Context *ctx = parts.context();
    size_t i = 0;
    for (auto _ : state) {
        ZAMOKU_Context_input_key(ctx, text[i]);
        if (++i == text.size()) {
            i = 0;
            ZAMOKU_Context_clear(ctx);
        }
    }
    state.SetItemsProcessed(state.iterations());
    ZAMOKU_Context_delete(ctx);
}

// The first 1,000 keys of the text typed at the end of a line that already
// holds range(0) characters.
constexpr size_t keys_per_run = 1000;

void BM_type_1000_keys_after(benchmark::State &state)
{
    const std::string keys = text.substr(0, keys_per_run);
    std::vector<ZAMOKU_Char> filler(static_cast<size_t>(state.range(0)), 0x3042);  // あ
    filler.push_back(0);
    ZAMOKU_Context *ctx = parts.context();
    for (auto _ : state) {
        state.PauseTiming();
        ZAMOKU_Context_clear(ctx);
        ZAMOKU_Context_insert_Str(ctx, filler.data());
        state.ResumeTiming();
        type(ctx, keys);
    }
    if (ctx->cursor_pos != ctx->str->len || ctx->str->len <= state.range(0)) state.SkipWithError("typing went wrong");
    state.SetItemsProcessed(state.iterations() * keys_per_run);
    state.counters["time_per_key"] = benchmark::Counter(
        keys_per_run, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ZAMOKU_Context_delete(ctx);
}

// One lookup of pending romaji, as the resolver makes it for each key.
void BM_rule_lookup(benchmark::State &state)
{
    std::vector<std::vector<ZAMOKU_Char>> prefixes = {{'k', 0}, {'k', 'y', 0}, {'k', 'y', 'o', 0}};
    size_t i = 0;
    for (auto _ : state) {
        ZAMOKU_RomKanaElement *rule;
        benchmark::DoNotOptimize(ZAMOKU_RomKanaRuleTable_get(parts.table, prefixes[i].data(), &rule));
        benchmark::DoNotOptimize(rule);
        i = i == 2 ? 0 : i + 1;
    }
}

// Medians of several runs: the machine is shared.
BENCHMARK(BM_type_key)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_type_1000_keys_after)
    ->Arg(0)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_rule_lookup)->Repetitions(5)->ReportAggregatesOnly(true);

// Also keeps the time of one key, to set it against the goal of 1 us.
class TypingReporter : public RatioReporter {
public:
    double key_ns = -1;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_name.function_name == "BM_type_key" &&
                (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                key_ns = r.GetAdjustedRealTime();  // in the default unit, ns
        RatioReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (!parts.open("bench_typing")) return 1;
    make_text();

    benchmark::Initialize(&argc, argv);
    TypingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("text: %zu keys\n", text.size());
    if (reporter.key_ns > 0)
        std::printf("ratio %-40s / %-32s = %7.3f   goal <= 1.0\n", "BM_type_key", "1 us", reporter.key_ns / 1000);
    reporter.ratio("BM_type_1000_keys_after/100000", "BM_type_1000_keys_after/0", "close to 1");
    reporter.ratio("BM_type_key", "BM_rule_lookup");
    benchmark::Shutdown();

    parts.close();
    return 0;
}
