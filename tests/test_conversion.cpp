// SPDX-License-Identifier: Zlib
// Conversion end to end: readings and okurigana, candidate selection inline
// and in the minibuffer, commit with learning, word registration (nested
// too), and the latin, full-width latin and abbreviation modes.  Scenarios
// run over a small fixture dictionary and the project's rule file in UTF-8.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <cstring>
#include <string>
#include <unistd.h>

#include "test_util.h"

namespace {

// Twelve candidates for paging; one candidate for registration after the
// last; okurigana entries for k, i, j and t.
const char *const fixture =
    "かんじ /漢字/感じ/幹事/\n"
    "かk /書/描/\n"
    "かi /買/飼/\n"
    "かんj /感/\n"
    "かt /勝/\n"
    "あめ /雨/\n"
    "すうじ /1/2/3/4/5/6/7/8/9/10/11/12/\n"
    "abc /ABC/エービーシー/\n"
    "から /\n";  // a reading without candidates counts as not found

std::string utf8(const ZAMOKU_Char *s)
{
    if (s == nullptr) return "(null)";
    std::vector<char> buf(6 * ZAMOKU_Str_len(s) + 1);
    return ZAMOKU_Str_to_cstr(s, buf.data(), buf.size()) ? buf.data() : "(unwritable)";
}

const char *mode_name(ZAMOKU_Mode m)
{
    static const char *names[] = {"kakutei", "henkan-on", "okuri", "active", "latin", "jisx0208", "abbrev"};
    return static_cast<unsigned>(m) < ZAMOKU_MODE_COUNT ? names[m] : "invalid";
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.ok());
        dir_ = tmp_.dir();
        dict_path_ = dir_ + "/fixture.dict";
        FILE *f = std::fopen(dict_path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(fixture, f);
        std::fclose(f);
        rules_ = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
        ASSERT_NE(rules_, nullptr);
        keys_ = ZAMOKU_Keybind_new();
        ZAMOKU_Keybind_set_default_key(keys_);
        dict_ = ZAMOKU_Dict_new();
        ASSERT_EQ(ZAMOKU_Dict_load(dict_, dict_path_.c_str(), 0), 1);
    }
    void TearDown() override
    {
        ZAMOKU_Context_delete(ctx_);
        ZAMOKU_Dict_delete(dict_);
        ZAMOKU_Keybind_delete(keys_);
        ZAMOKU_RomKanaRuleTable_delete(rules_);
    }

    void start(int use_minibuffer)
    {
        ZAMOKU_Context_delete(ctx_);
        ctx_ = ZAMOKU_Context_new(dict_, rules_, keys_, use_minibuffer);
    }

    // Types keys as ASCII characters, checking the context after each.
    void type(const std::string &keys)
    {
        for (char k : keys) {
            ZAMOKU_Context_input_key(ctx_, k);
            check_consistent();
            if (HasFatalFailure()) return;
        }
    }

    void check_consistent()
    {
        int depth = 0;
        for (ZAMOKU_Context *c = ctx_; c != nullptr; c = c->child_context, depth++) {
            ASSERT_LE(depth, ZAMOKU_MAX_REGISTRATION_DEPTH);
            if (c->child_context) {
                ASSERT_EQ(c->child_context->parent_context, c);
                ASSERT_EQ(c->child_context->use_minibuffer, 0);
            }
            ASSERT_GE(c->cursor_pos, 0);
            ASSERT_LE(c->cursor_pos, c->str->len);
            ASSERT_LT(static_cast<unsigned>(c->mode), 7u);
            ASSERT_EQ(c->dict_item != nullptr, c->mode == ZAMOKU_J_HENKAN_ACTIVE_MODE);
            if (c->mode == ZAMOKU_J_HENKAN_ON_MODE || c->mode == ZAMOKU_ABBREV_MODE) {
                ASSERT_EQ(c->reading_cursor, c->reading->len);
            }
            for (ZAMOKU_Char ch : chars(c->str->buf)) ASSERT_NE(ch, ZAMOKU_NO_JISX0208);
        }
    }

    std::string line()
    {
        char buf[4096];
        return ZAMOKU_Context_get_str(ctx_, buf, sizeof buf) ? buf : "(too long)";
    }
    std::string display() { return utf8(ZAMOKU_Context_get_display_Str(ctx_)); }
    std::string minibuffer()
    {
        const ZAMOKU_Char *m = ZAMOKU_Context_get_minibuffer_Str(ctx_);
        return m ? utf8(m) : "";
    }

