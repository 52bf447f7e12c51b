// SPDX-License-Identifier: Zlib
// Input without a keyboard: kana put into the reading, the okurigana or
// the line; the reading, candidates and completions read and chosen by
// number; commands run by name; in every mode and inside registrations.
// Scenarios run over a small fixture dictionary in UTF-8; kana input is
// checked in the three encodings against iconv.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

const char *const fixture =
    "かんじ /漢字/感じ/幹事/\n"
    "かんじょう /感情/勘定/\n"
    "かんたん /簡単/\n"
    "かんたんな /簡単な/\n"
    "かk /書/描/\n"
    "かt /勝/\n"
    "かんj /感/\n"
    "しんz /信/\n"
    "あめ /雨/\n"
    "なに /何/\n"
    "なん /何/南/\n"
    "げーむ /ゲーム/\n"
    "すうじ /1/2/3/4/5/6/7/8/9/10/11/12/\n"
    "abc /ABC/\n"
    "から /\n";

std::string utf8(const ZAMOKU_Char *s)
{
    if (s == nullptr) return "-";
    std::vector<char> buf(6 * ZAMOKU_Str_len(s) + 1);
    return ZAMOKU_Str_to_cstr(s, buf.data(), buf.size()) ? buf.data() : "(unwritable)";
}

const char *mode_name(ZAMOKU_Mode m)
{
    static const char *names[] = {"kakutei", "henkan-on", "okuri", "active", "latin", "jisx0208", "abbrev"};
    return static_cast<unsigned>(m) < ZAMOKU_MODE_COUNT ? names[m] : "invalid";
}

// The characters of a UTF-8 text, decoded in the current encoding (UTF-8).
std::vector<ZAMOKU_Char> chars_of(const std::string &s)
{
    StrPtr str(ZAMOKU_Str_new2(s.c_str()));
    return chars(str.get());
}

class BoardInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.ok());
        dict_path_ = tmp_.dir() + "/fixture.dict";
        FILE *f = std::fopen(dict_path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(fixture, f);
        std::fclose(f);
        rules_.reset(ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8"));
        ASSERT_NE(rules_, nullptr);
        keys_.reset(ZAMOKU_Keybind_new());
        ZAMOKU_Keybind_set_default_key(keys_.get());
        fresh(1);
    }

    // A fresh dictionary as loaded and a context over it.
    void fresh(int use_minibuffer)
    {
        ctx_.reset();
        dict_.reset(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(dict_.get(), dict_path_.c_str(), 0), 1);
        ctx_.reset(ZAMOKU_Context_new(dict_.get(), rules_.get(), keys_.get(), use_minibuffer));
    }

    void type(const std::string &keys)
    {
        for (char k : keys) ZAMOKU_Context_input_key(ctx_.get(), k);
    }

    // Runs one step of a script; its result (1 or 0).
    //   B begin_reading   O begin_okurigana   cN choose candidate N
    //   pN choose completion N   @name run_command   'keys typed as ASCII
    //   #hex input_kana of that code   other text: each character input as kana
    int step(const std::string &t)
    {
        ZAMOKU_Context *c = ctx_.get();
        if (t == "B") return ZAMOKU_Context_begin_reading(c);
        if (t == "O") return ZAMOKU_Context_begin_okurigana(c);
        if (t[0] == 'c') return ZAMOKU_Context_choose_candidate(c, std::stoi(t.substr(1)));
        if (t[0] == 'p') return ZAMOKU_Context_choose_completion(c, std::stoi(t.substr(1)));
        if (t[0] == '@') return ZAMOKU_Context_run_command(c, t.c_str() + 1);
        if (t[0] == '\'') {
            type(t.substr(1));
            return 1;
        }
        if (t[0] == '#') return ZAMOKU_Context_input_kana(c, static_cast<ZAMOKU_Char>(std::stoul(t.substr(1), nullptr, 16)));
        int all = 1;
        for (ZAMOKU_Char k : chars_of(t)) all &= ZAMOKU_Context_input_kana(c, k);
        return all;
    }

    // Runs a script of steps separated by spaces; a step marked ! must fail.
    void run(const std::string &script)
    {
        size_t at = 0;
        while (at < script.size()) {
            size_t end = script.find(' ', at);
            if (end == std::string::npos) end = script.size();
            std::string t = script.substr(at, end - at);
            at = end + 1;
            if (t.empty()) continue;
            bool fails = t[0] == '!';
            if (fails) t = t.substr(1);
            EXPECT_EQ(step(t), fails ? 0 : 1) << "step " << t;
        }
    }

    std::string line()
    {
        char buf[4096];
        return ZAMOKU_Context_get_str(ctx_.get(), buf, sizeof buf) ? buf : "(too long)";
    }
    std::string display() { return utf8(ZAMOKU_Context_get_display_Str(ctx_.get())); }
    ZAMOKU_Context *key_taker()
    {
        ZAMOKU_Context *c = ctx_.get();
        while (ZAMOKU_Context_get_registration_context(c) != nullptr) c = ZAMOKU_Context_get_registration_context(c);
        return c;
    }

    EncodingScope enc_{ZAMOKU_UTF8};
    TempDir tmp_{"zamoku_board"};
    std::string dict_path_;
    RulesPtr rules_;
    KeybindPtr keys_;
    DictPtr dict_;
    ContextPtr ctx_;
};

