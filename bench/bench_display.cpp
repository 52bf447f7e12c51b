// SPDX-License-Identifier: Zlib
// The display string read after every key, as an application drawing each
// frame reads it, on lines of 100 to 100,000 characters with the cursor at
// the end and in the middle: against the same keys typed without reading
// it, and against copying the whole line once, which is what rebuilding the
// display on every key costs.  UTF-8 rule file, default bindings, an empty
// dictionary.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "context.h"
#include "ratio_reporter.h"
#include "typing_parts.h"

namespace {

TypingParts parts;

// A context over a line of n kana with the cursor at its end or its middle.
ZAMOKU_Context *line_of(int n, bool middle)
{
    std::vector<ZAMOKU_Char> line;
    for (int i = 0; i < n; i++) line.push_back(0x3042 + 2 * (i % 20));
    line.push_back(0);
    ZAMOKU_Context *ctx = parts.context();
    ZAMOKU_Context_insert_Str(ctx, line.data());
    if (middle) ctx->cursor_pos = n / 2;
    return ctx;
}

// Two keys an iteration that leave the line as it was: a kana typed, then
// taken back; with the display and its cursor read after each, or not.
template <bool read_display>
void keys(benchmark::State &state, bool middle)
{
    ZAMOKU_Context *ctx = line_of(static_cast<int>(state.range(0)), middle);
    int len = ctx->str->len;
    ZAMOKU_Context_get_display_Str(ctx);
    for (auto _ : state) {
        ZAMOKU_Context_input_key(ctx, 'a');
        if (read_display) {
            benchmark::DoNotOptimize(ZAMOKU_Context_get_display_Str(ctx));
            benchmark::DoNotOptimize(ZAMOKU_Context_get_display_cursor(ctx));
        }
        ZAMOKU_Context_input_key(ctx, 'h' & 0x1F);
        if (read_display) {
            benchmark::DoNotOptimize(ZAMOKU_Context_get_display_Str(ctx));
            benchmark::DoNotOptimize(ZAMOKU_Context_get_display_cursor(ctx));
        }
    }
    if (ctx->str->len != len || ZAMOKU_Str_len(ZAMOKU_Context_get_display_Str(ctx)) != len)
        state.SkipWithError("the keys changed the line");
    state.SetItemsProcessed(state.iterations() * 2);
    ZAMOKU_Context_delete(ctx);
}

void BM_keys_display(benchmark::State &state, bool middle) { keys<true>(state, middle); }
void BM_keys_alone(benchmark::State &state, bool middle) { keys<false>(state, middle); }

// Copying a line of the same length twice, once for each key.
void BM_copy_line(benchmark::State &state)
{
    std::vector<ZAMOKU_Char> line(static_cast<size_t>(state.range(0)) + 1, 0x3042), copy(line.size());
    for (auto _ : state) {
        for (int i = 0; i < 2; i++) {
            std::memcpy(copy.data(), line.data(), line.size() * sizeof line[0]);
            benchmark::ClobberMemory();
        }
    }
}

#define ZAMOKU_DISPLAY_BENCH(fn, where, middle) \
    BENCHMARK_CAPTURE(fn, where, middle)->Arg(100)->Arg(10000)->Arg(100000)->Repetitions(3)->ReportAggregatesOnly(true)
ZAMOKU_DISPLAY_BENCH(BM_keys_display, end, false);
ZAMOKU_DISPLAY_BENCH(BM_keys_alone, end, false);
ZAMOKU_DISPLAY_BENCH(BM_keys_display, middle, true);
ZAMOKU_DISPLAY_BENCH(BM_keys_alone, middle, true);
BENCHMARK(BM_copy_line)->Arg(100)->Arg(10000)->Arg(100000)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (!parts.open("bench_display")) return 1;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // At the end of a line reading the display costs the same at any
    // length.  In its middle it moves the text after the cursor once, as
    // the key's own edit of the line does; on a short line the reads' fixed
    // cost is all there is.
    reporter.ratio("BM_keys_display/end/100000", "BM_keys_display/end/100", "<= 1.2");
    for (const char *n : {"100", "10000", "100000"}) {
        std::string at = n;
        reporter.ratio("BM_keys_display/end/" + at, "BM_keys_alone/end/" + at, "the same at every length");
        reporter.ratio("BM_keys_display/middle/" + at, "BM_keys_alone/middle/" + at, at == "100" ? nullptr : "<= 2.5");
    }
    for (const char *n : {"100", "10000", "100000"})
        reporter.ratio(std::string("BM_keys_display/end/") + n, std::string("BM_copy_line/") + n,
                       "falls as the line grows");
    benchmark::Shutdown();

    parts.close();
    return 0;
}