    // The candidates of a reading in order, with a * for those to be saved.
    std::string candidates(const char *reading)
    {
        StrPtr r(ZAMOKU_Str_new2(reading));
        ZAMOKU_HashElement *entry = zamoku_dict_entry(dict_, r.get());
        if (entry == nullptr) return "(none)";
        ZAMOKU_StrList *list = entry->vals;
        std::string s;
        for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
            s += utf8(e->val) + (e->save ? "*" : "") + "/";
        return s;
    }

    EncodingScope enc_{ZAMOKU_UTF8};
    TempDir tmp_{"zamoku_conv"};
    std::string dir_, dict_path_;
    ZAMOKU_RomKanaRuleTable *rules_ = nullptr;
    ZAMOKU_Keybind *keys_ = nullptr;
    ZAMOKU_Dictionary *dict_ = nullptr;
    ZAMOKU_Context *ctx_ = nullptr;
};

struct Scenario {
    const char *keys;  // ASCII: \r RET (kettei), \n C-j (kakutei), \a C-g, \b BS
    int use_minibuffer;
    const char *line, *display, *minibuffer, *mode;
};

// Upper-case letters start a reading; space converts; RET commits.
const Scenario scenarios[] = {
    // plain conversion and stepping
    {"Kanji", 1, "", "▽かんじ", "", "henkan-on"},
    {"Kanji ", 1, "", "▼漢字", "", "active"},
    {"Kanji  ", 1, "", "▼感じ", "", "active"},
    {"Kanji   x", 1, "", "▼感じ", "", "active"},
    {"Kanji x", 1, "", "▼漢字", "", "active"},  // previous on the first stays
    {"Kanji \r", 1, "漢字", "漢字", "", "kakutei"},
    {"Kanji   \n", 1, "幹事", "幹事", "", "kakutei"},
    {"Kanji a", 1, "漢字あ", "漢字あ", "", "kakutei"},       // a text key commits and goes on
    {"Kanji K", 1, "漢字", "漢字▽k", "", "henkan-on"},
    {"Kanji q", 1, "漢字", "漢字", "", "kakutei"},           // q commits, then switches the kana
    {"Kanji qka", 1, "漢字カ", "漢字カ", "", "kakutei"},
    {"Kanji \b", 1, "漢", "漢", "", "kakutei"},             // commit, then delete its last character
    {"Kanji  \a", 1, "", "▽かんじ", "", "henkan-on"},        // cancel shows the reading again
    {"Kanji  \a ", 1, "", "▼漢字", "", "active"},            // and converts afresh from the first
    // okurigana
    {"KaKu", 1, "", "▼書く", "", "active"},
    {"KaKu\r", 1, "書く", "書く", "", "kakutei"},
    {"KaKu \r", 1, "描く", "描く", "", "kakutei"},
    {"KaI", 1, "", "▼買い", "", "active"},
    {"KanJi", 1, "", "▼感じ", "", "active"},
    {"KaTta", 1, "", "▼勝った", "", "active"},
    {"KaK", 1, "", "▽か*k", "", "okuri"},
    {"KaK \r\n", 1, "", "▽か*k", "", "okuri"},  // space, RET and C-j wait for the okurigana
    {"KaK\b", 1, "", "▽か", "", "henkan-on"},
    {"KaK\b\b", 1, "", "▽", "", "henkan-on"},
    {"KaK\a", 1, "", "", "", "kakutei"},
    // no かm, no しt: the kana typed stay in the reading, and typing goes on
    {"KaMe", 1, "", "▽かめ", "", "henkan-on"},
    {"ShiTe", 1, "", "▽して", "", "henkan-on"},
    {"ShiTeimasu", 1, "", "▽しています", "", "henkan-on"},
    {"ShiTeimasu\n", 1, "しています", "しています", "", "kakutei"},
    {"KaMe\b", 1, "", "▽か", "", "henkan-on"},
    {"KaMe ", 1, "", "▽かめ", "", "henkan-on"},       // looked up as かめ: not found, registration
    {"KaSSa", 1, "", "▽かっさ", "", "henkan-on"},      // the doubled consonant's kana stays too
    {"KK", 1, "", "▽っk", "", "henkan-on"},   // no okurigana before the reading has a kana
    // the reading committed as kana, taken back, cancelled
    {"Kan\n", 1, "か", "か", "", "kakutei"},
    {"Kanq", 1, "カン", "カン", "", "kakutei"},
    {"qKanq", 1, "かん", "かん", "", "kakutei"},
    {"qKan\n", 1, "カ", "カ", "", "kakutei"},
    {"Kak\b\b", 1, "", "▽", "", "henkan-on"},
    {"Kak\b\b\b", 1, "", "", "", "kakutei"},
    {"K\a", 1, "", "", "", "kakutei"},
    {"Kara ", 1, "", "▽から", "", "henkan-on"},  // empty list: registration, shown in the minibuffer
    // candidates in the minibuffer, seven a page
    {"Suuji    ", 1, "", "▼4", "", "active"},  // the fourth candidate is the last inline
    {"Suuji     ", 1, "", "▼", "A:5 S:6 D:7 F:8 J:9 K:10 L:11 ", "active"},
    {"Suuji      ", 1, "", "▼", "A:12 ", "active"},
    {"Suuji      x", 1, "", "▼", "A:5 S:6 D:7 F:8 J:9 K:10 L:11 ", "active"},
    {"Suuji      xx", 1, "", "▼4", "", "active"},
    {"Suuji     d", 1, "7", "7", "", "kakutei"},
    {"Suuji     l", 1, "11", "11", "", "kakutei"},
    {"Suuji      s", 1, "", "▼", "A:12 ", "active"},  // no candidate under S on this page
    {"Suuji     Aqz\r\n", 1, "", "▼", "A:5 S:6 D:7 F:8 J:9 K:10 L:11 ", "active"},
    {"Suuji       ", 1, "", "▼", "", "active"},       // past the last: registration opens
    {"Suuji            ", 0, "", "▼12", "", "active"}, // without a minibuffer, all inline
    // latin, full-width latin, abbreviation
    {"lHello q/x\n", 1, "Hello q/x", "Hello q/x", "", "kakutei"},
    {"kl", 1, "", "", "", "latin"},
    {"lab\a", 1, "ab", "ab", "", "latin"},  // keyboard-quit does not leave latin mode
    {"LAb c\n", 1, "Ａｂ　ｃ", "Ａｂ　ｃ", "", "kakutei"},
    {"Kanl", 1, "か", "か", "", "latin"},
    {"/abc ", 1, "", "▼ABC", "", "active"},
    {"/abc  \r", 1, "エービーシー", "エービーシー", "", "kakutei"},
    {"/abc\n", 1, "abc", "abc", "", "kakutei"},
    {"/ab\b", 1, "", "▽a", "", "abbrev"},
    {"/\n", 1, "", "", "", "kakutei"},
    {"/\b", 1, "", "", "", "kakutei"},
    {"/ab\a", 1, "", "", "", "kakutei"},
    {"/ABC ", 1, "", "▽ABC", "", "abbrev"},  // looked up as typed: not found, registration
    {"\r", 1, "", "", "", "kakutei"},         // kettei at the top does nothing
};

} // namespace

