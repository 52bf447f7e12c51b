// SPDX-License-Identifier: Zlib
// What a failing call leaves for ZAMOKU_GetError: each names what failed and
// why.  Files that are no dictionary or rule file are refused; files with
// some lines that are no entries load the rest and say how many were
// skipped; a user file with such lines is never saved over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dictionary.h"
#include "image_writer.h"
#include "test_util.h"

using namespace std::string_literals;

namespace {

// What a program given the wrong file by mistake might find in it.
const std::string passwd = "root:x:0:0:root:/root:/bin/bash\nbin:x:1:1:bin:/bin:/sbin/nologin\n";

class Errors : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }

    std::string file(const std::string &name, const std::string &bytes)
    {
        std::string p = dir_.path(name);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // The image of a small dictionary, compiled in encoding enc.
    std::string image_in(ZAMOKU_Encoding enc)
    {
        EncodingScope scope(enc);
        DictPtr d(ZAMOKU_Dict_new());
        EXPECT_EQ(ZAMOKU_Dict_load(d.get(), file("small.dict", "ka /k1/k2/\nsa /s1/\n").c_str(), 0), 1);
        return zamoku_image_bytes(d.get());
    }

    TempDir dir_{"zamoku_errors"};
    EncodingScope enc_{ZAMOKU_UTF8};
};

// A failing call: what it returned (0 for a failure) and the message.
struct Outcome {
    int result;
    std::string message;
};

Outcome run(const std::function<int()> &call)
{
    ZAMOKU_ClearError();
    int r = call();
    return {r, ZAMOKU_GetError()};
}

uint32_t header_version(const std::string &img)
{
    ZAMOKU_ImageHeader h;
    std::memcpy(&h, img.data(), sizeof h);
    return h.version;
}

int load(const std::string &path, int users)
{
    DictPtr d(ZAMOKU_Dict_new());
    int r = ZAMOKU_Dict_load(d.get(), path.c_str(), users);
    bool empty = d->map->count == 0 && d->image_count == 0;
    return r != 0 ? r : empty ? 0 : -1;  // -1: a refused load that added something
}

int rules(const std::string &path)
{
    RulesPtr t(ZAMOKU_RomKanaRuleTable_new(path.c_str()));
    return t != nullptr;
}

} // namespace

TEST_F(Errors, EveryFailingLoadSaysWhatAndWhy)
{
    const std::string absent = dir_.path("absent.dict"), sub = dir_.path("sub"), fifo = dir_.path("fifo");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string etc = file("passwd", passwd);
    const std::string eucjp_img = file("eucjp.img", image_in(ZAMOKU_EUCJP));
    const std::string sjis_img = file("sjis.img", image_in(ZAMOKU_SJIS));
    const std::string good = image_in(ZAMOKU_UTF8);
    const std::string cut = file("cut.img", good.substr(0, good.size() - 8));
    const std::string header_cut = file("head.img", good.substr(0, 20));
    std::string other_version = good;
    other_version[8] = 9;  // the version's low byte on a little-endian machine, the high one else
    const std::string version = file("version.img", other_version);
    const std::string size = std::to_string(good.size()), cut_size = std::to_string(good.size() - 8);

    struct {
        const char *what;
        std::function<int()> call;
        std::string message;  // the whole message
    } cases[] = {
        {"an absent dictionary", [&] { return load(absent, 0); },
         "cannot open " + absent + ": No such file or directory"},
        {"an absent user dictionary", [&] { return load(absent, 1); },
         "cannot open " + absent + ": No such file or directory"},
        {"a directory as a dictionary", [&] { return load(sub, 0); }, "cannot open " + sub + ": Is a directory"},
        {"a FIFO as a dictionary", [&] { return load(fifo, 1); }, "cannot open " + fifo + ": not a regular file"},
        {"a password file as a dictionary", [&] { return load(etc, 0); },
         "cannot load " + etc + ": not a dictionary file: line 1 is not a dictionary line"},
        {"a password file as a user dictionary", [&] { return load(etc, 1); },
         "cannot load " + etc + ": not a dictionary file: line 1 is not a dictionary line"},
        {"an image for EUC-JP", [&] { return load(eucjp_img, 0); },
         "cannot load " + eucjp_img + ": an image for EUC-JP, current encoding UTF-8"},
        {"an image for Shift_JIS as a user dictionary", [&] { return load(sjis_img, 1); },
         "cannot load " + sjis_img + ": an image for Shift_JIS, current encoding UTF-8"},
        {"an image cut short", [&] { return load(cut, 0); },
         "cannot load " + cut + ": a dictionary image cut short: " + cut_size + " bytes of " + size},
        {"an image cut inside its header", [&] { return load(header_cut, 1); },
         "cannot load " + header_cut + ": a dictionary image cut short: 20 bytes, less than its header"},
        {"an image of another version", [&] { return load(version, 0); },
         "cannot load " + version + ": a dictionary image of version " +
             std::to_string(header_version(other_version)) + ", where this library reads versions 1 to 2"},
        {"an absent rule file", [&] { return rules(absent); }, "cannot open " + absent + ": No such file or directory"},
        {"a directory as a rule file", [&] { return rules(sub); }, "cannot open " + sub + ": Is a directory"},
        {"a password file as a rule file", [&] { return rules(etc); },
         "cannot load " + etc + ": not a rule file: line 1 is not a rule line"},
        {"a dictionary as a rule file", [&] { return rules(file("rules.dict", ";; words\nka /k1/\n")); },
         "cannot load " + dir_.path("rules.dict") + ": not a rule file: line 2 is not a rule line"},
    };
    for (const auto &c : cases) {
        Outcome o = run(c.call);
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_EQ(o.message, c.message) << c.what;
        EXPECT_STREQ(SDL_GetError(), c.message.c_str()) << c.what << ": SDL is told too";
    }
}

