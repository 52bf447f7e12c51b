// SPDX-License-Identifier: Zlib
// Decoding real Japanese text into a Str, against iconv converting the same
// bytes to UCS-4, in each encoding.  The text is the first megabyte of the
// IPADIC noun lexicon, which is EUC-JP; the UTF-8 and Shift_JIS copies are
// made from it with iconv.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <string>

#include "ratio_reporter.h"
#include "context.h"

namespace {

const char *const lexicon = "/usr/share/mecab/dic/ipadic/Noun.csv";
const char *const charsets[] = {"EUC-JP", "UTF-8", "SJIS"};
std::string texts[3];

// Converts line by line, leaving out the few lines the target cannot hold.
std::string convert(const std::string &eucjp, const char *to)
{
    iconv_t cd = iconv_open(to, "EUC-JP");
    std::string out;
    std::istringstream in(eucjp);
    for (std::string line; std::getline(in, line);) {
        line += '\n';
        std::string buf(line.size() * 4, '\0');
        char *ip = line.data(), *op = buf.data();
        size_t il = line.size(), ol = buf.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
        out.append(buf.data(), op - buf.data());
    }
    iconv_close(cd);
    return out;
}

bool load_texts()
{
    std::ifstream f(lexicon, std::ios::binary);
    if (!f) return false;
    std::string eucjp, line;
    while (eucjp.size() < (1u << 20) && std::getline(f, line)) eucjp.append(line).push_back('\n');
    texts[ZAMOKU_EUCJP] = eucjp;
    texts[ZAMOKU_UTF8] = convert(eucjp, "UTF-8");
    texts[ZAMOKU_SJIS] = convert(eucjp, "SJIS");
    return true;
}

void BM_Str_new2(benchmark::State &state)
{
    auto enc = static_cast<ZAMOKU_Encoding>(state.range(0));
    ZAMOKU_set_encoding(enc);
    const std::string &text = texts[enc];
    for (auto _ : state) {
        ZAMOKU_Char *s = ZAMOKU_Str_new2(text.c_str());
        benchmark::DoNotOptimize(s);
        std::free(s);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_iconv_to_UCS4(benchmark::State &state)
{
    auto enc = static_cast<ZAMOKU_Encoding>(state.range(0));
    const std::string &text = texts[enc];
    iconv_t cd = iconv_open("UCS-4LE", charsets[enc]);
    for (auto _ : state) {
        // The output is allocated in the loop, as Str_new2 allocates its Str.
        char *out = static_cast<char *>(std::malloc(text.size() * 4 + 4));
        char *ip = const_cast<char *>(text.data()), *op = out;
        size_t il = text.size(), ol = text.size() * 4 + 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &ip, &il, &op, &ol);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * text.size());
}

BENCHMARK(BM_Str_new2)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_iconv_to_UCS4)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (!load_texts()) {
        std::fprintf(stderr, "bench_decode: %s not found (scripts/install-deps installs mecab-ipadic)\n", lexicon);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int e = 0; e < 3; e++) {
        char ours[32], theirs[32];
        std::snprintf(ours, sizeof ours, "BM_Str_new2/%d", e);
        std::snprintf(theirs, sizeof theirs, "BM_iconv_to_UCS4/%d", e);
        std::printf("%-7s %zu bytes: ", charsets[e], texts[e].size());
        reporter.ratio(ours, theirs, "<= 1.0");
    }
    benchmark::Shutdown();
    return 0;
}
