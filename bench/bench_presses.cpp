// SPDX-License-Identifier: Zlib
// Presses on the kana board: the moves and presses a pad needs to type a
// fixed set of sentences (those of bench_typing, cut into words), with the
// extra row's completions and without them, as presses per character of
// the text.  Each move of the focus counts as a press, as does each
// button: press, convert, commit.  The goal is that completion saves at
// least 30% of the presses.  The time of typing the set with completion
// is compared with the time without, for what the lookups cost; and the
// first completion over the freshly loaded IPADIC image with the image's
// load alone and with its first plain lookup: the image's reading order
// makes the first completion cost about what a lookup does.
// Starter dictionary, UTF-8.
#include <benchmark/benchmark.h>

#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "kana_board.h"

namespace {

constexpr const char *font_path = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";

// Words converted from their reading (reading=word) and kana typed as they
// are, committed as kana.
const char *const sentences[] = {
    "わたし=私 は にほんご=日本語 を べんきょう=勉強 しています",
    "きょう=今日 は いい てんき=天気 ですね",
    "あした=明日 は あめ=雨 が ふるそうです",
    "ともだち=友達 と いっしょに えき=駅 まえで あいました",
    "でんしゃ=電車 の なか=中 で ほん=本 を よみます",
    "がっこう=学校 の せんせい=先生 と えいが=映画 を みました",
    "まいにち=毎日 しんぶん=新聞 を よむ じかん=時間 が ない",
    "かいしゃ=会社 の しごと=仕事 は たいへんです",
    "かぞく=家族 と こうえん=公園 で おんがく=音楽 を ききました",
    "わたし=私 の ともだち=友達 は まいにち=毎日 がっこう=学校 で べんきょう=勉強 します",
};

ZAMOKU_RomKanaRuleTable *rules;
ZAMOKU_Keybind *keys;
TTF_Font *font;

std::vector<ZAMOKU_Char> chars_of(const std::string &utf8)
{
    ZAMOKU_Char *s = ZAMOKU_Str_new2(utf8.c_str());
    std::vector<ZAMOKU_Char> v(s, s + ZAMOKU_Str_len(s));
    std::free(s);
    return v;
}

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "bench_presses: %s\n", why.c_str());
    std::exit(1);
}

// A pad's user on the board: moves the focus the short way round and
// presses, counting both.
class Typist {
public:
    Typist(ZAMOKU_Context *context, bool completion)
        : board_(ZAMOKU_KanaBoard_new(context, font)), context_(context)
    {
        if (board_ == nullptr) fail("no board");
        ZAMOKU_KanaBoard_set_completion(board_, completion);
        find_kana();
    }
    ~Typist() { ZAMOKU_KanaBoard_delete(board_); }

    long presses = 0;

    void type_sentence(const std::string &sentence)
    {
        std::istringstream words(sentence);
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            if (eq == std::string::npos) {
                for (ZAMOKU_Char k : chars_of(w)) type_kana(k);
                act(ZAMOKU_BOARD_COMMIT);
            } else {
                type_word(chars_of(w.substr(0, eq)), chars_of(w.substr(eq + 1)));
            }
        }
    }

