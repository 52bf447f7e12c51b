// SPDX-License-Identifier: Zlib
// The save of a user dictionary of 100 words beside the IPADIC image,
// against the bare steps any safe save of the same bytes takes through the
// platform layer: create a file beside the target, write, sync, close,
// rename over the target, sync the directory.  What the save adds (its
// lock, its read of the file back, its checks) must stay a fraction of
// what the system's calls cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "ratio_reporter.h"
#include "zamoku.h"

namespace {

const std::string image_path = ZAMOKU_DATA_DIR "/ipadic.utf8.dict.img";
const std::string save_path = ZAMOKU_DATA_DIR "/bench-save-user.dict";

double median(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The IPADIC image and 100 words of the user's, each registered and chosen.
ZAMOKU_Dictionary *with_100_words()
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    if (d == nullptr || !ZAMOKU_Dict_load(d, image_path.c_str(), 0)) return d;
    for (int i = 0; i < 100; i++) {
        std::string reading = "\xe3\x82\x90" + std::to_string(i), word = "\xe8\xaa\x9e" + std::to_string(i);  // ゐN, 語N
        ZAMOKU_Char *r = ZAMOKU_Str_new2(reading.c_str()), *w = ZAMOKU_Str_new2(word.c_str());
        ZAMOKU_Dict_add_empty_yomi(d, ZAMOKU_Str_new(r));
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, r);
        ZAMOKU_DictItem_register_word(item, w);
        ZAMOKU_DictItem_set_current(item, w);
        ZAMOKU_DictItem_commit(item);
        ZAMOKU_DictItem_delete(item);
        std::free(r);
        std::free(w);
    }
    return d;
}

// The bare safe replace of path by bytes, through the platform layer.
bool write_sync_rename(const std::string &path, const std::string &bytes)
{
    std::string tmp = path + ".tmp";
    zamoku_os_remove(tmp.c_str());
    int fd = zamoku_os_create_new(tmp.c_str(), 0644);
    if (fd < 0) return false;
    bool ok = zamoku_os_write(fd, bytes.data(), bytes.size()) == static_cast<long long>(bytes.size()) &&
              zamoku_os_sync(fd);
    ok = zamoku_os_close(fd) && ok;
    ok = ok && zamoku_os_replace(tmp.c_str(), path.c_str());
    zamoku_os_sync_directory(ZAMOKU_DATA_DIR);
    return ok;
}

double ns_since(const std::chrono::steady_clock::time_point &t)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t).count();
}

double save_ratio = -1;

// Each iteration times a save and its baseline in an order that alternates,
// so that both meet the same state of a shared machine; the ratio is the
// median of the pairs'.
void BM_save_100_words(benchmark::State &state)
{
    static ZAMOKU_Dictionary *d = with_100_words();
    std::string baseline = save_path + "-baseline";
    zamoku_os_remove(save_path.c_str());
    if (!ZAMOKU_Dict_save_user_dict(d, save_path.c_str())) state.SkipWithError(ZAMOKU_GetError());
    std::ifstream in(save_path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> ratios;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        double ours = 0, bare = 0;
        bool ok = true;
        for (int turn = 0; turn < 2; turn++) {
            bool save = (turn == 0) == flip;
            // A program saves after a person's commit, not moments after its
            // last save, whose file a save would wait on for the clock to
            // tick past it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto t = std::chrono::steady_clock::now();
            ok = (save ? ZAMOKU_Dict_save_user_dict(d, save_path.c_str()) != 0 : write_sync_rename(baseline, bytes)) && ok;
            (save ? ours : bare) = ns_since(t);
        }
        if (!ok) state.SkipWithError("a write failed");
        state.SetIterationTime(ours / 1e9);
        ratios.push_back(ours / bare);
    }
    save_ratio = median(ratios);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    zamoku_os_remove(baseline.c_str());
}

BENCHMARK(BM_save_100_words)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ratio %-40s / %-32s = %7.3f   goal <= 1.5 (median of paired runs)\n",
                "save of 100 words beside the IPADIC image", "create, write, sync, rename", save_ratio);
    return 0;
}