TEST_F(Conversion, Scenarios)
{
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(std::string("keys \"") + s.keys + "\"");
        ZAMOKU_Dict_delete(dict_);  // every row starts from the fixture as loaded
        dict_ = ZAMOKU_Dict_new();
        ASSERT_EQ(ZAMOKU_Dict_load(dict_, dict_path_.c_str(), 0), 1);
        start(s.use_minibuffer);
        type(s.keys);
        if (HasFatalFailure()) return;
        EXPECT_EQ(line(), s.line);
        EXPECT_EQ(display(), s.display);
        EXPECT_EQ(minibuffer(), s.minibuffer);
        EXPECT_STREQ(mode_name(ctx_->mode), s.mode);
    }
}

// --- the page indicator ---------------------------------------------------------------

// Candidate counts around the page boundaries: one past the inline ones
// (one page of one), a first page exactly full, a second page of one (す
// うじ of the fixture, twelve), and forty: six pages, the last of one.
std::string paging_dictionary()
{
    auto words = [](const char *reading, const char *stem, int n) {
        std::string line = std::string(reading) + " /";
        for (int i = 1; i <= n; i++) line += stem + std::to_string(i) + "/";
        return line + "\n";
    };
    return words("ごこ", "g", 5) + words("じゅういち", "j", 11) + words("おおい", "w", 40);
}

