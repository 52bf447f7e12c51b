// SPDX-License-Identifier: Zlib
// The IPADIC dictionary as an image: a fresh process's start to its first
// candidate against anthy's (paired runs, alternating), the private memory
// the image adds, the first lookup of a reading from the image, later
// lookups, the space key and the commit over the image, each against the
// same over the text dictionary, and the save of a user dictionary of 100
// words beside the whole dictionary, text or image, against writing,
// syncing and renaming the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ratio_reporter.h"
#include "conversion_steps.h"

extern char **environ;

namespace {

const std::string text_path = ZAMOKU_DATA_DIR "/ipadic.utf8.dict";
const std::string image_path = ZAMOKU_DATA_DIR "/ipadic.utf8.dict.img";

// --- start-up, in fresh processes ------------------------------------------------

// Runs the child with args, its output to /dev/null; the time to its exit
// in nanoseconds, or -1 when it failed.
double run_child(std::vector<std::string> args)
{
    args.insert(args.begin(), START_CHILD);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    bool ok = posix_spawn(&pid, START_CHILD, &actions, nullptr, argv.data(), environ) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return ok ? std::chrono::duration<double, std::nano>(end - start).count() : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration starts one process of each kind, the order alternating, so
// that both meet the same state of the machine.  The time reported is the
// zamoku one; the counters give the medians of both and of their ratio.
void BM_start_to_first_candidate(benchmark::State &state, std::vector<std::string> zamoku)
{
    std::vector<double> ours, theirs, ratios;
    bool flip = false;
    for (auto _ : state) {
        double a, b;
        if ((flip = !flip)) a = run_child(zamoku), b = run_child({"anthy"});
        else b = run_child({"anthy"}), a = run_child(zamoku);
        if (a < 0 || b < 0) {
            state.SkipWithError("a child failed");
            return;
        }
        state.SetIterationTime(a / 1e9);
        ours.push_back(a), theirs.push_back(b), ratios.push_back(a / b);
    }
    state.counters["zamoku_us"] = median(ours) / 1e3;
    state.counters["anthy_us"] = median(theirs) / 1e3;
    state.counters["ratio"] = median(ratios);
    state.counters["floor_us"] = run_child({"none"}) / 1e3;
}

double start_ratio = -1, text_start_ratio = -1;

void BM_start_image(benchmark::State &state)
{
    BM_start_to_first_candidate(state, {"zamoku", image_path});
    start_ratio = state.counters["ratio"];
}

void BM_start_text(benchmark::State &state)
{
    BM_start_to_first_candidate(state, {"zamoku", text_path});
    text_start_ratio = state.counters["ratio"];
}

// --- lookups ---------------------------------------------------------------------

ZAMOKU_Dictionary *load(bool image)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    if (ZAMOKU_Dict_load(d, (image ? image_path : text_path).c_str(), 0) != 1 || d->images[0].text == image) {
        std::fprintf(stderr, "bench_image: cannot load %s\n", (image ? image_path : text_path).c_str());
        std::exit(1);
    }
    return d;
}

ZAMOKU_Dictionary *text_dict, *image_dict;  // the image's readings all brought in once, as by a long use
std::vector<ZAMOKU_Char *> readings;        // every reading, in an order that is neither's bucket order
std::vector<ZAMOKU_Char *> convertible;     // hiragana readings with two or more candidates

bool is_hiragana(const ZAMOKU_Char *s)
{
    for (; *s; s++)
        if (*s < 0x3041 || *s > 0x3093) return false;
    return true;
}

void setup()
{
    text_dict = load(false);
    image_dict = load(true);
    zamoku_dict_bring_in_all(text_dict);  // to find every reading
    std::vector<ZAMOKU_HashElement *> in_load_order;
    for (int b = 0; b < text_dict->map->table_size; b++)
        for (ZAMOKU_HashElement *e = text_dict->map->table[b]; e; e = e->next) {
            in_load_order.push_back(e);
            readings.push_back(ZAMOKU_Str_new(e->key));
            if (is_hiragana(e->key) && e->vals->begin->next->next != e->vals->end && b % 3 == 0)
                convertible.push_back(readings.back());
        }
    std::srand(7);
    for (size_t i = readings.size() - 1; i > 0; i--) std::swap(readings[i], readings[std::rand() % (i + 1)]);
    // Brought into the image's map in the order the text load made its
    // entries, so that both maps lie alike in memory.
    std::sort(in_load_order.begin(), in_load_order.end(), [](auto *a, auto *b) { return a->seq < b->seq; });
    for (ZAMOKU_HashElement *e : in_load_order) ZAMOKU_DictItem_delete(ZAMOKU_Dict_get(image_dict, e->key));
}

// A reading's first lookup from a freshly loaded image: each iteration looks
// up a reading not looked up before; the reload when they run out is not timed.
void BM_first_lookup_from_image(benchmark::State &state)
{
    ZAMOKU_Dictionary *d = load(true);
    size_t i = 0;
    for (auto _ : state) {
        if (i == readings.size()) {
            state.PauseTiming();
            ZAMOKU_Dict_delete(d);
            d = load(true);
            i = 0;
            state.ResumeTiming();
        }
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, readings[i++]);
        benchmark::DoNotOptimize(item);
        ZAMOKU_DictItem_delete(item);
    }
    ZAMOKU_Dict_delete(d);
}