TEST_F(Errors, EveryFailingCallOfKeysAndDrawingSaysWhy)
{
    DictPtr dict(ZAMOKU_Dict_new());
    RulesPtr table(ZAMOKU_RomKanaRuleTable_new(file("r", "ka\t\tカ\tか\n").c_str()));
    ASSERT_NE(table, nullptr);
    KeybindPtr keys(ZAMOKU_Keybind_new());
    ZAMOKU_Keybind_set_default_key(keys.get());
    ContextPtr ctx(ZAMOKU_Context_new(dict.get(), table.get(), keys.get(), 1));
    ASSERT_NE(ctx, nullptr);
    for (char c : std::string("ka")) ZAMOKU_Context_input_key(ctx.get(), c);
    char small[4];
    auto bound = [&](const char *key) {  // the binding of a key description, as a number
        return reinterpret_cast<intptr_t>(ZAMOKU_Keybind_get_command(keys.get(), ZAMOKU_convert_key_str(key),
                                                                     ZAMOKU_J_KAKUTEI_MODE));
    };
    const intptr_t c_j = bound("C-j");

    struct {
        const char *what;
        std::function<int()> call;
        std::string message;
    } cases[] = {
        {"an empty key description", [&] { return ZAMOKU_convert_key_str("").sym != 0; },
         "\"\" is not a key description"},
        {"an unknown key name", [&] { return ZAMOKU_convert_key_str("C-NOSUCH").sym != 0; },
         "\"C-NOSUCH\" is not a key description"},
        {"an unknown command", [&] { return ZAMOKU_convert_command_str("frobnicate") != nullptr; },
         "no command is named \"frobnicate\""},
        {"binding a bad key description", [&] {
             ZAMOKU_Keybind_set_key(keys.get(), "M-", "kakutei");
             return 0;
         },
         "cannot bind \"M-\": it is not a key description"},
        {"binding to an unknown command", [&] {
             ZAMOKU_Keybind_set_key(keys.get(), "C-j", "frobnicate");
             return bound("C-j") != c_j;  // the old binding stays
         },
         "cannot bind \"C-j\": no command is named \"frobnicate\""},
        {"unbinding a bad key description", [&] {
             ZAMOKU_Keybind_unset_key(keys.get(), "C-");
             return 0;
         },
         "cannot bind \"C-\": it is not a key description"},
        {"the line into too small a buffer", [&] { return ZAMOKU_Context_get_str(ctx.get(), small, 0) != nullptr; },
         "the line does not fit in 0 bytes"},
        {"the display string into too small a buffer",
         [&] { return ZAMOKU_Context_get_display_str(ctx.get(), small, 3) != nullptr; },
         "the display string does not fit in 3 bytes"},
        {"drawing the line without a font",
         [&] { return ZAMOKU_Context_render_display_str(ctx.get(), nullptr, {}) != nullptr; },
         "cannot render without a font"},
        {"drawing the minibuffer without a font",
         [&] { return ZAMOKU_Context_render_minibuffer_str(ctx.get(), nullptr, {}) != nullptr; },
         "cannot render without a font"},
        {"drawing the candidates without a font",
         [&] { return Context_render_minibuffer_wordselect_str(ctx.get(), nullptr, {}) != nullptr; },
         "cannot render without a font"},
    };
    for (const auto &c : cases) {
        Outcome o = run(c.call);
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_EQ(o.message, c.message) << c.what;
    }
    EXPECT_STREQ(ZAMOKU_Context_get_str(ctx.get(), small, sizeof small), "か") << "the line was there to be refused";
}