struct Scenario {
    const char *keys;    // typed first, as ASCII
    const char *script;  // then the steps of BoardInput::run
    const char *line, *display, *reading, *mode;
    int depth;           // registrations open at the end
};

const Scenario scenarios[] = {
    // kakutei: kana into the line, katakana as given or as the context writes
    {"", "あい", "あい", "あい", "-", "kakutei", 0},
    {"", "アイ", "アイ", "アイ", "-", "kakutei", 0},
    {"q", "あい", "アイ", "アイ", "-", "kakutei", 0},
    {"", "げーむ", "げーむ", "げーむ", "-", "kakutei", 0},
    {"n", "あ", "んあ", "んあ", "-", "kakutei", 0},         // pending romaji close first
    {"", "!#41 !#4E00 !#0", "", "", "-", "kakutei", 0},      // no kana: refused
    // a reading, kept in hiragana, converted and chosen by number
    {"", "B かんじ", "", "▽かんじ", "かんじ", "henkan-on", 0},
    {"", "B カンジ", "", "▽かんじ", "かんじ", "henkan-on", 0},
    {"q", "B かんじ", "", "▽カンジ", "かんじ", "henkan-on", 0},
    {"", "B B かんじ", "", "▽かんじ", "かんじ", "henkan-on", 0},  // begun twice is begun once
    {"", "B かんじ @space", "", "▼漢字", "かんじ", "active", 0},
    {"", "B かんじ @space c2", "幹事", "幹事", "-", "kakutei", 0},
    {"", "B かんじ @space !c3 !c-1", "", "▼漢字", "かんじ", "active", 0},
    {"", "B かんじ @space @space @kettei", "感じ", "感じ", "-", "kakutei", 0},
    {"", "B げーむ @space", "", "▼ゲーム", "げーむ", "active", 0},
    {"Kan", "じ", "", "▽かんじ", "かんじ", "henkan-on", 0},   // romaji then kana
    {"Ka", "B", "か", "か▽", "", "henkan-on", 0},           // a new reading commits the one typed
    {"", "B あめ @space B な", "雨", "雨▽な", "な", "henkan-on", 0},
    {"", "B あめ @space い", "雨い", "雨い", "-", "kakutei", 0},  // kana commit the candidate
    {"", "!c0 B !c0", "", "▽", "", "henkan-on", 0},
    // okurigana: looked up at its first kana, a small tsu with the next
    {"", "B か O く", "", "▼書く", "かく", "active", 0},
    {"", "B か O く c1", "描く", "描く", "-", "kakutei", 0},
    {"", "B か O っ", "", "▽か*っ", "かっ", "okuri", 0},
    {"", "B か O った", "", "▼勝った", "かった", "active", 0},
    {"", "B かん O じ", "", "▼感じ", "かんじ", "active", 0},  // filed under j
    {"", "B しん O じ", "", "▼信じ", "しんじ", "active", 0},  // filed under z
    {"", "B か O め", "", "▽かめ", "かめ", "henkan-on", 0},    // none: the kana join the reading
    {"", "B か O !ー", "", "▽か*", "か", "okuri", 0},
    {"", "B か O 'ku", "", "▼書く", "かく", "active", 0},      // or its first key
    {"", "!O B !O", "", "▽", "", "henkan-on", 0},
    {"", "B か O !B", "", "▽か*", "か", "okuri", 0},
    {"Kak", "O", "", "▽か*", "か", "okuri", 0},               // pending romaji dropped by the rules
    // candidates on a page of the minibuffer wait for a choice
    {"Suuji     ", "!い !B c5", "6", "6", "-", "kakutei", 0},
    {"Suuji     ", "c11 !c12", "12", "12", "-", "kakutei", 0},
    // latin, full-width latin and abbreviation modes
    {"l", "あ", "あ", "あ", "-", "latin", 0},
    {"l", "B か", "", "▽か", "か", "henkan-on", 0},
    {"L", "ア", "ア", "ア", "-", "jisx0208", 0},
    {"/ab", "か", "", "▽abか", "abか", "abbrev", 0},
    {"/abc", "@space", "", "▼ABC", "abc", "active", 0},
    {"/abc", "B", "abc", "abc▽", "", "henkan-on", 0},
    // commands by name
    {"", "!@nosuch @latin-mode", "", "", "-", "latin", 0},
    {"", "B か @keyboard-quit", "", "", "-", "kakutei", 0},
    {"", "@graph-char @upper-char", "", "", "-", "kakutei", 0},  // no key character: nothing typed
    {"", "あい @backward-delete-char", "あ", "あ", "-", "kakutei", 0},
    // registrations: the calls act on the innermost
    {"Kara ", "B あめ", "", "▽から", "あめ", "henkan-on", 1},
    {"Kara ", "B あめ @space @kettei @kettei", "雨", "雨", "-", "kakutei", 0},
    {"Kara ", "B なし @space B か", "", "▽から", "か", "henkan-on", 2},
    {"Kara ", "B なし @space あ @kettei @kettei", "あ", "あ", "-", "kakutei", 0},
    {"Kara ", "B なし @space @keyboard-quit", "", "▽から", "なし", "henkan-on", 1},
};

} // namespace

