// SPDX-License-Identifier: Zlib
// The dictionary's costs at their limits, each against a baseline measured
// in the same run: a fresh process's start on an image (the IPADIC one and a
// synthetic one of 4M readings) against the same program mapping the file
// and touching one page; a text load (the IPADIC text in each encoding, the
// synthetic one) against a bare read() of the file, and the first lookup
// after a text load, which builds its index, against the same; the
// first lookup of a reading with a million candidates against a walk over
// its record in the image (one read before, and one freshly mapped, as the
// lookup meets it); and zamoku-mkimage's peak memory against the
// size of its input.  The synthetic files are made at run time and removed.
//
//   bench_dictionary_limits [--synthetic-readings N] [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ratio_reporter.h"
#include "dictionary.h"

extern char **environ;

namespace {

const std::string ipadic_text = ZAMOKU_DATA_DIR "/ipadic.utf8.dict";
const std::string ipadic_eucjp = ZAMOKU_DATA_DIR "/ipadic.eucjp.dict";
const std::string ipadic_sjis = ZAMOKU_DATA_DIR "/ipadic.sjis.dict";
const std::string ipadic_image = ZAMOKU_DATA_DIR "/ipadic.utf8.dict.img";
const ZAMOKU_Char kanji_reading[] = {0x304B, 0x3093, 0x3058, 0};  // かんじ
const ZAMOKU_Char many_reading[] = {0x304A, 0x304A, 0x3044, 0};   // おおい, of a million candidates
constexpr long many_candidates = 1000000;

// --- the children, each a fresh process of this program --------------------------

// The baseline of a start: the file mapped and its first page touched.
int child_map(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    void *base = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (base == MAP_FAILED) return 1;
    volatile char first = *static_cast<const char *>(base);
    (void)first;
    return 0;
}

// A start: the dictionary loaded and the first candidate of reading, which
// is a number of hex digits in UTF-32, looked up.
int child_image(const char *path, const char *reading_hex)
{
    ZAMOKU_Char reading[16] = {};
    for (int i = 0; i < 15 && reading_hex[i * 4] != 0; i++)
        reading[i] = static_cast<ZAMOKU_Char>(std::strtoul(std::string(reading_hex + i * 4, 4).c_str(), nullptr, 16));
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    if (ZAMOKU_Dict_load(dict, path, 0) != 1) return 1;
    ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, reading);
    return item != nullptr && ZAMOKU_DictItem_get_current(item) != nullptr ? 0 : 1;  // nothing freed, as at a start
}

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A text load and the lookups after it: what is "first", the first lookup
// of かんじ after the load (which builds the index), "again" a lookup after
// that one, "start" the load and its first lookup together; the load alone
// is not timed in the first two.  Prints the time in milliseconds.
int child_lookup(const char *what, const char *path)
{
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    auto t = std::chrono::steady_clock::now();
    if (ZAMOKU_Dict_load(dict, path, 0) != 1) return 1;
    if (std::strcmp(what, "start") != 0) t = std::chrono::steady_clock::now();
    if (std::strcmp(what, "again") == 0) {
        ZAMOKU_DictItem_delete(ZAMOKU_Dict_get(dict, many_reading));  // another reading, which builds the index
        t = std::chrono::steady_clock::now();
    }
    ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, kanji_reading);
    if (item == nullptr || ZAMOKU_DictItem_get_current(item) == nullptr) return 1;
    std::printf("%f\n", ms_since(t));
    return 0;
}

// A text load in the encoding numbered enc, or its baseline, the file read
// whole with read(); prints the time in milliseconds.
int child_load(const char *what, const char *path, const char *enc)
{
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(std::atoi(enc)));
    if (std::strcmp(what, "first") == 0 || std::strcmp(what, "again") == 0 || std::strcmp(what, "start") == 0)
        return child_lookup(what, path);
    auto t = std::chrono::steady_clock::now();
    if (std::strcmp(what, "read") == 0) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) return 1;
        auto *buf = static_cast<char *>(std::malloc(static_cast<size_t>(st.st_size) + 1));
        size_t got = 0;
        for (ssize_t n; buf != nullptr && (n = read(fd, buf + got, static_cast<size_t>(st.st_size) - got)) > 0;)
            got += static_cast<size_t>(n);
        close(fd);
        if (got != static_cast<size_t>(st.st_size)) return 1;
        benchmark::DoNotOptimize(buf);
    } else {
        ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
        if (ZAMOKU_Dict_load(dict, path, 0) != 1) return 1;
    }
    std::printf("%f\n", ms_since(t));
    return 0;
}