void BM_lookup(benchmark::State &state)
{
    ZAMOKU_Dictionary *d = state.range(0) ? image_dict : text_dict;
    size_t i = 0;
    for (auto _ : state) {
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, readings[i++ % readings.size()]);
        benchmark::DoNotOptimize(item);
        ZAMOKU_DictItem_delete(item);
    }
}

// --- conversion over the image -----------------------------------------------------

ZAMOKU_RomKanaRuleTable *rules;
ZAMOKU_Keybind *keybind;

// The space key on a reading waiting for it, up to its display string.
void BM_space_to_first_candidate(benchmark::State &state)
{
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(state.range(0) ? image_dict : text_dict, rules, keybind, 1);
    size_t i = 0;
    for (auto _ : state) {
        put_reading(ctx, convertible[i++ % convertible.size()]);
        ZAMOKU_Context_input_key(ctx, ' ');
        benchmark::DoNotOptimize(ZAMOKU_Context_get_display_Str(ctx));
        drop_conversion(ctx);
    }
    ZAMOKU_Context_delete(ctx);
}

// The second candidate looked up and committed with RET.
void BM_commit(benchmark::State &state)
{
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(state.range(0) ? image_dict : text_dict, rules, keybind, 1);
    size_t i = 0;
    for (auto _ : state) {
        put_reading(ctx, convertible[i++ % convertible.size()]);
        ZAMOKU_Context_input_key(ctx, ' ');
        ZAMOKU_Context_input_key(ctx, ' ');
        ZAMOKU_Context_input_key(ctx, '\r');
        if (ctx->str->len > 1000) ZAMOKU_XStr_clear(ctx->str), ctx->cursor_pos = 0;
    }
    ZAMOKU_Context_delete(ctx);
}

// --- saving a user dictionary of 100 words -----------------------------------------

// A dictionary of its own with the second candidate of 100 readings committed.
ZAMOKU_Dictionary *with_100_words(bool image)
{
    ZAMOKU_Dictionary *d = load(image);
    for (size_t i = 0; i < 100; i++) {
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, convertible[i * (convertible.size() / 100)]);
        ZAMOKU_DictItem_next(item);
        ZAMOKU_DictItem_commit(item);
        ZAMOKU_DictItem_delete(item);
    }
    return d;
}

const std::string save_path = ZAMOKU_DATA_DIR "/bench-image-user.dict";

// The same bytes written to a new file beside path, synced and renamed over
// it, and the directory synced so that the rename outlasts a power loss:
// what any safe save must do.  False when a step failed.
bool write_sync_rename(const std::string &path, const std::string &bytes)
{
    std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    ok = fd >= 0 && close(fd) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    std::string dir = path.substr(0, path.rfind('/') + 1);
    int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dfd >= 0 && fsync(dfd) == 0 && ok;
    if (dfd >= 0) close(dfd);
    return ok;
}

double ns_of(const std::chrono::steady_clock::time_point &t)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t).count();
}

