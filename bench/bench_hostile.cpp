// SPDX-License-Identifier: Zlib
// Costs on hostile input, as ratios measured in the same run: each case at a
// size and at eight times that size (linear: about 8, quadratic: about 64),
// and the colliding readings against as many ordinary ones (about 1).  A
// dictionary's case is its load and a lookup of each of its readings, or
// the save of a user dictionary over its file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ratio_reporter.h"
#include "context.h"

namespace {

std::string scratch(const std::string &name) { return "/tmp/zamoku-bench-" + std::to_string(getpid()) + name; }

void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A dictionary file and its readings, each looked up once after the load:
// a system dictionary reads a line only when its reading is first used.
struct Hostile {
    std::string file;
    std::vector<std::vector<ZAMOKU_Char>> readings;
};

// Readings of 8 characters, all in one bucket when colliding (see
// tests/test_linear_cost.cpp), else ordinary distinct ones, in UTF-8.
Hostile readings(int n, bool colliding)
{
    Hostile h;
    std::vector<ZAMOKU_Char> r(9, 0);
    std::vector<char> bytes(64);
    for (int i = 0; i < n; i++) {
        for (int block = 0; block < 4; block++) {
            int pick = (i >> (4 * block)) & 15;
            r[2 * block] = 0x4E00 + pick;
            r[2 * block + 1] = colliding ? 0x10F000 - static_cast<ZAMOKU_Char>(pick) * 65599 : 0x3042 + pick;
        }
        ZAMOKU_Str_to_cstr(r.data(), bytes.data(), bytes.size());
        h.file += std::string(bytes.data()) + " /c/\n";
        h.readings.push_back(r);
    }
    std::reverse(h.readings.begin(), h.readings.end());  // looked up last line first
    return h;
}

Hostile one_reading(int n)
{
    Hostile h{"r /", {{'r', 0}}};
    for (int i = 0; i < n; i++) h.file += "c" + std::to_string(i) + "/";
    h.file += "\n";
    return h;
}

void load_file(benchmark::State &state, const Hostile &h)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    std::string path = scratch(".dict");
    write_file(path, h.file);
    for (auto _ : state) {
        ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
        ZAMOKU_Dict_load(d, path.c_str(), 0);
        for (const auto &r : h.readings) ZAMOKU_DictItem_delete(ZAMOKU_Dict_get(d, r.data()));
        state.PauseTiming();
        ZAMOKU_Dict_delete(d);
        state.ResumeTiming();
    }
    std::remove(path.c_str());
}

// A user dictionary of those readings saved over its own file: the save
// reads the file back and meets every reading on both sides.
void save_file(benchmark::State &state, const Hostile &h)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    zamoku_settle_ms = 0;  // nothing else writes the file
    std::string path = scratch("-user.dict");
    write_file(path, h.file);
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    ZAMOKU_Dict_load(d, path.c_str(), 1);
    for (auto _ : state)
        if (!ZAMOKU_Dict_save_user_dict(d, path.c_str())) state.SkipWithError("the save failed");
    ZAMOKU_Dict_delete(d);
    std::remove(path.c_str());
    std::remove((path + ".lock").c_str());
}

void BM_save_distinct(benchmark::State &state) { save_file(state, readings(static_cast<int>(state.range(0)), false)); }
void BM_save_colliding(benchmark::State &state) { save_file(state, readings(static_cast<int>(state.range(0)), true)); }

void BM_load_distinct(benchmark::State &state) { load_file(state, readings(static_cast<int>(state.range(0)), false)); }
void BM_load_colliding(benchmark::State &state) { load_file(state, readings(static_cast<int>(state.range(0)), true)); }
void BM_load_one_reading(benchmark::State &state) { load_file(state, one_reading(static_cast<int>(state.range(0)))); }

void BM_cut_half(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    ZAMOKU_Keybind *keys = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keys);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    ZAMOKU_Context *c = ZAMOKU_Context_new(dict, nullptr, keys, 0);
    for (auto _ : state) {
        state.PauseTiming();
        ZAMOKU_XStr_clear(c->str);
        for (int i = 0; i < n; i++) ZAMOKU_XStr_insert_Char(c->str, i, 'a');
        c->marked_point = n / 4;
        c->cursor_pos = 3 * n / 4;
        state.ResumeTiming();
        ZAMOKU_Context_input_key(c, 'w' & 0x1F);
    }
    ZAMOKU_Context_delete(c);
    ZAMOKU_Dict_delete(dict);
    ZAMOKU_Keybind_delete(keys);
}

void BM_long_next_state(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    std::string path = scratch(".rules");
    write_file(path, "a\t" + std::string(static_cast<size_t>(n), 'q') + "\t\xE3\x82\xA2\t\xE3\x81\x82\n");
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    ZAMOKU_RomKanaRuleTable *rules = ZAMOKU_RomKanaRuleTable_new(path.c_str());
    ZAMOKU_XStr *prefix = ZAMOKU_XStr_new4("", 16), *out = ZAMOKU_XStr_new4("", 16);
    for (auto _ : state) {
        state.PauseTiming();
        ZAMOKU_XStr_clear(prefix);
        ZAMOKU_XStr_clear(out);
        int pos = 0;
        ZAMOKU_XStr_insert_Char(prefix, 0, 'a');
        zamoku::resolve_romkana(rules, prefix, out, &pos, 0);  // n q's pending
        ZAMOKU_XStr_insert_Char(prefix, prefix->len, 'a');
        state.ResumeTiming();
        zamoku::resolve_romkana(rules, prefix, out, &pos, 0);  // the next key
    }
    ZAMOKU_XStr_delete(prefix);
    ZAMOKU_XStr_delete(out);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(BM_load_distinct)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_colliding)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_distinct)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_colliding)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_one_reading)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cut_half)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_long_next_state)->Arg(37500)->Arg(300000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("BM_load_colliding/32768", "BM_load_distinct/32768", "about 1");
    reporter.ratio("BM_load_colliding/32768", "BM_load_colliding/4096", "about 8: linear");
    reporter.ratio("BM_save_colliding/32768", "BM_save_distinct/32768", "about 1");
    reporter.ratio("BM_save_colliding/32768", "BM_save_colliding/4096", "about 8: linear");
    reporter.ratio("BM_load_one_reading/80000", "BM_load_one_reading/10000", "about 8: linear");
    reporter.ratio("BM_cut_half/1000000", "BM_cut_half/125000", "about 8: linear");
    reporter.ratio("BM_long_next_state/300000", "BM_long_next_state/37500", "about 8: linear");
    benchmark::Shutdown();
    return 0;
}