// --- running children -------------------------------------------------------------

struct ChildRun {
    double ms = -1;   // start to exit; -1 when it failed
    long peak_kb = 0; // its peak resident memory (VmHWM)
    double printed = 0;
};

ChildRun run(const std::string &program, std::vector<std::string> args)
{
    args.insert(args.begin(), program);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string out = std::string(ZAMOKU_DATA_DIR) + "/bench-limits-child.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ChildRun r;
    auto t = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    struct rusage ru {};
    bool ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
              wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    double ms = ms_since(t);
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) return r;
    r.ms = ms;
    r.peak_kb = ru.ru_maxrss;
    if (FILE *f = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(f, "%lf", &r.printed) != 1) r.printed = 0;
        std::fclose(f);
    }
    std::remove(out.c_str());
    return r;
}

std::string self;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Pairs of children, the order alternating so that both meet the same state
// of the machine; the median of ratios of figure(a) / figure(b), or -1.
template <typename Figure>
double paired(int pairs, const std::vector<std::string> &a, const std::vector<std::string> &b, Figure figure,
              double *median_a = nullptr)
{
    std::vector<double> ratios, as;
    for (int i = 0; i < pairs; i++) {
        ChildRun x, y;
        if (i % 2) x = run(self, a), y = run(self, b);
        else y = run(self, b), x = run(self, a);
        if (x.ms < 0 || y.ms < 0 || figure(y) <= 0) return -1;
        ratios.push_back(figure(x) / figure(y));
        as.push_back(figure(x));
    }
    if (median_a != nullptr) *median_a = median(as);
    return median(ratios);
}

void print_ratio(const std::string &what, const char *baseline, double ratio, const char *goal, const std::string &note)
{
    if (ratio < 0) std::printf("ratio %-40s : not measured (a child failed)\n", what.c_str());
    else std::printf("ratio %-40s / %-32s = %7.3f   goal %s (%s)\n", what.c_str(), baseline, ratio, goal, note.c_str());
}

std::string hex(const ZAMOKU_Char *s)
{
    std::string out;
    static const char digits[] = "0123456789ABCDEF";
    for (; *s; s++)
        for (int shift = 12; shift >= 0; shift -= 4) out += digits[*s >> shift & 0xF];  // readings of the BMP
    return out;
}

// --- synthetic dictionaries --------------------------------------------------------

// A dictionary of n distinct readings of four to seven hiragana, each with
// one to four candidates of one to three kanji, as a large lexicon has.
bool write_synthetic(const std::string &path, long n)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    uint64_t x = 88172645463325252u;
    auto next = [&] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17, x; };
    auto put = [&](ZAMOKU_Char c) {
        char u[4] = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F)), 0};
        std::fputs(u, f);
    };
    std::fputs(";; synthetic\n", f);
    for (long i = 0; i < n; i++) {
        long v = i;
        for (int d = 0; d < 4; d++, v /= 83) put(static_cast<ZAMOKU_Char>(0x3041 + v % 83));  // distinct
        for (uint64_t k = next() % 4; k > 0; k--) put(static_cast<ZAMOKU_Char>(0x3041 + next() % 83));
        std::fputs(" /", f);
        for (uint64_t c = next() % 4 + 1; c > 0; c--) {
            for (uint64_t k = next() % 3 + 1; k > 0; k--) put(static_cast<ZAMOKU_Char>(0x4E00 + next() % 3000));
            std::fputc('/', f);
        }
        std::fputc('\n', f);
    }
    std::fputs("\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98 /\xE6\xBC\xA2\xE5\xAD\x97/\n", f);  // かんじ, which a start looks up
    return std::fclose(f) == 0;
}

// おおい with a million candidates, on lines of their own that a load merges.
bool write_many(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    for (long c = 0; c < many_candidates; c++) {
        if (c % 250000 == 0) std::fputs(c == 0 ? "\xE3\x81\x8A\xE3\x81\x8A\xE3\x81\x84 /" : "\n\xE3\x81\x8A\xE3\x81\x8A\xE3\x81\x84 /", f);
        std::fprintf(f, "w%ld/", c);
    }
    std::fputc('\n', f);
    return std::fclose(f) == 0;
}

long long file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string synthetic_text, synthetic_image, many_image;

// --- the first lookup of a reading with a million candidates ------------------------