private:
    struct Place {
        int column, row, toggle;
    };

    void act(ZAMOKU_BoardMove m)
    {
        ZAMOKU_KanaBoard_move(board_, m);
        presses++;
    }

    // The shortest way there, found over copies of the board: moving the
    // focus reads the context but never changes it.
    void go(int column, int row) { go(column, row, board_->extra_first); }

    void go(int column, int row, int page)
    {
        struct Step {
            ZAMOKU_KanaBoard state;
            int first;  // the move that began the way
        };
        auto here = [](const ZAMOKU_KanaBoard &b) { return std::tuple{b.column, b.row, b.extra_first}; };
        auto arrived = [&](const ZAMOKU_KanaBoard &b) {
            return b.column == column && b.row == row && (row < ZAMOKU_BOARD_ROWS || b.extra_first == page);
        };
        if (arrived(*board_)) return;
        std::vector<Step> queue{{*board_, -1}};
        std::set<std::tuple<int, int, int>> seen{here(*board_)};
        for (size_t at = 0; at < queue.size(); at++)
            for (int m : {ZAMOKU_BOARD_UP, ZAMOKU_BOARD_DOWN, ZAMOKU_BOARD_LEFT, ZAMOKU_BOARD_RIGHT}) {
                Step next{queue[at].state, queue[at].first < 0 ? m : queue[at].first};
                ZAMOKU_KanaBoard_move(&next.state, static_cast<ZAMOKU_BoardMove>(m));
                if (arrived(next.state)) {
                    act(static_cast<ZAMOKU_BoardMove>(next.first));
                    return go(column, row, page);
                }
                if (seen.insert(here(next.state)).second) queue.push_back(next);
            }
        fail("no way to the cell");
    }

    // Where each kana is, and under which toggle, read off the board itself.
    void find_kana()
    {
        for (int toggle = 0; toggle <= 3; toggle++) {
            if (toggle > 0) press_toggle(toggle);
            for (int c = 0; c < 10; c++)
                for (int r = 0; r < ZAMOKU_BOARD_ROWS; r++)
                    if (const ZAMOKU_Char *label = ZAMOKU_KanaBoard_get_cell_Str(board_, c, r))
                        places_.emplace(label[0], Place{c, r, toggle});
            if (toggle > 0) press_toggle(toggle);
        }
        presses = 0;
    }

    void press_toggle(int toggle)
    {
        go(10, toggle - 1);
        act(ZAMOKU_BOARD_PRESS);
    }

    void type_kana(ZAMOKU_Char k)
    {
        auto it = places_.find(k);
        if (it == places_.end()) fail("a kana the board has not");
        if (it->second.toggle > 0) press_toggle(it->second.toggle);
        go(it->second.column, it->second.row);
        act(ZAMOKU_BOARD_PRESS);
    }

    // The extra row's cell that shows word, or -1.
    int in_extra_row(const std::vector<ZAMOKU_Char> &word)
    {
        if (ZAMOKU_KanaBoard_get_rows(board_) <= ZAMOKU_BOARD_ROWS) return -1;
        for (int i = 0; i < ZAMOKU_BOARD_EXTRA_CELLS; i++) {
            const ZAMOKU_Char *s = ZAMOKU_KanaBoard_get_cell_Str(board_, i, ZAMOKU_BOARD_ROWS);
            if (s != nullptr && std::vector<ZAMOKU_Char>(s, s + ZAMOKU_Str_len(s)) == word) return i;
        }
        return -1;
    }

    void choose(int cell)
    {
        go(cell, ZAMOKU_BOARD_ROWS);
        act(ZAMOKU_BOARD_PRESS);
    }

    // Kana by kana until the word is offered; else converted and chosen.
    void type_word(const std::vector<ZAMOKU_Char> &reading, const std::vector<ZAMOKU_Char> &word)
    {
        for (ZAMOKU_Char k : reading) {
            type_kana(k);
            int cell = in_extra_row(word);
            if (cell >= 0) return choose(cell);
        }
        act(ZAMOKU_BOARD_CONVERT);
        int cell = in_extra_row(word);
        if (cell < 0) fail("a word not among the first candidates");
        choose(cell);
    }

    ZAMOKU_KanaBoard *board_;
    ZAMOKU_Context *context_;
    std::map<ZAMOKU_Char, Place> places_;
};

struct Tally {
    long presses = 0, chars = 0;
};

