// SPDX-License-Identifier: Zlib
// The dictionary on real-sized data, the dictionary built from the IPADIC
// lexicon: its load in a fresh process against a bare line-by-line read and
// decode of the same file in a fresh process of its own, the release of the
// loaded dictionary against its load, its peak memory against the file's
// size, lookups, and saving a user dictionary of 10,000 entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ratio_reporter.h"
#include "context.h"

namespace {

const char *const dict_names[] = {"ipadic.eucjp.dict", "ipadic.utf8.dict", "ipadic.sjis.dict"};

std::string dict_path(int enc) { return std::string(ZAMOKU_DATA_DIR) + "/" + dict_names[enc]; }

// --- loading, in fresh processes ------------------------------------------------------
// A process that loads a dictionary meets a heap it has never touched: each
// page the load fills is a fault of its own.  So the load and its baseline
// each run as the first work of a new process, this program started again.

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The child: "scan", what any reader of the file must do, read its lines
// and decode them; or "load", the dictionary loaded and then deleted.
// Prints its times in milliseconds.
int load_child(const char *what, int enc)
{
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(enc));
    std::string path = dict_path(enc);
    auto t = std::chrono::steady_clock::now();
    if (std::strcmp(what, "scan") == 0) {
        static ZAMOKU_Char out[1 << 12];
        FILE *f = std::fopen(path.c_str(), "r");
        if (f == nullptr) return 1;
        char line[2048];
        size_t chars = 0;
        while (std::fgets(line, sizeof line, f)) chars += zamoku_decode(line, out);
        std::fclose(f);
        std::printf("%f %zu\n", ms_since(t), chars);
        return 0;
    }
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    if (ZAMOKU_Dict_load(d, path.c_str(), 0) != 1) return 1;
    double load = ms_since(t);
    t = std::chrono::steady_clock::now();
    ZAMOKU_Dict_delete(d);
    std::printf("%f %f\n", load, ms_since(t));
    return 0;
}

// Runs the child; its two figures, or false when it failed.
bool run_child(const std::string &self, const char *what, int enc, double &a, double &b)
{
    std::string cmd = self + " --load-child " + what + " " + std::to_string(enc);
    FILE *p = popen(cmd.c_str(), "r");
    bool ok = p != nullptr && std::fscanf(p, "%lf %lf", &a, &b) == 2;
    return p != nullptr && pclose(p) == 0 && ok;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Pairs of a load and a scan, the order alternating so that both meet the
// same state of the machine; the medians of their ratios.
void report_fresh_loads(const std::string &self)
{
    constexpr int pairs = 15;
    for (int enc = 0; enc < 3; enc++) {
        std::vector<double> loads, ratios, releases;
        for (int i = 0; i < pairs; i++) {
            double load = 0, release = 0, scan = 0, chars = 0;
            bool ok = i % 2 ? run_child(self, "load", enc, load, release) && run_child(self, "scan", enc, scan, chars)
                            : run_child(self, "scan", enc, scan, chars) && run_child(self, "load", enc, load, release);
            if (!ok || scan <= 0 || load <= 0) {
                std::printf("ratio fresh load %s: not measured (a child failed)\n", dict_names[enc]);
                std::exit(1);
            }
            loads.push_back(load);
            ratios.push_back(load / scan);
            releases.push_back(release / load);
        }
        std::printf("ratio %-40s / %-32s = %7.3f   goal <= 2 (load %.1f ms, median of %d fresh pairs)\n",
                    (std::string("fresh load ") + dict_names[enc]).c_str(), "fresh fgets + decode", median(ratios),
                    median(loads), pairs);
        std::printf("ratio %-40s / %-32s = %7.3f   goal <= 0.05\n",
                    (std::string("Dict_delete ") + dict_names[enc]).c_str(), "its load", median(releases));
    }
}

struct Loaded {
    ZAMOKU_Dictionary *dict = nullptr;
    std::vector<ZAMOKU_Char *> readings;  // every reading, for lookups
};

Loaded &loaded_utf8()
{
    static Loaded l;
    if (l.dict == nullptr) {
        ZAMOKU_set_encoding(ZAMOKU_UTF8);
        l.dict = ZAMOKU_Dict_new();
        ZAMOKU_Dict_load(l.dict, dict_path(ZAMOKU_UTF8).c_str(), 0);
        zamoku_dict_bring_in_all(l.dict);  // every reading in the map, as after a long use
        for (int i = 0; i < l.dict->map->table_size; i++)
            for (ZAMOKU_HashElement *e = l.dict->map->table[i]; e; e = e->next) l.readings.push_back(e->key);
    }
    return l;
}

void BM_Dict_get_present(benchmark::State &state)
{
    Loaded &l = loaded_utf8();
    std::vector<ZAMOKU_Char *> copies;  // lookups come with Strs of their own
    for (size_t i = 0; i < l.readings.size(); i += 97) copies.push_back(ZAMOKU_Str_new(l.readings[i]));
    size_t i = 0;
    for (auto _ : state) {
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(l.dict, copies[i++ % copies.size()]);
        benchmark::DoNotOptimize(item);
        ZAMOKU_DictItem_delete(item);
    }
    for (ZAMOKU_Char *c : copies) std::free(c);
}

// Readings that are absent, looked up in the dictionary with every reading
// brought into its map (range 0), as after a long use, and in one as loaded
// (range 1), whose map is empty.
void BM_Dict_get_absent(benchmark::State &state)
{
    Loaded &l = loaded_utf8();
    static ZAMOKU_Dictionary *as_loaded = ZAMOKU_Dict_new();
    if (as_loaded->image_count == 0) ZAMOKU_Dict_load(as_loaded, dict_path(ZAMOKU_UTF8).c_str(), 0);
    ZAMOKU_Dictionary *d = state.range(0) ? as_loaded : l.dict;
    std::vector<std::vector<ZAMOKU_Char>> absent;
    for (size_t i = 0; i < l.readings.size(); i += 97) {
        std::vector<ZAMOKU_Char> r(l.readings[i], l.readings[i] + ZAMOKU_Str_len(l.readings[i]));
        r.push_back(0x3093);  // ん at the end: no such reading
        r.push_back(0x3093);
        r.push_back(0);
        absent.push_back(r);
    }
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ZAMOKU_Dict_get(d, absent[i++ % absent.size()].data()));
}