// The candidates an item offers, walked from its first; the item is left
// at its last.
long count_candidates(ZAMOKU_DictionaryItem *item)
{
    if (item == nullptr || ZAMOKU_DictItem_get_current(item) == nullptr) return 0;
    ZAMOKU_DictItem_reset(item);
    long n = 1;
    for (; !ZAMOKU_DictItem_is_end(item); n++) ZAMOKU_DictItem_next(item);
    return n;
}

// The lookup from a freshly loaded image; the load and the release are not
// timed.  commit: the second candidate is then committed, which reorders the
// list and so must make it: where the cost the lookup no longer pays is met.
void first_lookup(benchmark::State &state, bool commit)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    for (auto _ : state) {
        state.PauseTiming();
        ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
        if (ZAMOKU_Dict_load(d, many_image.c_str(), 0) != 1) state.SkipWithError("cannot load the image");
        state.ResumeTiming();
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, many_reading);
        if (item != nullptr && commit) {
            ZAMOKU_DictItem_next(item);
            ZAMOKU_DictItem_commit(item);
        }
        benchmark::DoNotOptimize(item != nullptr ? ZAMOKU_DictItem_get_current(item) : nullptr);
        state.PauseTiming();
        if (count_candidates(item) != many_candidates) state.SkipWithError("candidates lost");
        ZAMOKU_DictItem_delete(item);
        ZAMOKU_Dict_delete(d);
        state.ResumeTiming();
    }
}

void BM_first_lookup_million_candidates(benchmark::State &state) { first_lookup(state, false); }
void BM_first_lookup_then_commit_million_candidates(benchmark::State &state) { first_lookup(state, true); }

// The reading's record found in the image of d and every candidate's
// characters read in place, as any reader of them must.
void walk_in_place(benchmark::State &state, ZAMOKU_Dictionary *d)
{
    ZAMOKU_ImageEntry e;
    if (!zamoku_image_find(&d->images[0], many_reading, &e)) state.SkipWithError("no such reading");
    uint64_t sum = 0;
    const uint32_t *c = e.candidates;
    for (uint32_t i = 0; i < e.count; i++, c += *c + 2)
        for (uint32_t k = 1; k <= *c; k++) sum += c[k];
    benchmark::DoNotOptimize(sum);
}

// The baseline: the walk over an image whose pages were read before.
void BM_walk_million_candidates_in_place(benchmark::State &state)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    if (ZAMOKU_Dict_load(d, many_image.c_str(), 0) != 1) state.SkipWithError("cannot load the image");
    for (auto _ : state) walk_in_place(state, d);
    ZAMOKU_Dict_delete(d);
}