TEST_F(BoardInput, Scenarios)
{
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(std::string("keys \"") + s.keys + "\", script \"" + s.script + "\"");
        fresh(1);
        type(s.keys);
        run(s.script);
        EXPECT_EQ(line(), s.line);
        EXPECT_EQ(display(), s.display);
        EXPECT_EQ(utf8(ZAMOKU_Context_get_reading_Str(ctx_.get())), s.reading);
        EXPECT_STREQ(mode_name(ZAMOKU_Context_get_mode(key_taker())), s.mode);
        EXPECT_EQ(ZAMOKU_Context_get_registration_depth(ctx_.get()), s.depth);
    }
}

// The candidates read by number are those the keys step through, and a
// choice is learnt as a committed one: first at the next conversion.
TEST_F(BoardInput, CandidatesReadAndChosenAsKeysWouldCommitThem)
{
    run("B かんじ @space");
    std::vector<std::string> read;
    for (int i = 0; ZAMOKU_Context_get_candidate_Str(ctx_.get(), i) != nullptr; i++)
        read.push_back(utf8(ZAMOKU_Context_get_candidate_Str(ctx_.get(), i)));
    EXPECT_EQ(read, (std::vector<std::string>{"漢字", "感じ", "幹事"}));
    EXPECT_EQ(static_cast<int>(read.size()), ZAMOKU_Context_get_candidate_count(ctx_.get()));
    run("c2 B かんじ @space");
    EXPECT_EQ(utf8(ZAMOKU_Context_get_candidate_Str(ctx_.get(), 0)), "幹事");
    EXPECT_EQ(ZAMOKU_Context_get_candidate_Str(ctx_.get(), 3), nullptr);
    EXPECT_EQ(ZAMOKU_Context_get_candidate_Str(ctx_.get(), -1), nullptr);
}

// --- completion ------------------------------------------------------------------------