void BM_Dict_save_user_dict_10000(benchmark::State &state)
{
    Loaded &l = loaded_utf8();
    // Mark the first candidate of 10,000 readings for saving.
    size_t marked = 0;
    for (int i = 0; i < l.dict->map->table_size && marked < 10000; i++)
        for (ZAMOKU_HashElement *e = l.dict->map->table[i]; e && marked < 10000; e = e->next)
            if (e->vals->begin->next != e->vals->end) {
                e->vals->begin->next->save = 1;  // and noted, as a commit does
                zamoku_dict_note_saving(l.dict, e, 1);
                marked++;
            }
    std::string out = std::string(ZAMOKU_DATA_DIR) + "/bench-user.dict";
    for (auto _ : state)
        if (!ZAMOKU_Dict_save_user_dict(l.dict, out.c_str())) state.SkipWithError("save failed");
    std::remove(out.c_str());
}

BENCHMARK(BM_Dict_get_present);
BENCHMARK(BM_Dict_get_absent)->Arg(0)->Arg(1);
BENCHMARK(BM_Dict_save_user_dict_10000)->Unit(benchmark::kMillisecond);

long vm_hwm_kb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    if (f) std::fclose(f);
    return kb;
}

// Run in a fresh process: the peak before and after loading one dictionary.
int peak_memory_child(int enc)
{
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(enc));
    long before = vm_hwm_kb();
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    ZAMOKU_Dict_load(d, dict_path(enc).c_str(), 0);
    long after = vm_hwm_kb();
    std::printf("%ld %ld\n", before, after);
    ZAMOKU_Dict_delete(d);
    return 0;
}

void report_peak_memory(const char *self)
{
    for (int enc = 0; enc < 3; enc++) {
        std::string cmd = std::string(self) + " --peak-memory " + std::to_string(enc);
        FILE *p = popen(cmd.c_str(), "r");
        long before = 0, after = 0;
        if (p == nullptr || std::fscanf(p, "%ld %ld", &before, &after) != 2) {
            std::printf("peak memory: not measured\n");
            if (p) pclose(p);
            continue;
        }
        pclose(p);
        struct stat st;
        stat(dict_path(enc).c_str(), &st);
        double file_kb = st.st_size / 1024.0;
        std::printf("peak memory %-18s: file %.0f kB, VmHWM %ld kB (%ld kB before loading), "
                    "ratio (VmHWM - before) / file = %.2f, VmHWM / file = %.2f   goal <= 4\n",
                    dict_names[enc], file_kb, after, before, (after - before) / file_kb, after / file_kb);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return peak_memory_child(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--load-child") == 0) return load_child(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report_fresh_loads(argv[0]);
    report_peak_memory(argv[0]);
    benchmark::Shutdown();
    return 0;
}