// The walk over a freshly loaded image, as the first lookup meets it: its
// pages are mapped in as they are first read.
void BM_walk_million_candidates_fresh_image(benchmark::State &state)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    for (auto _ : state) {
        state.PauseTiming();
        ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
        if (ZAMOKU_Dict_load(d, many_image.c_str(), 0) != 1) state.SkipWithError("cannot load the image");
        state.ResumeTiming();
        walk_in_place(state, d);
        state.PauseTiming();
        ZAMOKU_Dict_delete(d);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_first_lookup_million_candidates)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_first_lookup_then_commit_million_candidates)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walk_million_candidates_in_place)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walk_million_candidates_fresh_image)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        if (argc == 4 && std::strcmp(argv[2], "map") == 0) return child_map(argv[3]);
        if (argc == 5 && std::strcmp(argv[2], "image") == 0) return child_image(argv[3], argv[4]);
        if ((argc == 5 || argc == 6) && std::strcmp(argv[2], "load") == 0)
            return child_load(argv[3], argv[4], argc == 6 ? argv[5] : "1");
        return 2;
    }
    self = "/proc/self/exe";
    char exe[4096];
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len > 0) self.assign(exe, static_cast<size_t>(len));
    long readings = 4000000;
    if (argc >= 3 && std::strcmp(argv[1], "--synthetic-readings") == 0) {
        readings = std::atol(argv[2]);
        argv[2] = argv[0];
        argc -= 2, argv += 2;
    }

    // zamoku-mkimage on the synthetic text: its peak memory against the
    // input's size.  The image it makes serves the figures after.
    synthetic_text = std::string(ZAMOKU_DATA_DIR) + "/bench-limits.dict";
    synthetic_image = synthetic_text + ".img";
    if (!write_synthetic(synthetic_text, readings)) {
        std::fprintf(stderr, "bench_dictionary_limits: cannot write %s\n", synthetic_text.c_str());
        return 1;
    }
    std::string many_text = synthetic_text + ".many";
    many_image = many_text + ".img";
    ChildRun many = write_many(many_text) ? run(MKIMAGE, {"--encoding", "utf8", "-o", many_image, many_text}) : ChildRun{};
    std::remove(many_text.c_str());
    if (many.ms < 0) {
        std::fprintf(stderr, "bench_dictionary_limits: cannot make %s\n", many_image.c_str());
        return 1;
    }
    long long input = file_size(synthetic_text);
    ChildRun mk = run(MKIMAGE, {"--encoding", "utf8", "-o", synthetic_image, synthetic_text});
    if (mk.ms < 0) {
        std::fprintf(stderr, "bench_dictionary_limits: zamoku-mkimage failed on %s\n", synthetic_text.c_str());
        return 1;
    }
    std::printf("ratio %-40s / %-32s = %7.3f   goal <= 2 (%ld kB for %lld kB, %.1f s, %ld readings)\n",
                "zamoku-mkimage peak memory (VmHWM)", "its input's size", mk.peak_kb * 1024.0 / static_cast<double>(input),
                mk.peak_kb, input / 1024, mk.ms / 1000, readings);

    // Starts, the image against the same file mapped and touched.
    auto wall = [](const ChildRun &r) { return r.ms; };
    struct {
        const char *what;
        const std::string &image;
    } starts[] = {{"start on the IPADIC image", ipadic_image}, {"start on the synthetic image", synthetic_image}};
    for (const auto &s : starts) {
        double ms = 0;
        double r = paired(40, {"--child", "image", s.image, hex(kanji_reading)}, {"--child", "map", s.image}, wall, &ms);
        char note[96];
        std::snprintf(note, sizeof note, "%.2f ms, %lld kB, median of 40 fresh pairs", ms, file_size(s.image) / 1024);
        print_ratio(s.what, "map it, touch a page", r, "<= 1.05", note);
    }

    // Text loads against a bare read() of the same file.
    auto printed = [](const ChildRun &r) { return r.printed; };
    struct {
        const char *what;
        const std::string &text;
        const char *encoding;
        int pairs;
    } loads[] = {{"text load, IPADIC", ipadic_text, "1", 15},
                 {"text load, IPADIC EUC-JP", ipadic_eucjp, "0", 15},
                 {"text load, IPADIC Shift_JIS", ipadic_sjis, "2", 15},
                 {"text load, synthetic", synthetic_text, "1", 3}};
    for (const auto &l : loads) {
        double ms = 0;
        double r = paired(l.pairs, {"--child", "load", "text", l.text, l.encoding},
                          {"--child", "load", "read", l.text, l.encoding}, printed, &ms);
        char note[96];
        std::snprintf(note, sizeof note, "%.1f ms, median of %d fresh pairs", ms, l.pairs);
        print_ratio(l.what, "read() of the file", r, "<= 2", note);
    }

    // The index a text load leaves to the first lookup: that lookup, a
    // load with it (the whole start), and a lookup after it, which must not
    // pay again, each against the same read() of the file.
    struct {
        const char *what, *mode, *goal;
        const std::string &text;
        int pairs;
    } lookups[] = {{"first lookup after a text load, IPADIC", "first", "bounded: one index build", ipadic_text, 15},
                   {"text load and first lookup, IPADIC", "start", "about a load that indexes at once", ipadic_text, 15},
                   {"a later lookup, IPADIC", "again", "far below 0.01", ipadic_text, 15},
                   {"first lookup after a text load, synthetic", "first", "bounded: one index build", synthetic_text, 3}};
    for (const auto &l : lookups) {
        double ms = 0;
        double r = paired(l.pairs, {"--child", "load", l.mode, l.text, "1"}, {"--child", "load", "read", l.text, "1"},
                          printed, &ms);
        char note[96];
        std::snprintf(note, sizeof note, "%.3f ms, median of %d fresh pairs", ms, l.pairs);
        print_ratio(l.what, "read() of the file", r, l.goal, note);
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("BM_first_lookup_million_candidates", "BM_walk_million_candidates_in_place",
                   "about 1-2 (candidates read in place)");
    reporter.ratio("BM_first_lookup_million_candidates", "BM_walk_million_candidates_fresh_image",
                   "about 1-2 (both on a fresh mapping)");
    reporter.ratio("BM_first_lookup_then_commit_million_candidates", "BM_walk_million_candidates_fresh_image",
                   "about 3 or less (a commit makes the list)");
    benchmark::Shutdown();
    std::remove(synthetic_text.c_str());
    std::remove(synthetic_image.c_str());
    std::remove(many_image.c_str());
    return 0;
}