// Exhausted memory leaves a message too when the application's handler
// returns, besides calling the handler.
TEST_F(Errors, ExhaustedMemoryLeavesAMessage)
{
    static int calls;
    calls = 0;
    ZAMOKU_set_error_func([](ZAMOKU_Error) { calls++; });
    Outcome o = run([] { return ZAMOKU_malloc(SIZE_MAX / 2) != nullptr; });
    ZAMOKU_set_error_func(nullptr);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.message, "out of memory");
    EXPECT_EQ(calls, 1);
}

// An empty file and one of comments alone are empty dictionaries and rule
// files, without a message: a user dictionary saved empty loads again.
TEST_F(Errors, EmptyAndCommentOnlyFilesAreEmptyOnes)
{
    for (const std::string &bytes : {""s, "\n\n"s, ";; nothing yet\n; a comment\n  indented /x/\n"s}) {
        std::string p = file("empty", bytes);
        for (int users : {0, 1}) {
            Outcome o = run([&] { return load(p, users); });
            EXPECT_EQ(o.result, 1) << bytes;
            EXPECT_EQ(o.message, "") << bytes;
        }
    }
    for (const std::string &bytes : {""s, ";; no rules\n\n"s, " a\t\tA\ta\n"s}) {
        std::string p = file("empty.rules", bytes);
        Outcome o = run([&] { return rules(p); });
        EXPECT_EQ(o.result, 1) << bytes;
        EXPECT_EQ(o.message, "") << bytes;
    }
    const std::string user = dir_.path("user.dict");
    DictPtr d(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), user.c_str()), 1) << ZAMOKU_GetError();
    Outcome o = run([&] { return load(user, 1); });
    EXPECT_EQ(o.result, 1) << read_file(user);
    EXPECT_EQ(o.message, "");
    DictPtr again(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(again.get(), user.c_str(), 1), 1);
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(again.get(), user.c_str()), 1) << ZAMOKU_GetError();
}

// Lines that hold no entry are left out and counted; the rest loads, and
// the call succeeds with a message naming the count and the first.  The
// text and the line-by-line loads skip the same lines.
// In a file with entries, a line without its separator space or its slash
// is taken as the format has always taken it (the reading's last character
// lost, or no candidates); only a line too long to read is skipped, and
// counted.  (A file with no entry in full form is no dictionary.)
TEST_F(Errors, LooseDictionaryLinesAreTakenAndLongOnesSkipped)
{
    const std::string long_line(2 * ZAMOKU_MAX_LINE_BYTES, 'k');  // the reader keeps a line a little longer at times
    struct {
        const char *what;
        std::string file;
        std::vector<std::string> readings;  // sorted
        std::string message;                // after the path
    } cases[] = {
        {"no separator space", "kk/x/\nm /z/\n", {"k", "m"}, ""},
        {"no slash", "kk \nm /z/\n", {"kk", "m"}, ""},
        {"no slash and no space", "m /z/\nkkk\n", {"kk", "m"}, ""},
        {"a slash alone is an empty entry", "kk /\nm /z/\n", {"kk", "m"}, ""},
        {"loose lines before the first entry", "ab\nkkk\nm /z/\n", {"a", "kk", "m"}, ""},
        {"a line too long to keep", "m /z/\n" + long_line + " /x/\nn /y/\n", {"m", "n"},
         ": skipped line 2, which is not a dictionary line"},
        {"a line too long to keep, at the end", "m /z/\n" + long_line, {"m"},
         ": skipped line 2, which is not a dictionary line"},
        {"two too long among comments and entries", ";c\nm /z/\n" + long_line + "\n\n" + long_line + "\nn /y/\n",
         {"m", "n"}, ": skipped 2 lines that are not dictionary lines, the first line 3"},
    };
    for (const auto &c : cases)
        for (int users : {0, 1}) {
            std::string p = file("some.dict", c.file);
            DictPtr d(ZAMOKU_Dict_new());
            ZAMOKU_ClearError();
            EXPECT_EQ(ZAMOKU_Dict_load(d.get(), p.c_str(), users), 1) << c.what << ", users " << users;
            EXPECT_EQ(ZAMOKU_GetError(), c.message.empty() ? "" : p + c.message) << c.what << ", users " << users;
            std::vector<std::string> got;
            for (const Chars &r : readings_of(d.get())) got.push_back(std::string(r.begin(), r.end() - 1));
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.readings) << c.what << ", users " << users;
        }
}