struct PageScenario {
    const char *keys;  // ASCII, as in the scenarios above
    int use_minibuffer;
    int page, pages;
    const char *minibuffer;
};

// Five spaces reach the first page (the fifth candidate); each space after
// turns a page, x turns one back and from the first page goes inline.
const PageScenario page_scenarios[] = {
    {"Ooi", 1, 0, 0, ""},
    {"Ooi ", 1, 0, 0, ""},
    {"Ooi    ", 1, 0, 0, ""},  // the fourth candidate, the last inline
    {"Ooi     ", 1, 1, 6, "A:w5 S:w6 D:w7 F:w8 J:w9 K:w10 L:w11 "},
    {"Ooi      ", 1, 2, 6, "A:w12 S:w13 D:w14 F:w15 J:w16 K:w17 L:w18 "},
    {"Ooi         ", 1, 5, 6, "A:w33 S:w34 D:w35 F:w36 J:w37 K:w38 L:w39 "},
    {"Ooi          ", 1, 6, 6, "A:w40 "},
    {"Ooi          x", 1, 5, 6, "A:w33 S:w34 D:w35 F:w36 J:w37 K:w38 L:w39 "},
    {"Ooi      x", 1, 1, 6, "A:w5 S:w6 D:w7 F:w8 J:w9 K:w10 L:w11 "},
    {"Ooi     x", 1, 0, 0, ""},            // back inline
    {"Ooi           ", 1, 0, 0, ""},       // past the last: the registration takes the minibuffer
    {"Ooi           \a", 1, 0, 0, ""},     // cancelling it goes back to the reading
    {"Ooi     \a", 1, 0, 0, ""},           // cancelled back to the reading
    {"Ooi      k", 1, 0, 0, ""},            // a candidate chosen and committed
    {"Ooi     ", 0, 0, 0, ""},             // without a minibuffer, all inline
    {"Ooi               ", 0, 0, 0, ""},
    {"Goko     ", 1, 1, 1, "A:g5 "},
    {"Juuichi     ", 1, 1, 1, "A:j5 S:j6 D:j7 F:j8 J:j9 K:j10 L:j11 "},
    {"Juuichi      ", 1, 0, 0, ""},         // a full page is the last
    {"Suuji      ", 1, 2, 2, "A:12 "},
    {"Hoge Ooi     ", 1, 0, 0, "▼w5"},     // inside a registration the candidates stay inline
};

TEST_F(Conversion, CandidatePageAndPageCount)
{
    std::string extra = dir_ + "/paging.dict";
    {
        FILE *f = std::fopen(extra.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(paging_dictionary().c_str(), f);
        std::fclose(f);
    }
    for (const PageScenario &s : page_scenarios) {
        SCOPED_TRACE(std::string("keys \"") + s.keys + "\", minibuffer " + std::to_string(s.use_minibuffer));
        ZAMOKU_Context_delete(ctx_);
        ctx_ = nullptr;
        ZAMOKU_Dict_delete(dict_);  // a commit reorders the candidates: every row starts afresh
        dict_ = ZAMOKU_Dict_new();
        ASSERT_EQ(ZAMOKU_Dict_load(dict_, dict_path_.c_str(), 0), 1);
        ASSERT_EQ(ZAMOKU_Dict_load(dict_, extra.c_str(), 0), 1);
        start(s.use_minibuffer);
        type(s.keys);
        if (HasFatalFailure()) return;
        EXPECT_EQ(ZAMOKU_Context_get_candidate_page(ctx_), s.page);
        EXPECT_EQ(ZAMOKU_Context_get_candidate_pages(ctx_), s.pages);
        EXPECT_EQ(minibuffer(), s.minibuffer);
        for (ZAMOKU_Context *child = ctx_->child_context; child != nullptr; child = child->child_context) {
            EXPECT_EQ(ZAMOKU_Context_get_candidate_page(child), 0);
            EXPECT_EQ(ZAMOKU_Context_get_candidate_pages(child), 0);
        }
    }
}

TEST_F(Conversion, CommitTeachesTheDictionaryAndIsSaved)
{
    start(1);
    type("Kanji   \r");
    EXPECT_EQ(candidates("かんじ"), "幹事*/漢字/感じ/");
    type("KaKu \r");
    EXPECT_EQ(candidates("かk"), "描*/書/");
    type("Kanji ");
    EXPECT_EQ(display(), "幹事描く▼幹事");  // offered first now

    std::string user = dir_ + "/user.dict";
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict_, user.c_str()), 1);
    // A fresh start that loads the user dictionary first offers it first too.
    ZAMOKU_Context_delete(ctx_);
    ctx_ = nullptr;
    ZAMOKU_Dict_delete(dict_);
    dict_ = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(dict_, user.c_str(), 1), 1);
    ASSERT_EQ(ZAMOKU_Dict_load(dict_, dict_path_.c_str(), 0), 1);
    EXPECT_EQ(candidates("かんじ"), "幹事*/漢字/感じ/");
    start(1);
    type("Kanji KaKu");
    EXPECT_EQ(display(), "幹事▼描く");
}