double save_ratio[2] = {-1, -1};

// Each iteration times a save and its baseline, the same bytes written,
// synced and renamed, in an order that alternates, so that both meet the
// same state of a shared machine; the ratio is the median of the pairs'.
void BM_save_100_words(benchmark::State &state)
{
    static ZAMOKU_Dictionary *dicts[2] = {with_100_words(false), with_100_words(true)};
    ZAMOKU_Dictionary *d = dicts[state.range(0)];
    std::string path = save_path + std::to_string(state.range(0)), baseline = path + "-baseline";
    if (!ZAMOKU_Dict_save_user_dict(d, path.c_str())) state.SkipWithError("save failed");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> ratios;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        double ours = 0, theirs = 0;
        bool ok = true;
        for (int turn = 0; turn < 2; turn++) {
            bool save = (turn == 0) == flip;
            // A program saves after a person's commit, not moments after its
            // last save, whose file a save would wait on for the clock to
            // tick past it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto t = std::chrono::steady_clock::now();
            ok = (save ? ZAMOKU_Dict_save_user_dict(d, path.c_str()) != 0 : write_sync_rename(baseline, bytes)) && ok;
            (save ? ours : theirs) = ns_of(t);
        }
        if (!ok) state.SkipWithError("a write failed");
        state.SetIterationTime(ours / 1e9);
        ratios.push_back(ours / theirs);
    }
    save_ratio[state.range(0)] = median(ratios);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    std::remove(baseline.c_str());
}

BENCHMARK(BM_start_image)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_start_text)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_first_lookup_from_image);
BENCHMARK(BM_lookup)->Arg(0)->Arg(1);
BENCHMARK(BM_space_to_first_candidate)->Arg(0)->Arg(1);
BENCHMARK(BM_commit)->Arg(0)->Arg(1);
BENCHMARK(BM_save_100_words)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The private memory a fresh process gains by loading the image and looking
// one reading up.
void report_private_memory()
{
    FILE *p = popen((std::string(START_CHILD) + " rss " + image_path + " 2>/dev/null").c_str(), "r");
    long before = 0, after = 0;
    if (p == nullptr || std::fscanf(p, "%ld %ld", &before, &after) != 2) std::printf("ratio RssAnon: not measured\n");
    else std::printf("ratio %-40s : %ld kB (%ld kB before)   / 2048 kB = %.3f   goal <= 1\n",
                     "RssAnon added by loading the image", after - before, before, (after - before) / 2048.0);
    if (p != nullptr) pclose(p);
}

} // namespace

int main(int argc, char **argv)
{
    setup();
    rules = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
    keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keybind);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ratio %-40s / %-32s = %7.3f   goal <= 1.0 (median of paired runs)\n",
                "start to first candidate, image", "anthy", start_ratio);
    std::printf("ratio %-40s / %-32s = %7.3f   (median of paired runs)\n", "start to first candidate, text", "anthy",
                text_start_ratio);
    report_private_memory();
    std::printf("ratio %-40s : %7.0f ns / 5000 ns = %.3f   goal <= 1\n", "first lookup from the image",
                reporter.time("BM_first_lookup_from_image"), reporter.time("BM_first_lookup_from_image") / 5000);
    // The text dictionary is served as an image of its own text, so these
    // compare one way of reading entries with another over the same map.
    reporter.ratio("BM_lookup/1", "BM_lookup/0", "about 1 (later lookups, image / text)");
    reporter.ratio("BM_space_to_first_candidate/1", "BM_space_to_first_candidate/0", "about 1 (image / text)");
    reporter.ratio("BM_commit/1", "BM_commit/0", "about 1 (image / text)");
    for (int i = 0; i < 2; i++)
        std::printf("ratio %-40s / %-32s = %7.3f   goal <= 1.5 (the %s loaded, median of paired runs)\n",
                    (std::string("save 100 words/") + std::to_string(i)).c_str(), "write, fsync, rename, dir fsync",
                    save_ratio[i], i ? "image" : "text dictionary");
    for (const char *suffix : {"0", "1"}) std::remove((save_path + suffix).c_str());
    benchmark::Shutdown();
    return 0;
}