struct CompletionCase {
    const char *learn;   // a script run first, to teach the dictionary
    const char *typed;   // the reading typed as kana
    const char *offered; // the completions in order, each followed by /
};

const CompletionCase completion_cases[] = {
    // the file's order of readings; each reading's words in order
    {"", "かん", "漢字/感じ/幹事/感情/勘定/簡単/簡単な/"},
    {"", "かんじ", "漢字/感じ/幹事/感情/勘定/"},
    {"", "かんた", "簡単/簡単な/"},
    {"", "な", "何/南/"},                 // 何 of なん offered once
    {"", "か", "漢字/感じ/幹事/感情/勘定/簡単/簡単な/"},  // okurigana entries complete nothing
    {"", "ぬ", ""},
    {"", "すう", "1/2/3/4/5/6/7/8/9/10/11/12/"},  // more words than one walk keeps
    // a word the user chose brings its reading first, the word at its head
    {"B かんじょう @space c1", "かん", "勘定/感情/漢字/感じ/幹事/簡単/簡単な/"},
    {"B かんたん p1", "かん", "簡単な/漢字/感じ/幹事/感情/勘定/簡単/"},
    // a registered reading is offered once registered
    {"B かんさい @space か @kettei", "かん", "か/漢字/感じ/幹事/感情/勘定/簡単/簡単な/"},
};

TEST_F(BoardInput, CompletionsAreRankedByLearningAndDictionaryOrder)
{
    for (const CompletionCase &k : completion_cases) {
        SCOPED_TRACE(std::string("after \"") + k.learn + "\", typed " + k.typed);
        fresh(1);
        run(k.learn);
        run(std::string("B ") + k.typed);
        std::string offered;
        for (int i = 0; i < 20; i++)
            if (const ZAMOKU_Char *w = ZAMOKU_Context_get_completion_Str(ctx_.get(), i)) offered += utf8(w) + "/";
        EXPECT_EQ(offered, k.offered);
    }
}

// What a completion worked out is kept between calls: each change to the
// dictionary must show in the next completion of the same typed reading.
TEST_F(BoardInput, CompletionsFollowEachChangeToTheDictionary)
{
    const std::string more = tmp_.dir() + "/more.dict";
    FILE *f = std::fopen(more.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("かんこく /韓国/\n", f);
    std::fclose(f);
    auto chars_z = [](const char *s) {
        std::vector<ZAMOKU_Char> c = chars_of(s);
        c.push_back(0);
        return c;
    };
    struct {
        const char *what;
        std::function<void(ZAMOKU_Dictionary *)> change;
        const char *offered;
    } cases[] = {
        {"a commit", [&](ZAMOKU_Dictionary *d) {
             ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, chars_z("かんたん").data());
             ASSERT_NE(item, nullptr);
             ZAMOKU_DictItem_commit(item);
             ZAMOKU_DictItem_delete(item);
         }, "簡単/漢字/感じ/幹事/感情/勘定/簡単な/"},
        {"a registration", [&](ZAMOKU_Dictionary *d) {
             std::vector<ZAMOKU_Char> r = chars_z("かんさい");
             ZAMOKU_Dict_add_empty_yomi(d, ZAMOKU_Str_new(r.data()));
             ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, r.data());
             ASSERT_NE(item, nullptr);
             EXPECT_EQ(ZAMOKU_DictItem_register_word(item, chars_z("関西").data()), 1);
             ZAMOKU_DictItem_delete(item);
         }, "関西/漢字/感じ/幹事/感情/勘定/簡単/簡単な/"},
        {"a system load", [&](ZAMOKU_Dictionary *d) { EXPECT_EQ(ZAMOKU_Dict_load(d, more.c_str(), 0), 1); },
         "漢字/感じ/幹事/感情/勘定/簡単/簡単な/韓国/"},
        {"a user load", [&](ZAMOKU_Dictionary *d) { EXPECT_EQ(ZAMOKU_Dict_load(d, more.c_str(), 1), 1); },
         "韓国/漢字/感じ/幹事/感情/勘定/簡単/簡単な/"},
    };
    auto offered = [&] {
        std::string all;
        for (int i = 0; i < 20; i++)
            if (const ZAMOKU_Char *w = ZAMOKU_Context_get_completion_Str(ctx_.get(), i)) all += utf8(w) + "/";
        return all;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh(1);
        run("B かん");
        ASSERT_EQ(offered(), "漢字/感じ/幹事/感情/勘定/簡単/簡単な/");
        c.change(dict_.get());
        EXPECT_EQ(offered(), c.offered);
    }
}