TEST_F(Conversion, RegistrationForAnUnknownReading)
{
    start(1);
    type("Hoge ");
    ASSERT_NE(ctx_->child_context, nullptr);
    EXPECT_EQ(minibuffer(), "");
    type("fuga");
    EXPECT_EQ(display(), "▽ほげ");  // the parent is untouched while the child is open
    EXPECT_EQ(minibuffer(), "ふが");
    type("\r");
    EXPECT_EQ(ctx_->child_context, nullptr);
    EXPECT_EQ(line(), "ふが");
    EXPECT_STREQ(mode_name(ctx_->mode), "kakutei");
    EXPECT_EQ(candidates("ほげ"), "ふが*/");
    type("Hoge ");
    EXPECT_EQ(display(), "ふが▼ふが");
}

TEST_F(Conversion, RegistrationAfterTheLastCandidateKeepsTheOthers)
{
    start(0);  // without a minibuffer the registration line is what is displayed
    type("Ame  ");
    ASSERT_NE(ctx_->child_context, nullptr);
    type("Kumo ");
    EXPECT_EQ(ctx_->child_context->child_context != nullptr, true);  // くも is unknown too
    type("kumo\r");                                                  // registered as kana
    EXPECT_EQ(display(), "くも");
    type("\r");
    EXPECT_EQ(line(), "くも");
    EXPECT_EQ(candidates("あめ"), "くも*/雨/");
    EXPECT_EQ(candidates("くも"), "くも*/");
}

TEST_F(Conversion, RegistrationWithOkuriganaAndAbbreviation)
{
    start(1);
    type("KaKu  ");  // 書, 描, then past the last
    ASSERT_NE(ctx_->child_context, nullptr);
    type("lkaku\n\r");
    EXPECT_EQ(line(), "kakuく");
    EXPECT_EQ(candidates("かk"), "kaku*/書/描/");

    start(1);
    type("/xyz ");
    ASSERT_NE(ctx_->child_context, nullptr);
    type("ekkusu\r");
    EXPECT_EQ(line(), "えっくす");
    EXPECT_EQ(candidates("xyz"), "えっくす*/");
}

TEST_F(Conversion, CancellingAtEachDepth)
{
    start(1);
    type("Hoge Piyo ");  // a registration inside a registration
    ASSERT_NE(ctx_->child_context, nullptr);
    ASSERT_NE(ctx_->child_context->child_context, nullptr);
    type("Ka\a");        // cancels the grandchild's reading only
    ASSERT_NE(ctx_->child_context->child_context, nullptr);
    type("\a");          // cancels the grandchild's registration
    EXPECT_EQ(ctx_->child_context->child_context, nullptr);
    EXPECT_STREQ(mode_name(ctx_->child_context->mode), "henkan-on");
    type("\a\a");        // the child's reading, then its registration
    EXPECT_EQ(ctx_->child_context, nullptr);
    EXPECT_STREQ(mode_name(ctx_->mode), "henkan-on");
    EXPECT_EQ(display(), "▽ほげ");
    type("\r");          // kettei with an empty line cancels as well
    EXPECT_EQ(line(), "ほげ");

    start(1);
    type("Hoge \r");     // an empty word registers nothing
    EXPECT_EQ(ctx_->child_context, nullptr);
    EXPECT_EQ(candidates("ほげ"), "(none)");
    type(" la");         // a registration again, its child in latin mode
    ASSERT_NE(ctx_->child_context, nullptr);
    type("\a");          // keyboard-quit there cancels it too
    EXPECT_EQ(ctx_->child_context, nullptr);
    EXPECT_STREQ(mode_name(ctx_->mode), "henkan-on");
}