// In a file of rules, a line of fewer than the four fields is a rule whose
// missing texts are empty; only a line too long to read is skipped, and
// counted.  (A file with no full rule line at all is no rule file.)
TEST_F(Errors, RuleLinesOfFewerFieldsAreRulesAndLongOnesAreSkipped)
{
    struct {
        const char *what;
        std::string file;
        int rules;
        std::string message;
    } cases[] = {
        {"a key alone", "ka\nki\t\tキ\tき\n", 2, ""},
        {"two fields", "ki\t\tキ\tき\nka\tk\n", 2, ""},
        {"three fields", "ka\t\tカ\nki\t\tキ\tき\n", 2, ""},
        {"a NUL before the third TAB", "ka\t\0\tカ\tか\nki\t\tキ\tき\n"s, 2, ""},
        {"a comment of one semicolon", "; note\nki\t\tキ\tき\n", 2, ""},
        {"password lines among rules", ";; rules\n" + passwd + "ki\t\tキ\tき\n", 3, ""},
        {"five fields take the first four", "ka\t\tカ\tか\textra\n", 1, ""},
        {"a line too long to read", "ki\t\tキ\tき\n" + std::string(size_t(ZAMOKU_MAX_LINE_BYTES) + 10, 'x') + "\n", 1,
         ": skipped line 2, which is not a rule line"},
    };
    for (const auto &c : cases) {
        std::string p = file("some.rules", c.file);
        ZAMOKU_ClearError();
        RulesPtr t(ZAMOKU_RomKanaRuleTable_new(p.c_str()));
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(ZAMOKU_GetError(), c.message.empty() ? "" : p + c.message) << c.what;
        int n = 0;
        for (ZAMOKU_RomKanaElement *r = t->top; r != nullptr; r = r->next) n++;
        EXPECT_EQ(n, c.rules) << c.what;
    }
}

// A user file that had lines skipped (too long to read), or was refused
// whole, is never saved over: a save would drop those lines, or replace some
// other file given by mistake.  The same holds when the lines appear after the load, as the
// save reads the file again.
TEST_F(Errors, NoSaveReplacesAUserFileWithLinesThatAreNoEntries)
{
    struct {
        const char *what;
        std::string bytes;
        int loaded;
    } cases[] = {
        {"a line too long to read", "m /z/\n" + std::string(2 * ZAMOKU_MAX_LINE_BYTES, 'k') + "\n", 1},
        {"a password file", passwd, 0},
    };
    const std::vector<ZAMOKU_Char> reading = ascii("new"), word = ascii("word");  // the items hold the reading
    for (const auto &c : cases) {
        const std::string user = file("user.dict", c.bytes);
        DictPtr d(ZAMOKU_Dict_new());
        EXPECT_EQ(ZAMOKU_Dict_load(d.get(), user.c_str(), 1), c.loaded) << c.what;
        ZAMOKU_Dict_add_empty_yomi(d.get(), ZAMOKU_Str_new(reading.data()));
        ItemPtr item(ZAMOKU_Dict_get(d.get(), reading.data()));
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(ZAMOKU_DictItem_register_word(item.get(), word.data()), 1) << ZAMOKU_GetError();
        Outcome o = run([&] { return ZAMOKU_Dict_save_user_dict(d.get(), user.c_str()); });
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_EQ(o.message, "cannot save " + user +
                                 ": when it was loaded, it was not read whole or had lines that are not dictionary lines")
            << c.what;
        EXPECT_EQ(read_file(user), c.bytes) << c.what;

        // Another file that gains such lines after the load is left alone too.
        const std::string other = file("other.dict", "m /z/\n");
        DictPtr e(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(e.get(), other.c_str(), 1), 1);
        ZAMOKU_Dict_add_empty_yomi(e.get(), ZAMOKU_Str_new(reading.data()));
        ItemPtr it(ZAMOKU_Dict_get(e.get(), reading.data()));
        ASSERT_NE(it, nullptr);
        ASSERT_EQ(ZAMOKU_DictItem_register_word(it.get(), word.data()), 1) << ZAMOKU_GetError();
        int settle = zamoku_settle_ms;
        zamoku_settle_ms = 0;  // the file is not being written in place
        file("other.dict.new", c.bytes);
        ASSERT_EQ(std::rename(dir_.path("other.dict.new").c_str(), other.c_str()), 0);
        o = run([&] { return ZAMOKU_Dict_save_user_dict(e.get(), other.c_str()); });
        zamoku_settle_ms = settle;
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_NE(o.message.find("cannot save " + other + ": "), std::string::npos) << o.message;
        EXPECT_NE(o.message.find("not a dictionary line"), std::string::npos) << o.message;
        EXPECT_EQ(read_file(other), c.bytes) << c.what;
    }
}