TEST_F(BoardInput, ChoosingACompletionCommitsItsWord)
{
    run("B かん");
    EXPECT_EQ(ZAMOKU_Context_choose_completion(ctx_.get(), 99), 0);
    EXPECT_EQ(display(), "▽かん");
    ASSERT_EQ(ZAMOKU_Context_choose_completion(ctx_.get(), 4), 1);
    EXPECT_EQ(line(), "勘定");
    EXPECT_EQ(ZAMOKU_Context_get_mode(ctx_.get()), ZAMOKU_J_KAKUTEI_MODE);
    EXPECT_EQ(ZAMOKU_Context_get_reading_Str(ctx_.get()), nullptr);
    EXPECT_EQ(ZAMOKU_Context_get_completion_Str(ctx_.get(), 0), nullptr);  // no reading typed
    // An abbreviation completes from the latin readings.
    type("/ab");
    EXPECT_EQ(utf8(ZAMOKU_Context_get_completion_Str(ctx_.get(), 0)), "ABC");
}

// --- encodings ---------------------------------------------------------------------------

// Every hiragana, the long-vowel mark and their katakana go into the line
// as given and into a reading as hiragana, in each encoding.
TEST(BoardInputEncodings, EveryKanaInEachEncoding)
{
    const std::string hiragana =
        "ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとどなにぬねのはばぱひびぴふぶぷへべぺほぼぽ"
        "まみむめもゃやゅゆょよらりるれろゎわゐゑをんー";
    const std::string katakana =
        "ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトドナニヌネノハバパヒビピフブプヘベペホボポ"
        "マミムメモャヤュユョヨラリルレロヮワヰヱヲンー";
    const struct {
        ZAMOKU_Encoding enc;
        const char *charset, *suffix;
    } encodings[] = {{ZAMOKU_EUCJP, "EUC-JP", "eucjp"}, {ZAMOKU_UTF8, "UTF-8", "utf8"}, {ZAMOKU_SJIS, "SJIS", "sjis"}};
    for (const auto &e : encodings) {
        SCOPED_TRACE(e.charset);
        EncodingScope scope(e.enc);
        RulesPtr rules(ZAMOKU_RomKanaRuleTable_new((std::string(ZAMOKU_DATA_DIR "/romkana.") + e.suffix).c_str()));
        ASSERT_NE(rules, nullptr);
        DictPtr dict(ZAMOKU_Dict_new());
        KeybindPtr keys(ZAMOKU_Keybind_new());
        ContextPtr ctx(ZAMOKU_Context_new(dict.get(), rules.get(), keys.get(), 1));
        const std::string hira = convert(hiragana, e.charset, "UTF-8"), kata = convert(katakana, e.charset, "UTF-8");
        StrPtr h(ZAMOKU_Str_new2(hira.c_str())), k(ZAMOKU_Str_new2(kata.c_str()));
        for (ZAMOKU_Char c : chars(h.get())) EXPECT_EQ(ZAMOKU_Context_input_kana(ctx.get(), c), 1) << std::hex << c;
        for (ZAMOKU_Char c : chars(k.get())) EXPECT_EQ(ZAMOKU_Context_input_kana(ctx.get(), c), 1) << std::hex << c;
        char buf[4096];
        ASSERT_NE(ZAMOKU_Context_get_str(ctx.get(), buf, sizeof buf), nullptr);
        EXPECT_EQ(std::string(buf), hira + kata);
        ASSERT_EQ(ZAMOKU_Context_begin_reading(ctx.get()), 1);
        for (ZAMOKU_Char c : chars(k.get())) EXPECT_EQ(ZAMOKU_Context_input_kana(ctx.get(), c), 1) << std::hex << c;
        EXPECT_EQ(chars(ZAMOKU_Context_get_reading_Str(ctx.get())), chars(h.get()));
    }
}