TEST_F(Conversion, NestedRegistrationOfTheSameReadingAddsTheWordOnce)
{
    start(1);
    type("Hoge ");       // ほげ is unknown: a child asks for the word
    type("Hoge ");       // inside it, ほげ again: a grandchild
    type("ka\r");        // the grandchild registers か under ほげ
    EXPECT_EQ(candidates("ほげ"), "か*/");
    type("\r");          // the child registers its line, か, under ほげ too
    EXPECT_EQ(line(), "か");
    EXPECT_EQ(candidates("ほげ"), "か*/");
}

TEST_F(Conversion, RegistrationsNestOnlySoDeep)
{
    start(1);
    for (int i = 0; i < ZAMOKU_MAX_REGISTRATION_DEPTH + 3; i++) type("Hoge ");
    int depth = 0;
    for (ZAMOKU_Context *c = ctx_; c->child_context; c = c->child_context) depth++;
    EXPECT_EQ(depth, ZAMOKU_MAX_REGISTRATION_DEPTH);
    ZAMOKU_Context_clear(ctx_);  // frees every level
    EXPECT_EQ(ctx_->child_context, nullptr);
    for (int i = 0; i < 4; i++) type("Hoge ");
    // deleting the context with children open is checked by LeakSanitizer
}

// An SDL event whose character is 0 (no unicode translation) finds its
// binding by symbol but inserts nothing, in every mode it reaches.
TEST_F(Conversion, KeyEventsWithoutACharacterInsertNothing)
{
    struct {
        const char *setup;
        const char *display;
    } cases[] = {
        {"", ""}, {"K", "▽k"}, {"Ka", "▽か"}, {"KaK", "▽か*k"}, {"Kanji ", "▼漢字"},
        {"Suuji     ", "▼"}, {"l", ""}, {"L", ""}, {"/", "▽"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.setup);
        start(1);
        type(c.setup);
        std::string mb = minibuffer();
        for (SDLKey sym : {SDLK_a, SDLK_k, SDLK_z, SDLK_1}) {  // text keys, by symbol
            SDL_Event ev{};
            ev.type = SDL_KEYDOWN;
            ev.key.keysym.sym = sym;
            ev.key.keysym.unicode = 0;
            ZAMOKU_Context_input_event(ctx_, &ev);
            check_consistent();
        }
        EXPECT_EQ(display(), c.display);
        EXPECT_EQ(minibuffer(), mb);
    }
}