// The whole set typed into a fresh dictionary and context, the line
// checked against the text.
Tally type_all(bool completion)
{
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    if (ZAMOKU_Dict_load(dict, ZAMOKU_DATA_DIR "/starter.dict.utf8", 0) != 1) fail("no starter dictionary");
    Tally t;
    for (const char *s : sentences) {
        ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, rules, keys, 1);
        {
            Typist typist(ctx, completion);
            typist.type_sentence(s);
            t.presses += typist.presses;
        }
        char buf[1024];
        if (ZAMOKU_Context_get_str(ctx, buf, sizeof buf) == nullptr) fail("no line");
        t.chars += static_cast<long>(chars_of(buf).size());
        std::string want;
        std::istringstream words(s);
        for (std::string w; words >> w;) want += w.find('=') == std::string::npos ? w : w.substr(w.find('=') + 1);
        if (want != buf) fail("typed \"" + std::string(buf) + "\" for \"" + want + "\"");
        ZAMOKU_Context_delete(ctx);
    }
    ZAMOKU_Dict_delete(dict);
    return t;
}

void BM_type_sentences(benchmark::State &state)
{
    Tally t;
    for (auto _ : state) t = type_all(state.range(0) != 0);
    state.counters["presses_per_char"] = static_cast<double>(t.presses) / static_cast<double>(t.chars);
}
BENCHMARK(BM_type_sentences)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the first completion over a large system image costs: its reading
// order is searched where it lies, and only the readings offered come into
// the map.  A plain first lookup of the reading typed is the yardstick.
enum class First { nothing, completion, lookup };

void load_image(benchmark::State &state, First first)
{
    ZAMOKU_Char ka[] = {0x304B, 0};  // か
    for (auto _ : state) {
        ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
        if (ZAMOKU_Dict_load(dict, ZAMOKU_DATA_DIR "/ipadic.utf8.dict.img", 0) != 1) {
            state.SkipWithError("no IPADIC image");
            ZAMOKU_Dict_delete(dict);
            return;
        }
        ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, rules, keys, 1);
        ZAMOKU_Context_begin_reading(ctx);
        ZAMOKU_Context_input_kana(ctx, ka[0]);
        if (first == First::completion) {
            const ZAMOKU_Char *word = ZAMOKU_Context_get_completion_Str(ctx, 0);
            if (word == nullptr) state.SkipWithError("no completion of ka");
            benchmark::DoNotOptimize(word);
        } else if (first == First::lookup) {
            ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, ka);
            if (item == nullptr) state.SkipWithError("no candidate of ka");
            benchmark::DoNotOptimize(item);
            ZAMOKU_DictItem_delete(item);
        }
        ZAMOKU_Context_delete(ctx);
        ZAMOKU_Dict_delete(dict);
    }
}
void BM_image_load(benchmark::State &state) { load_image(state, First::nothing); }
void BM_image_load_first_completion(benchmark::State &state) { load_image(state, First::completion); }
void BM_image_load_first_lookup(benchmark::State &state) { load_image(state, First::lookup); }
BENCHMARK(BM_image_load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_image_load_first_completion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_image_load_first_lookup)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    if (TTF_Init() != 0) fail(TTF_GetError());
    font = TTF_OpenFont(font_path, 20);
    rules = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
    keys = ZAMOKU_Keybind_new();
    if (font == nullptr || rules == nullptr || keys == nullptr) fail("no font, rules or bindings");
    ZAMOKU_Keybind_set_default_key(keys);

    Tally without = type_all(false), with = type_all(true);
    double per_without = static_cast<double>(without.presses) / static_cast<double>(without.chars);
    double per_with = static_cast<double>(with.presses) / static_cast<double>(with.chars);
    std::printf("presses: %ld without completion, %ld with, for %ld characters\n", without.presses, with.presses,
                without.chars);
    std::printf("ratio %-40s / %-32s = %7.3f   goal at most 0.70 (%.2f and %.2f presses a character)\n",
                "presses with completion", "presses without", per_with / per_without, per_with, per_without);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("BM_type_sentences/1", "BM_type_sentences/0");
    reporter.ratio("BM_image_load_first_completion", "BM_image_load");
    reporter.ratio("BM_image_load_first_completion", "BM_image_load_first_lookup",
                   "at most 50 (sorting every reading here took thousands)");
    TTF_CloseFont(font);
    TTF_Quit();
    return 0;
}