// A few hundred words typed as romaji against the large dictionary built
// from IPADIC, each converted to one of its first candidates and committed;
// after a save and a fresh start that loads the user dictionary first, each
// reading offers what was committed for it first.
TEST(ConversionOnTheLargeDictionary, WhatIsCommittedIsLearnt)
{
    EncodingScope enc(ZAMOKU_UTF8);
    ZAMOKU_RomKanaRuleTable *rules = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
    ASSERT_NE(rules, nullptr);
    ZAMOKU_Keybind *keys = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keys);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(dict, ZAMOKU_DATA_DIR "/ipadic.utf8.dict", 0), 1);

    // Romaji for each kana, from the rules that make a single kana.
    std::map<ZAMOKU_Char, std::string> romaji;
    for (ZAMOKU_RomKanaElement *r = rules->top; r; r = r->next) {
        if (ZAMOKU_Str_len(r->hiragana) != 1 || r->next_state[0] != 0) continue;
        std::string key;
        for (ZAMOKU_Char *c = r->key; *c; c++) key += static_cast<char>(*c);
        auto [it, fresh] = romaji.emplace(r->hiragana[0], key);
        if (!fresh && key.size() < it->second.size()) it->second = key;
    }
    romaji[0x3093] = "nn";  // ん before a vowel needs the doubled n

    std::map<std::vector<ZAMOKU_Char>, std::string> committed;  // reading -> candidate
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, rules, keys, 0);
    int typed = 0;
    ASSERT_TRUE(zamoku_dict_bring_in_all(dict));
    for (int b = 0; b < dict->map->table_size && typed < 300; b += 7) {
        for (ZAMOKU_HashElement *e = dict->map->table[b]; e && typed < 300; e = e->next) {
            std::vector<ZAMOKU_Char> reading = chars(e->key);
            if (reading.size() < 2 || reading.size() > 6 || e->vals->begin->next->next == e->vals->end) continue;
            std::string keys_typed;
            for (ZAMOKU_Char c : reading) keys_typed += romaji.count(c) ? romaji[c] : "?";
            if (keys_typed.find('?') != std::string::npos) continue;
            keys_typed[0] = static_cast<char>(std::toupper(keys_typed[0]));
            ZAMOKU_Context_clear(ctx);
            for (char k : keys_typed) ZAMOKU_Context_input_key(ctx, k);
            if (chars(ctx->reading->buf) != reading || ctx->prefix->len != 0) continue;  // romaji not exact
            int steps = typed % 3;
            ZAMOKU_Context_input_key(ctx, ' ');
            ASSERT_EQ(ctx->mode, ZAMOKU_J_HENKAN_ACTIVE_MODE);
            for (int s = 0; s < steps && !ZAMOKU_DictItem_is_end(ctx->dict_item); s++) ZAMOKU_Context_input_key(ctx, ' ');
            std::string chosen = utf8(ZAMOKU_DictItem_get_current(ctx->dict_item));
            ZAMOKU_Context_input_key(ctx, '\r');
            ASSERT_EQ(ctx->mode, ZAMOKU_J_KAKUTEI_MODE);
            char line[4096];
            ASSERT_EQ(std::string(ZAMOKU_Context_get_str(ctx, line, sizeof line)), chosen);
            committed[reading] = chosen;
            typed++;
        }
    }
    EXPECT_GE(typed, 250);
    ZAMOKU_Context_delete(ctx);

    TempDir dir("zamoku_learn");
    ASSERT_TRUE(dir.ok());
    std::string user = dir.path("user.dict");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict, user.c_str()), 1);
    ZAMOKU_Dict_delete(dict);

    ZAMOKU_Dictionary *fresh = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(fresh, user.c_str(), 1), 1);
    ASSERT_EQ(ZAMOKU_Dict_load(fresh, ZAMOKU_DATA_DIR "/ipadic.utf8.dict", 0), 1);
    for (auto &[reading, candidate] : committed) {
        std::vector<ZAMOKU_Char> r = reading;
        r.push_back(0);
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(fresh, r.data());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(utf8(ZAMOKU_DictItem_get_current(item)), candidate);
        EXPECT_EQ(item->cur->save, 1);
        ZAMOKU_DictItem_delete(item);
    }
    ZAMOKU_Dict_delete(fresh);
    ZAMOKU_Keybind_delete(keys);
    ZAMOKU_RomKanaRuleTable_delete(rules);
}

// A word the user dictionary cannot hold is refused with a message: the
// registration stays open with the word in it, nothing is committed.  A
// long word is taken, and saved whole.
TEST_F(Conversion, RegistrationOfAWordTheFileCannotHoldIsRefused)
{
    struct {
        const char *what;
        std::string word;     // typed in the registration line
        const char *message;  // in ZAMOKU_GetError's text
    } cases[] = {
        {"a slash would split it", "l/a\r", "holding \"/\""},
    };
    for (const auto &c : cases) {
        start(1);
        type("Hoge ");
        ASSERT_NE(ctx_->child_context, nullptr) << c.what;
        ZAMOKU_ClearError();
        type(c.word);
        EXPECT_NE(ctx_->child_context, nullptr) << c.what << ": the registration stays open";
        EXPECT_NE(std::string(ZAMOKU_GetError()).find(c.message), std::string::npos) << ZAMOKU_GetError();
        EXPECT_EQ(candidates("ほげ"), "(none)") << c.what;
        EXPECT_EQ(line(), "") << c.what;
        type("\a");  // cancel
    }
    start(1);
    type("Hoge " + std::string(1500, 'a') + "\r");  // 4,500 bytes in UTF-8
    EXPECT_EQ(ctx_->child_context, nullptr);
    std::string user = dir_ + "/user.dict";
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict_, user.c_str()), 1);
    ZAMOKU_Dictionary *back = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(back, user.c_str(), 1), 1);
    StrPtr reading(ZAMOKU_Str_new2("ほげ"));
    ZAMOKU_StrList *list = ZAMOKU_Map_get(back->map, reading.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ZAMOKU_Str_len(list->begin->next->val), 1500);
    ZAMOKU_Dict_delete(back);
}
