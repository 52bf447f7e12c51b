// SPDX-License-Identifier: Zlib
// The dictionary: reading dictionary files line by line, writing the user
// dictionary safely and only with what the line format can carry, and the
// items that walk, commit and register a reading's candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int buckets = 10297;

// A Str for messages and expectations: printable ASCII as it is, any other
// code in hex between angle brackets.
std::string txt(const ZAMOKU_Char *s)
{
    if (s == nullptr) return "(none)";
    std::string out;
    for (; *s != 0; s++) {
        if (*s >= 0x20 && *s < 0x7F) {
            out += static_cast<char>(*s);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "<%X>", static_cast<unsigned>(*s));
            out += buf;
        }
    }
    return out;
}

std::string describe(const ZAMOKU_Char *reading, const ZAMOKU_StrList *list)
{
    std::string out = txt(reading) + ":";
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
        out += " " + txt(e->val) + "(" + std::to_string(e->save) + ")";
    return out;
}

// Every entry as "reading: candidate(save) ...", in map order, once every
// reading is in the map.
std::vector<std::string> snapshot(ZAMOKU_Dictionary *dict)
{
    std::vector<std::string> out;
    EXPECT_TRUE(zamoku_dict_bring_in_all(dict));
    for (int i = 0; i < dict->map->table_size; i++)
        for (const ZAMOKU_HashElement *e = dict->map->table[i]; e != nullptr; e = e->next)
            out.push_back(describe(e->key, e->vals));
    return out;
}

// Entries described for a system dictionary, "(0)" after each candidate, as
// a load with the flag users gives them.
std::vector<std::string> flagged(std::vector<std::string> entries, int users)
{
    for (std::string &e : entries)
        for (size_t at = 0; (at = e.find("(0)", at)) != std::string::npos; at += 3) e[at + 1] = char('0' + users);
    return entries;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The entry of one reading as "reading: candidate(save) ...".
std::string entry(ZAMOKU_Dictionary *dict, const std::vector<ZAMOKU_Char> &reading)
{
    const ZAMOKU_HashElement *e = zamoku_dict_entry(dict, reading.data());
    return e != nullptr ? describe(reading.data(), e->vals) : txt(reading.data()) + " (no entry)";
}

// The map's entry of reading, found by walking its chain.
const ZAMOKU_HashElement *element_of(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading)
{
    zamoku_dict_entry(dict, reading);  // brought into the map from an image
    uint32_t b = zamoku_hash_value(reading) % static_cast<uint32_t>(dict->map->table_size);
    for (const ZAMOKU_HashElement *e = dict->map->table[b]; e != nullptr; e = e->next)
        if (ZAMOKU_str_equal(e->key, reading)) return e;
    return nullptr;
}

// Both directions of the list agree and the sentinels end them.
void expect_links_consistent(const ZAMOKU_StrList *list)
{
    EXPECT_EQ(list->begin->prev, nullptr);
    EXPECT_EQ(list->end->next, nullptr);
    std::vector<const ZAMOKU_ListElement *> forward, backward;
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end && forward.size() < 100000; e = e->next)
        forward.push_back(e);
    for (const ZAMOKU_ListElement *e = list->end->prev; e != list->begin && backward.size() < 100000; e = e->prev)
        backward.push_back(e);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
}

// The hash the map documents, computed independently.
uint32_t documented_hash(const ZAMOKU_Char *key)
{
    uint32_t h = 0;
    for (; *key != 0; key++) h = h * 65599u + *key;
    return h + (h >> 5);
}

uint32_t bucket_of(const std::string &ascii_key)
{
    return documented_hash(ascii(ascii_key).data()) % buckets;
}

class Dict : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }

    std::string path(const std::string &name) const { return tmp_.path(name); }

    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << name;
    }

    std::string read(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The names in the directory (relative to the temporary directory),
    // less the lock files that saves leave beside their targets.
    std::set<std::string> listing(const std::string &sub = "") const
    {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(sub.empty() ? tmp_.dir() : path(sub)))
            if (e.path().extension() != ".lock") names.insert(e.path().filename().string());
        return names;
    }

    // A new dictionary with the given file contents loaded in turn.
    DictPtr load(std::initializer_list<std::pair<std::string, int>> files)
    {
        DictPtr dict(ZAMOKU_Dict_new());
        int n = 0;
        for (const auto &[bytes, users] : files) {
            std::string name = "load" + std::to_string(n++) + ".dict";
            write(name, bytes);
            EXPECT_EQ(ZAMOKU_Dict_load(dict.get(), path(name).c_str(), users), 1) << name;
        }
        return dict;
    }
    DictPtr load(const std::string &bytes, int users) { return load({{bytes, users}}); }

    // Saves dict and loads the result into a new dictionary as a user dictionary.
    DictPtr save_and_reload(ZAMOKU_Dictionary *dict, const std::string &name = "saved.dict")
    {
        std::remove(path(name).c_str());  // a save keeps what the file held
        EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict, path(name).c_str()), 1);
        DictPtr back(ZAMOKU_Dict_new());
        EXPECT_EQ(ZAMOKU_Dict_load(back.get(), path(name).c_str(), 1), 1);
        return back;
    }

    TempDir tmp_{"zamoku_dict"};
    EncodingScope enc_{ZAMOKU_EUCJP};
};

// Gives reading an entry (if it has none) and registers words as its first
// candidates, in the order given, each marked for saving; every one must be
// taken.
void add_words(ZAMOKU_Dictionary *dict, const std::vector<ZAMOKU_Char> &reading,
               const std::vector<std::vector<ZAMOKU_Char>> &words)
{
    if (zamoku_dict_entry(dict, reading.data()) == nullptr)
        ZAMOKU_Dict_add_empty_yomi(dict, ZAMOKU_Str_new(reading.data()));
    ItemPtr item(ZAMOKU_Dict_get(dict, reading.data()));
    ASSERT_NE(item, nullptr);
    for (auto w = words.rbegin(); w != words.rend(); ++w)
        EXPECT_EQ(ZAMOKU_DictItem_register_word(item.get(), w->data()), 1) << txt(w->data()) << ": " << ZAMOKU_GetError();
}

// add_words for texts registration refuses: they go straight into the list,
// marked for saving, so that a save is seen to leave out what it cannot
// write however it came in.
void plant_words(ZAMOKU_Dictionary *dict, const std::vector<ZAMOKU_Char> &reading,
                 const std::vector<std::vector<ZAMOKU_Char>> &words)
{
    if (zamoku_dict_entry(dict, reading.data()) == nullptr)
        ZAMOKU_Dict_add_empty_yomi(dict, ZAMOKU_Str_new(reading.data()));
    ItemPtr item(ZAMOKU_Dict_get(dict, reading.data()));
    ASSERT_NE(item, nullptr);
    for (auto w = words.rbegin(); w != words.rend(); ++w) {
        ZAMOKU_Char *copy = ZAMOKU_Str_new(w->data());
        ASSERT_EQ(zamoku_list_shift(item->kanji, copy, 1), 1);
        zamoku_dict_note_saving(dict, item->entry, 1);
    }
}

std::vector<ZAMOKU_Char> repeated(ZAMOKU_Char c, size_t n)
{
    std::vector<ZAMOKU_Char> v(n, c);
    v.push_back(0);
    return v;
}

} // namespace

// --- loading ------------------------------------------------------------------

TEST_F(Dict, ThreeCandidatesInFileOrderFlaggedAsTheFile)
{
    for (int users : {0, 1}) {
        DictPtr dict = load("k /k1/k2/k3/\n", users);
        std::string u = std::to_string(users);
        EXPECT_EQ(snapshot(dict.get()), std::vector<std::string>{"k: k1(" + u + ") k2(" + u + ") k3(" + u + ")"});
    }
}

TEST_F(Dict, LineForms)
{
    using namespace std::string_literals;
    struct {
        const char *what;
        std::string file;
        std::vector<std::string> entries;  // sorted
    } cases[] = {
        {"comment, leading space, blank and empty lines", ";k /x/\n k /y/\n\n\n"s, {}},
        {"a line that begins with a NUL byte is empty", "\0k /x/\n"s, {}},
        {"a comment after an entry adds nothing to it", "a /x/\n;a /y/\n"s, {"a: x(0)"}},
        {"adjacent slashes end the candidates", "k /x//y/\n"s, {"k: x(0)"}},
        {"adjacent slashes right after the reading", "k //x/\n"s, {"k:"}},
        {"a candidate twice on one line is kept once, first", "k /x/y/x/\n"s, {"k: x(0) y(0)"}},
        // Lines without a space and a slash after the reading hold no entry:
        // Errors.SomeBadLinesAreSkippedAndCounted.
        {"a slash alone: an entry with an empty list", "kk /\n"s, {"kk:"}},
        {"the last candidate without its slash is taken", "k /x/y\n"s, {"k: x(0) y(0)"}},
        {"the last line without a newline", "k /x/y"s, {"k: x(0) y(0)"}},
        {"nothing in a candidate is interpreted", "k /x;note/ y /\n"s, {"k: x;note(0)  y (0)"}},
        {"CR LF after the last slash", "k /x/y/\r\n"s, {"k: x(0) y(0)"}},
        {"CR LF after the last candidate", "k /x/y\r\n"s, {"k: x(0) y(0)"}},
        {"a CR at the end of the file", "k /x/\r"s, {"k: x(0)"}},
        {"a CR inside the line is text", "a\rb /x\ry/\n"s, {"a<D>b: x<D>y(0)"}},
        {"a later line appends to the reading", "k /x/\n\nk /y/x/z/\n"s, {"k: x(0) y(0) z(0)"}},
        {"lines of two readings in turn", "k /x/\nm /w/\nk /y/\nm /v/w/\nk /z/x/\n"s,
         {"k: x(0) y(0) z(0)", "m: w(0) v(0)"}},
        {"a NUL byte ends its line only", "k /x\0y/\nm /z/\n"s, {"k: x(0)", "m: z(0)"}},
        {"a reading longer than any short buffer", std::string(300, 'r') + " /x/\n" + std::string(300, 'r') + " /y/\n",
         {std::string(300, 'r') + ": x(0) y(0)"}},
    };
    // A system dictionary and a user dictionary read the same lines alike,
    // though the first is indexed whole and read as it is used.
    for (int users : {0, 1})
        for (const auto &c : cases) {
            DictPtr dict = load(c.file, users);
            EXPECT_EQ(sorted(snapshot(dict.get())), flagged(c.entries, users)) << c.what << ", users " << users;
        }
}

TEST_F(Dict, LongLineIsReadWhole)
{
    // Several kilobytes on one line, with one candidate itself longer than
    // any fixed line buffer would hold.
    std::vector<std::string> words;
    for (int i = 0; i < 1500; i++) {
        char w[8];
        std::snprintf(w, sizeof w, "w%04d", i);
        words.push_back(w);
    }
    words.insert(words.begin() + 700, std::string(3000, 'L'));
    std::string line = "long /";
    for (const auto &w : words) line += w + "/";
    ASSERT_GT(line.size(), 10000u);

    std::string expected = "long:";
    for (const auto &w : words) expected += " " + w + "(1)";
    struct {
        const char *what, *after;  // the text after the long line
        size_t entries;
    } cases[] = {
        {"newline", "\nafter /a/\n", 3},
        {"CR LF", "\r\nafter /a/\n", 3},
        {"last line, no newline", "", 2},
    };
    for (const auto &c : cases) {
        DictPtr dict = load("before /b/\n" + line + c.after, 1);
        EXPECT_EQ(entry(dict.get(), ascii("long")), expected) << c.what;
        EXPECT_EQ(snapshot(dict.get()).size(), c.entries) << c.what;  // no piece of the line as an entry
        EXPECT_EQ(entry(dict.get(), ascii("before")), "before: b(1)") << c.what;
        if (c.entries == 3) {
            EXPECT_EQ(entry(dict.get(), ascii("after")), "after: a(1)") << c.what;
        }
    }
}

// A later file's new candidates come after the earlier ones, which keep
// their place; a candidate the user dictionary holds is the user's to save
// whichever file gave it first, so that a save never drops it.
TEST_F(Dict, LaterFilesAppendAndKeepFirstPlace)
{
    const std::string sys = "k /a/b/\nonly /s/\n", user = "k /b/c/\nmine /u/\n";
    struct {
        const char *what;
        DictPtr dict;
        std::vector<std::string> entries;
    } cases[] = {
        {"system first", load({{sys, 0}, {user, 1}}), {"k: a(0) b(1) c(1)", "mine: u(1)", "only: s(0)"}},
        {"user first", load({{user, 1}, {sys, 0}}), {"k: b(1) c(1) a(0)", "mine: u(1)", "only: s(0)"}},
    };
    for (auto &c : cases) EXPECT_EQ(sorted(snapshot(c.dict.get())), c.entries) << c.what;
}

// A system file's index is built by the first use after its load, not by
// the load, and once, while the map holds no reading the load could add to;
// else by the load.  Either way the candidates come in the order of the
// loads, however many files came before and after and whatever the first
// use is.
TEST_F(Dict, TextIndexIsBuiltOnFirstUseWithTheLoadOrder)
{
    const std::string twice = "k /a/\nm /w/\nk /b/a/\n", later = "k /c/a/\n", user = "k /u/b/\n";
    struct {
        const char *what;
        DictPtr dict;
        const char *k;  // the entry of k
        bool indexed;   // the last system file's index, by the loads
    } cases[] = {
        {"one file, a reading on two lines", load({{twice, 0}}), "k: a(0) b(0)", false},
        {"a later file, after a reading on two lines", load({{twice, 0}, {later, 0}}), "k: a(0) b(0) c(0)", true},
        {"a later file, after one reading", load({{"m /w/\n", 0}, {later, 0}}), "k: c(0) a(0)", false},
        {"the user file first", load({{user, 1}, {twice, 0}, {later, 0}}), "k: u(1) b(1) a(0) c(0)", true},
        {"the user file last", load({{twice, 0}, {later, 0}, {user, 1}}), "k: a(0) b(1) c(0) u(1)", true},
    };
    for (auto &c : cases) {
        ZAMOKU_Dictionary *d = c.dict.get();
        const ZAMOKU_Image &last = d->images[d->image_count - 1];
        EXPECT_EQ(last.slots != nullptr, c.indexed) << c.what;
        EXPECT_EQ(entry(d, ascii("k")), c.k) << c.what;
        const ZAMOKU_ImageSlot *built = last.slots;
        EXPECT_NE(built, nullptr) << c.what;
        EXPECT_EQ(entry(d, ascii("m")), "m: w(0)") << c.what;
        EXPECT_EQ(last.slots, built) << c.what << ": built again";
        EXPECT_EQ(entry(d, ascii("x")), "x (no entry)") << c.what;
    }
}

TEST_F(Dict, LoadingAFileAgainChangesNothing)
{
    write("a.dict", "k /a/b/\nm /c/\nk /d/\n");
    DictPtr dict(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(dict.get(), path("a.dict").c_str(), 0), 1);
    const auto before = snapshot(dict.get());
    EXPECT_EQ(sorted(before), (std::vector<std::string>{"k: a(0) b(0) d(0)", "m: c(0)"}));
    EXPECT_EQ(ZAMOKU_Dict_load(dict.get(), path("a.dict").c_str(), 0), 1);
    EXPECT_EQ(snapshot(dict.get()), before);
    // As a user dictionary it adds no candidate either, but makes them all the user's.
    EXPECT_EQ(ZAMOKU_Dict_load(dict.get(), path("a.dict").c_str(), 1), 1);
    EXPECT_EQ(sorted(snapshot(dict.get())), (std::vector<std::string>{"k: a(1) b(1) d(1)", "m: c(1)"}));
}

TEST_F(Dict, MissingFileLoadsNothing)
{
    DictPtr dict = load("k /a/\n", 0);
    const auto before = snapshot(dict.get());
    EXPECT_EQ(ZAMOKU_Dict_load(dict.get(), path("missing.dict").c_str(), 1), 0);
    EXPECT_EQ(ZAMOKU_Dict_load(dict.get(), path("nodir/missing.dict").c_str(), 0), 0);
    EXPECT_EQ(snapshot(dict.get()), before);
}

TEST_F(Dict, NulAndInvalidBytes)
{
    using namespace std::string_literals;
    struct {
        ZAMOKU_Encoding enc;
        const char *what;
        std::string file;
        std::vector<std::string> entries;  // sorted
    } cases[] = {
        {ZAMOKU_EUCJP, "bytes that start no character are left out", "a\x80" "b /c\x9F" "d\x7F/\n"s, {"ab: cd(0)"}},
        {ZAMOKU_EUCJP, "a lead byte takes the slash after it", "ab /\xA4/c/\n"s, {"ab: <A42F>c(0)"}},
        {ZAMOKU_EUCJP, "a lead byte before the newline is left out, and the next line read", "ab /c\xA4\nnext /x/\n"s,
         {"ab: c(0)", "next: x(0)"}},
        {ZAMOKU_EUCJP, "two bytes cut short by the end", "ab /c\xA4"s, {"ab: c(0)"}},
        {ZAMOKU_EUCJP, "three bytes cut short by the end", "ab /c\x8F\xB0"s, {"ab: c(0)"}},
        {ZAMOKU_EUCJP, "a lead byte before a NUL byte", "ab /\xA4\0\xA2/\n"s, {"ab:"}},
        {ZAMOKU_SJIS, "bytes that start no character are left out", "a\xA0" "b /c\xDF" "d\xF0\x80/\n"s, {"ab: cd(0)"}},
        {ZAMOKU_SJIS, "a trail byte 0x5C is part of its character", "ab /\x95\x5C/\n"s, {"ab: <955C>(0)"}},
        {ZAMOKU_SJIS, "a lead byte takes the slash after it", "ab /\x83/c/\n"s, {"ab: <832F>c(0)"}},
        {ZAMOKU_SJIS, "two bytes cut short by the end", "ab /c\x82"s, {"ab: c(0)"}},
        {ZAMOKU_UTF8, "bytes that start no character are left out", "a\xFE" "b /c\xFF" "d/\n"s, {"ab: cd(0)"}},
        {ZAMOKU_UTF8, "a sequence cut short by the end of the line", "ab /c\xE3\n"s, {"ab: c(0)"}},
        {ZAMOKU_UTF8, "a sequence cut short by a NUL byte", "ab /x\xE3\x81\0\x82/\nm /z/\n"s,
         {"ab: x(0)", "m: z(0)"}},
        // A lone continuation byte reads as the code 0, which ends its field.
        {ZAMOKU_UTF8, "a lone continuation byte", "ab /c\x80" "d/e/\n"s, {"ab: c(0) d(0) e(0)"}},
        {ZAMOKU_UTF8, "an overlong zero makes an empty candidate", "ab /\xC0\x80x/y/\n"s, {"ab:"}},
    };
    for (const auto &c : cases) {
        EncodingScope enc(c.enc);
        DictPtr dict = load(c.file, 0);
        EXPECT_EQ(sorted(snapshot(dict.get())), c.entries) << "encoding " << c.enc << ": " << c.what;
    }
    for (ZAMOKU_Encoding e : {ZAMOKU_EUCJP, ZAMOKU_UTF8, ZAMOKU_SJIS}) {
        EncodingScope enc(e);
        DictPtr dict = load("k /x\0y/\n\0m /z/\nn /\0/\n"s, 0);
        EXPECT_EQ(sorted(snapshot(dict.get())), (std::vector<std::string>{"k: x(0)", "n:"})) << "encoding " << e;
    }
}

// A system dictionary hashes most readings by their bytes and decodes the
// rest: readings whose bytes differ but read as the same characters are
// one reading all the same, its lines merged in file order, and every kind
// of reading is found by its characters.
TEST_F(Dict, ReadingsAreOneByTheirCharactersNotTheirBytes)
{
    using namespace std::string_literals;
    using Chars = std::vector<ZAMOKU_Char>;
    const std::string long_kana = [] {
        std::string r;
        for (int i = 0; i < 100; i++) r += "\xE3\x81\x82";  // 300 bytes: hashed by its characters
        return r;
    }();
    Chars long_reading(100, 0x3042);
    long_reading.push_back(0);
    struct {
        ZAMOKU_Encoding enc;
        const char *what;
        std::string file;
        Chars reading;  // looked up in a fresh load
        std::string expected;
    } cases[] = {
        {ZAMOKU_UTF8, "an overlong form after the short one", "A /x/\n\xC1\x81 /y/\n"s, {'A', 0}, "A: x(0) y(0)"},
        {ZAMOKU_UTF8, "an overlong form first", "\xC1\x81 /y/\nA /x/\n"s, {'A', 0}, "A: y(0) x(0)"},
        {ZAMOKU_UTF8, "a four-byte overlong kana", "\xE3\x81\x82 /x/\n\xF0\x83\x81\x82 /y/\n"s, {0x3042, 0},
         "<3042>: x(0) y(0)"},
        {ZAMOKU_UTF8, "a character beyond three bytes", "\xF0\x9F\x98\x80 /x/\n"s, {0x1F600, 0}, "<1F600>: x(0)"},
        {ZAMOKU_UTF8, "a long reading", long_kana + " /x/\n" + long_kana + " /y/\n", long_reading,
         "<3042><3042><3042>"},  // checked below by its candidates
        {ZAMOKU_EUCJP, "a byte that starts nothing", "ab /x/\na\x80" "b /y/\n"s, {'a', 'b', 0}, "ab: x(0) y(0)"},
        {ZAMOKU_EUCJP, "two- and three-byte forms", "\xA4\xA2\x8F\xB0\xA1\x8E\xB1 /x/\n"s,
         {0xA4A2, 0x8FB0A1, 0x8EB1, 0}, "<A4A2><8FB0A1><8EB1>: x(0)"},
        {ZAMOKU_SJIS, "a byte that starts nothing", "ab /x/\na\xA0" "b /y/\n"s, {'a', 'b', 0}, "ab: x(0) y(0)"},
        {ZAMOKU_SJIS, "a two-byte form with a trail byte 0x5C", "\x95\x5C\x82\xA0 /x/\n"s, {0x955C, 0x82A0, 0},
         "<955C><82A0>: x(0)"},
    };
    for (const auto &c : cases) {
        EncodingScope enc(c.enc);
        DictPtr fresh = load(c.file, 0);
        std::string found = entry(fresh.get(), c.reading);
        if (c.reading == long_reading) EXPECT_TRUE(found.ends_with(": x(0) y(0)")) << c.what << ": " << found;
        else EXPECT_EQ(found, c.expected) << "encoding " << c.enc << ": " << c.what;
        // Every reading a line gives is found again, and once.
        DictPtr all = load(c.file, 0);
        std::vector<std::string> entries = snapshot(all.get());
        EXPECT_EQ(entries.size(), 1u) << c.what;
    }
}

// Every character, alone as a reading, is found as the line reader finds
// it: whether a load hashes its bytes or its decoded characters, a lookup
// by the characters comes to the same slot.
TEST_F(Dict, EveryCharacterIsFoundAsTheLineReaderFindsIt)
{
    for (ZAMOKU_Encoding e : {ZAMOKU_EUCJP, ZAMOKU_UTF8, ZAMOKU_SJIS}) {
        EncodingScope enc(e);
        std::vector<ZAMOKU_Char> codes;
        for (ZAMOKU_Char c = 1; c <= 0xFFFF; c++) codes.push_back(c);
        for (ZAMOKU_Char c = 0x10000; c <= 0x10FFFF; c += 0x3FF) codes.push_back(c);
        for (ZAMOKU_Char c = 0x8FA1A1; c <= 0x8FFEFE; c += 0x1F7) codes.push_back(c);
        codes.push_back(0x8F00A1);  // written as two bytes, which read as another code
        std::string text;
        std::vector<std::vector<ZAMOKU_Char>> readings;
        for (ZAMOKU_Char c : codes) {
            ZAMOKU_Char str[] = {c, 'q', 0};
            char bytes[16];
            if (ZAMOKU_Str_to_cstr(str, bytes, sizeof bytes) == nullptr) continue;
            text += std::string(bytes) + " /w" + std::to_string(c) + "/\n";
            readings.push_back({c, 'q', 0});
        }
        DictPtr image = load(text, 0), lines = load(text, 1);
        ASSERT_GT(readings.size(), 10000u);
        auto as_system = [](std::string s) {  // the line reader's flags are those of a user dictionary
            for (size_t at = 0; (at = s.find("(1)", at)) != std::string::npos; at += 3) s[at + 1] = '0';
            return s;
        };
        size_t differ = 0;
        for (const auto &r : readings) {
            std::string want = as_system(entry(lines.get(), r)), got = entry(image.get(), r);
            if (got != want && differ++ < 5) ADD_FAILURE() << "encoding " << e << ": " << got << " | " << want;
        }
        EXPECT_EQ(differ, 0u) << "encoding " << e;
        std::vector<std::string> all_lines = snapshot(lines.get());
        for (std::string &l : all_lines) l = as_system(l);
        EXPECT_TRUE(sorted(snapshot(image.get())) == sorted(all_lines)) << "encoding " << e << ": the same readings";
    }
}

TEST_F(Dict, GetFindsOnlyTheSameReading)
{
    DictPtr dict = load("ab /x/y/\nempty /\n", 0);
    for (const char *absent : {"a", "abc", "", "b", "x"}) {
        ItemPtr item(ZAMOKU_Dict_get(dict.get(), ascii(absent).data()));
        EXPECT_EQ(item, nullptr) << absent;
    }
    auto ab = ascii("ab");
    ItemPtr item(ZAMOKU_Dict_get(dict.get(), ab.data()));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->dict, dict.get());
    EXPECT_EQ(item->reading, ab.data());  // by reference, not copied
    EXPECT_EQ(item->kanji, ZAMOKU_Map_get(dict->map, ab.data()));
    EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(item.get())), "x");

    ItemPtr none(ZAMOKU_Dict_get(dict.get(), ascii("empty").data()));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ZAMOKU_DictItem_get_current(none.get()), nullptr);
}

// --- the empty entries of word registration ---------------------------------------

TEST_F(Dict, AddEmptyYomiTakesTheStrOnlyWhenTheReadingIsNew)
{
    DictPtr dict = load("k /k1/k2/\nempty /\n", 0);

    ZAMOKU_Char *fresh = ZAMOKU_Str_new(ascii("new").data());
    ZAMOKU_Dict_add_empty_yomi(dict.get(), fresh);  // the dictionary owns fresh from here on
    const ZAMOKU_HashElement *e = element_of(dict.get(), ascii("new").data());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, fresh);
    EXPECT_EQ(e->vals->begin->next, e->vals->end);

    const auto before = snapshot(dict.get());
    for (const char *known : {"k", "empty", "new"}) {
        StrPtr mine(ZAMOKU_Str_new(ascii(known).data()));
        const ZAMOKU_HashElement *old = element_of(dict.get(), mine.get());
        ASSERT_NE(old, nullptr);
        const ZAMOKU_Char *old_key = old->key;
        const ZAMOKU_StrList *old_list = old->vals;
        ZAMOKU_Dict_add_empty_yomi(dict.get(), mine.get());  // mine stays ours and is freed by us
        EXPECT_EQ(old->key, old_key) << known;
        EXPECT_EQ(old->vals, old_list) << known;
        EXPECT_EQ(snapshot(dict.get()), before) << known;
    }
}

// --- items -----------------------------------------------------------------------

class Items : public Dict {
protected:
    void SetUp() override
    {
        Dict::SetUp();
        dict_ = load("k /k1/k2/k3/\none /only/\nempty /\n", 0);
    }
    ItemPtr get(const char *reading)
    {
        readings_.push_back(ascii(reading));
        return ItemPtr(ZAMOKU_Dict_get(dict_.get(), readings_.back().data()));
    }
    std::string k() { return entry(dict_.get(), ascii("k")); }

    DictPtr dict_;
    std::vector<std::vector<ZAMOKU_Char>> readings_;  // alive as long as the items
};

enum class Op { None, Next, Prev, Reset };

void apply(ZAMOKU_DictionaryItem *item, Op op)
{
    switch (op) {
    case Op::None: break;
    case Op::Next: ZAMOKU_DictItem_next(item); break;
    case Op::Prev: ZAMOKU_DictItem_prev(item); break;
    case Op::Reset: ZAMOKU_DictItem_reset(item); break;
    }
}

TEST_F(Items, StepsStopAtTheEnds)
{
    ItemPtr item = get("k");
    ASSERT_NE(item, nullptr);
    struct {
        Op op;
        const char *current;
        int count, begin, end;
    } steps[] = {
        {Op::None, "k1", 0, 1, 0},  {Op::Next, "k2", 1, 0, 0}, {Op::Next, "k3", 2, 0, 1},
        {Op::Next, "k3", 2, 0, 1},  {Op::Prev, "k2", 1, 0, 0}, {Op::Prev, "k1", 0, 1, 0},
        {Op::Prev, "k1", 0, 1, 0},  {Op::Next, "k2", 1, 0, 0}, {Op::Next, "k3", 2, 0, 1},
        {Op::Reset, "k1", 0, 1, 0}, {Op::Reset, "k1", 0, 1, 0},
    };
    int n = 0;
    for (const auto &s : steps) {
        apply(item.get(), s.op);
        EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(item.get())), s.current) << "step " << n;
        EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), s.count) << "step " << n;
        EXPECT_EQ(ZAMOKU_DictItem_is_begin(item.get()), s.begin) << "step " << n;
        EXPECT_EQ(ZAMOKU_DictItem_is_end(item.get()), s.end) << "step " << n;
        n++;
    }
    EXPECT_EQ(k(), "k: k1(0) k2(0) k3(0)");  // walking changes nothing
}

TEST_F(Items, OneCandidateIsBothBeginAndEnd)
{
    ItemPtr item = get("one");
    ASSERT_NE(item, nullptr);
    for (Op op : {Op::None, Op::Next, Op::Prev, Op::Reset}) {
        apply(item.get(), op);
        EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(item.get())), "only");
        EXPECT_EQ(ZAMOKU_DictItem_is_begin(item.get()), 1);
        EXPECT_EQ(ZAMOKU_DictItem_is_end(item.get()), 1);
        EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 0);
    }
}

TEST_F(Items, CommitMovesTheCurrentCandidateToTheFront)
{
    struct {
        int nexts;
        const char *order;
    } cases[] = {
        {0, "k: k1(1) k2(0) k3(0)"},
        {1, "k: k2(1) k1(0) k3(0)"},
        {2, "k: k3(1) k1(0) k2(0)"},
    };
    for (const auto &c : cases) {
        dict_ = load("k /k1/k2/k3/\n", 0);
        ItemPtr item = get("k");
        ASSERT_NE(item, nullptr);
        for (int i = 0; i < c.nexts; i++) ZAMOKU_DictItem_next(item.get());
        const ZAMOKU_ListElement *chosen = item->cur;
        ZAMOKU_DictItem_commit(item.get());
        EXPECT_EQ(k(), c.order) << c.nexts;
        EXPECT_EQ(item->cur, chosen) << c.nexts;
        EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 0) << c.nexts;
        EXPECT_EQ(ZAMOKU_DictItem_is_begin(item.get()), 1) << c.nexts;
        EXPECT_EQ(ZAMOKU_DictItem_is_end(item.get()), 0) << c.nexts;
        expect_links_consistent(item->kanji);

        ZAMOKU_DictItem_next(item.get());
        ZAMOKU_DictItem_reset(item.get());
        EXPECT_EQ(item->cur, chosen) << "reset returns to the committed candidate";
        ItemPtr later = get("k");
        EXPECT_EQ(later->cur, chosen) << "the dictionary itself was reordered";
    }
}

TEST_F(Items, CommittingTwiceKeepsTheOrder)
{
    ItemPtr item = get("k");
    ZAMOKU_DictItem_next(item.get());
    ZAMOKU_DictItem_next(item.get());
    ZAMOKU_DictItem_commit(item.get());
    ZAMOKU_DictItem_commit(item.get());
    EXPECT_EQ(k(), "k: k3(1) k1(0) k2(0)");
    ZAMOKU_DictItem_next(item.get());
    ZAMOKU_DictItem_next(item.get());
    ZAMOKU_DictItem_commit(item.get());  // k2 now
    EXPECT_EQ(k(), "k: k2(1) k3(1) k1(0)");
    expect_links_consistent(item->kanji);
}

TEST_F(Items, RegisterWordAddsACopyInFrontWithoutMovingTheItem)
{
    ItemPtr item = get("k");
    ZAMOKU_DictItem_next(item.get());
    auto word = ascii("k4");
    ZAMOKU_DictItem_register_word(item.get(), word.data());
    EXPECT_EQ(k(), "k: k4(1) k1(0) k2(0) k3(0)");
    EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(item.get())), "k2");
    EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 2);
    EXPECT_NE(item->kanji->begin->next->val, word.data());
    word[1] = '9';  // the caller's Str is not the dictionary's
    EXPECT_EQ(k(), "k: k4(1) k1(0) k2(0) k3(0)");

    // No check for an equal candidate: the new copy stands first.
    ZAMOKU_DictItem_register_word(item.get(), ascii("k1").data());
    EXPECT_EQ(k(), "k: k1(1) k4(1) k1(0) k2(0) k3(0)");
    expect_links_consistent(item->kanji);
    ZAMOKU_DictItem_set_current(item.get(), ascii("k1").data());
    EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 0) << "the frontmost equal candidate";
}

// What the user dictionary could not keep is refused with a message naming
// why, and the list and the item stay as they were.  In every encoding, as
// the ideographic space has a code of its own in each; another encoding's
// code for it is an ordinary character.
TEST_F(Items, RegisterWordRefusesWhatTheUserDictionaryCannotKeep)
{
    struct {
        ZAMOKU_Encoding enc;
        ZAMOKU_Char space, others_space;  // the ideographic space here, and in another encoding
    } encodings[] = {{ZAMOKU_EUCJP, 0xA1A1, 0x3000}, {ZAMOKU_UTF8, 0x3000, 0xA1A1}, {ZAMOKU_SJIS, 0x8140, 0x3000}};
    for (const auto &e : encodings) {
        EncodingScope enc(e.enc);
        const ZAMOKU_Char sp = e.space;
        std::vector<ZAMOKU_Char> too_long(size_t(ZAMOKU_MAX_LINE_BYTES), 'y');  // no line holds it
        too_long.push_back(0);
        struct {
            const char *what;
            std::vector<ZAMOKU_Char> word;
            const char *message;  // in ZAMOKU_GetError's text; null for a word that is taken
        } cases[] = {
            {"empty", ascii(""), "cannot register an empty word"},
            {"a space", ascii(" "), "cannot register a word of only white space"},
            {"a TAB", ascii("\t"), "cannot register a word of only white space"},
            {"an ideographic space", S({sp}), "cannot register a word of only white space"},
            {"spaces of every kind", S({' ', sp, '\t', sp}), "cannot register a word of only white space"},
            {"a slash", ascii("a/b"), "\"/\""},
            {"a newline", ascii("a\nb"), "cannot hold"},
            {"longer than a line", too_long, "too long for a line"},
            {"999 bytes", repeated('y', 999), nullptr},
            {"a word between spaces", S({sp, 'w', ' '}), nullptr},
            {"another encoding's space", S({e.others_space}), nullptr},
            {"a word", ascii("w"), nullptr},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", encoding " + std::to_string(e.enc));
            dict_ = load("k /k1/k2/k3/\n", 0);
            ItemPtr item = get("k");
            ZAMOKU_DictItem_next(item.get());
            const ZAMOKU_ListElement *cur = item->cur;
            ZAMOKU_ClearError();
            int added = ZAMOKU_DictItem_register_word(item.get(), c.word.data());
            if (c.message == nullptr) {
                EXPECT_EQ(added, 1) << ZAMOKU_GetError();
                EXPECT_EQ(k(), "k: " + txt(c.word.data()) + "(1) k1(0) k2(0) k3(0)");
            } else {
                EXPECT_EQ(added, 0);
                EXPECT_NE(std::string(ZAMOKU_GetError()).find(c.message), std::string::npos) << ZAMOKU_GetError();
                EXPECT_EQ(k(), "k: k1(0) k2(0) k3(0)");
            }
            EXPECT_EQ(item->cur, cur);
            expect_links_consistent(item->kanji);
        }
    }
}

// A word is refused for a reading that no line of the user dictionary could
// carry, and when memory runs out; the list stays empty.
TEST_F(Items, RegisterWordRefusesForAnUnwritableReadingAndWithoutMemory)
{
    static int handler_calls;
    handler_calls = 0;
    struct {
        const char *reading;
        long fail_allocation;  // the allocation that fails, or 0
        const char *message;
    } cases[] = {
        {";r", 0, "reading the user dictionary cannot hold"},
        {" r", 0, "reading the user dictionary cannot hold"},
        {"r/s", 0, "reading the user dictionary cannot hold"},
        {"r", 1, "out of memory"},
    };
    ZAMOKU_set_error_func([](ZAMOKU_Error) { handler_calls++; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reading);
        ZAMOKU_Dict_add_empty_yomi(dict_.get(), ZAMOKU_Str_new(ascii(c.reading).data()));
        ItemPtr item = get(c.reading);
        ASSERT_NE(item, nullptr);
        ZAMOKU_ClearError();
        int calls = handler_calls;
        zamoku_fail_alloc_countdown = c.fail_allocation;
        EXPECT_EQ(ZAMOKU_DictItem_register_word(item.get(), ascii("w").data()), 0);
        zamoku_fail_alloc_countdown = 0;
        EXPECT_NE(std::string(ZAMOKU_GetError()).find(c.message), std::string::npos) << ZAMOKU_GetError();
        EXPECT_EQ(handler_calls - calls, c.fail_allocation != 0 ? 1 : 0);
        EXPECT_EQ(entry(dict_.get(), ascii(c.reading)), std::string(c.reading) + ":");
        EXPECT_EQ(ZAMOKU_DictItem_get_current(item.get()), nullptr);
    }
    ZAMOKU_set_error_func(nullptr);
}

TEST_F(Items, SetCurrentFindsTheWordOrStays)
{
    ItemPtr item = get("k");
    struct {
        const char *word, *current;
        int count;
    } cases[] = {
        {"k3", "k3", 2}, {"nope", "k3", 2}, {"k", "k3", 2}, {"k10", "k3", 2},
        {"", "k3", 2},   {"k2", "k2", 1},   {"k1", "k1", 0},
    };
    for (const auto &c : cases) {
        ZAMOKU_DictItem_set_current(item.get(), ascii(c.word).data());
        EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(item.get())), c.current) << c.word;
        EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), c.count) << c.word;
    }
}

TEST_F(Items, OverAnEmptyList)
{
    // Empty lists come from a line without candidates and from word registration.
    ZAMOKU_Dict_add_empty_yomi(dict_.get(), ZAMOKU_Str_new(ascii("added").data()));
    for (const char *reading : {"empty", "added"}) {
        ItemPtr item = get(reading);
        ASSERT_NE(item, nullptr) << reading;
        const ZAMOKU_ListElement *cur = item->cur;
        for (Op op : {Op::None, Op::Next, Op::Prev, Op::Reset}) {
            apply(item.get(), op);
            ZAMOKU_DictItem_commit(item.get());
            EXPECT_EQ(ZAMOKU_DictItem_get_current(item.get()), nullptr) << reading;
            EXPECT_EQ(ZAMOKU_DictItem_is_begin(item.get()), 1) << reading;
            EXPECT_EQ(ZAMOKU_DictItem_is_end(item.get()), 1) << reading;
            EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 0) << reading;
            EXPECT_EQ(item->cur, cur) << reading;
            EXPECT_EQ(item->kanji->begin->next, item->kanji->end) << reading;
        }
        ZAMOKU_DictItem_set_current(item.get(), ascii("w").data());
        EXPECT_EQ(item->cur, cur) << reading;

        // The first registered word becomes current: there was none before.
        ZAMOKU_DictItem_register_word(item.get(), ascii("w").data());
        EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(item.get())), "w") << reading;
        EXPECT_EQ(ZAMOKU_DictItem_is_begin(item.get()), 1) << reading;
        EXPECT_EQ(ZAMOKU_DictItem_is_end(item.get()), 1) << reading;
        EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 0) << reading;
        // From then on a registration leaves the item where it is.
        ZAMOKU_DictItem_register_word(item.get(), ascii("v").data());
        EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(item.get())), "w") << reading;
        EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 1) << reading;
        EXPECT_EQ(entry(dict_.get(), ascii(reading)), std::string(reading) + ": v(1) w(1)");
        expect_links_consistent(item->kanji);
    }
}

TEST_F(Items, DeletingAnItemLeavesTheReadingAndTheDictionary)
{
    StrPtr reading(ZAMOKU_Str_new(ascii("k").data()));
    ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict_.get(), reading.get());
    ASSERT_NE(item, nullptr);
    ZAMOKU_DictItem_next(item);
    ZAMOKU_DictItem_commit(item);
    ZAMOKU_DictItem_register_word(item, ascii("new").data());
    const auto before = snapshot(dict_.get());
    ZAMOKU_DictItem_delete(item);
    EXPECT_EQ(txt(reading.get()), "k");  // still ours, freed by StrPtr
    EXPECT_EQ(snapshot(dict_.get()), before);
    EXPECT_EQ(k(), "k: new(1) k2(1) k1(0) k3(0)");
    ItemPtr again(ZAMOKU_Dict_get(dict_.get(), reading.get()));
    EXPECT_EQ(txt(ZAMOKU_DictItem_get_current(again.get())), "new");
}

// --- saving -------------------------------------------------------------------

TEST_F(Dict, NothingToSaveWritesAnEmptyFile)
{
    DictPtr dict = load("k /k1/k2/\nempty /\n", 0);
    ZAMOKU_Dict_add_empty_yomi(dict.get(), ZAMOKU_Str_new(ascii("added").data()));
    write("user.dict", "");
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    EXPECT_EQ(read("user.dict"), "");
    EXPECT_EQ(listing(), (std::set<std::string>{"load0.dict", "user.dict"}));
    // The words a file holds are its user's: saving nothing over it keeps them.
    write("user.dict", "old /content/\n");
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    EXPECT_EQ(read("user.dict"), "old /content/\n");

    DictPtr none(ZAMOKU_Dict_new());
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(none.get(), path("new.dict").c_str()), 1);
    EXPECT_TRUE(fs::exists(path("new.dict")));
    EXPECT_EQ(read("new.dict"), "");
}

TEST_F(Dict, SavesOnlyTheCandidatesMarkedForSaving)
{
    DictPtr dict = load({{"k /k1/k2/k3/\no /o1/\n", 0}, {"k /k3/k5/\nu /u1/u2/\n", 1}});
    ASSERT_EQ(entry(dict.get(), ascii("k")), "k: k1(0) k2(0) k3(1) k5(1)");
    auto reading = ascii("k");
    ItemPtr item(ZAMOKU_Dict_get(dict.get(), reading.data()));
    ZAMOKU_DictItem_next(item.get());
    ZAMOKU_DictItem_commit(item.get());  // k2

    const auto before = snapshot(dict.get());
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    EXPECT_EQ(snapshot(dict.get()), before) << "saving changes nothing in memory";
    std::vector<std::string> lines;
    std::istringstream in(read("user.dict"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(sorted(lines), (std::vector<std::string>{"k /k2/k3/k5/", "u /u1/u2/"}));

    ZAMOKU_DictItem_register_word(item.get(), ascii("k4").data());
    DictPtr back = save_and_reload(dict.get());
    EXPECT_EQ(sorted(snapshot(back.get())),
              (std::vector<std::string>{"k: k4(1) k2(1) k3(1) k5(1)", "u: u1(1) u2(1)"}));
}

TEST_F(Dict, SavesInBucketOrderNewestFirstWithinABucket)
{
    // The worked values of the map's hash, and the library agrees with them.
    struct {
        std::vector<ZAMOKU_Char> key;
        uint32_t hash, bucket;
    } worked[] = {
        {S({}), 0, 0}, {ascii("a"), 100, 100}, {ascii("ab"), 6562051, 2862},
        {S({0xA4AB}), 43472, 2284}, {S({0x304B}), 12749, 2452},
    };
    for (const auto &w : worked) {
        EXPECT_EQ(documented_hash(w.key.data()), w.hash) << txt(w.key.data());
        EXPECT_EQ(documented_hash(w.key.data()) % buckets, w.bucket) << txt(w.key.data());
        EXPECT_EQ(zamoku_hash_value(w.key.data()), w.hash) << txt(w.key.data());
    }

    // Two readings of one bucket, and one reading below and one above it.
    std::map<uint32_t, std::string> seen;
    std::string first, second, low, high;
    for (char a = 'a'; a <= 'z' && first.empty(); a++)
        for (char b = 'a'; b <= 'z' && first.empty(); b++)
            for (char c = 'a'; c <= 'z' && first.empty(); c++) {
                std::string key{a, b, c};
                uint32_t bucket = bucket_of(key);
                auto [it, added] = seen.emplace(bucket, key);
                if (added || it == seen.begin() || std::next(it) == seen.end()) continue;
                first = it->second;
                second = key;
                low = seen.begin()->second;
                high = seen.rbegin()->second;
            }
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(bucket_of(first), bucket_of(second));
    ASSERT_LT(bucket_of(low), bucket_of(first));
    ASSERT_GT(bucket_of(high), bucket_of(first));
    EXPECT_EQ(zamoku_hash_value(ascii(first).data()) % buckets, bucket_of(first));
    EXPECT_EQ(zamoku_hash_value(ascii(second).data()) % buckets, bucket_of(second));

    auto line = [](const std::string &r) { return r + " /" + r + "-x/\n"; };
    struct {
        std::string file, saved;
    } cases[] = {
        {line(high) + line(first) + line(second) + line(low), line(low) + line(second) + line(first) + line(high)},
        {line(second) + line(low) + line(high) + line(first), line(low) + line(first) + line(second) + line(high)},
    };
    for (const auto &c : cases) {
        DictPtr dict = load(c.file, 1);
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
        EXPECT_EQ(read("user.dict"), c.saved);
    }
}

TEST_F(Dict, SavedTextReadsBackTheSameInEachEncoding)
{
    struct {
        ZAMOKU_Encoding enc;
        std::string file;  // ka /kanji of ka/omote/, the last with a trail byte 0x5C in Shift_JIS
        std::vector<ZAMOKU_Char> ka, kanji, omote;
    } cases[] = {
        {ZAMOKU_EUCJP, "\xA4\xAB /\xB2\xC3/\xC9\xBD/\n", S({0xA4AB}), S({0xB2C3}), S({0xC9BD})},
        {ZAMOKU_UTF8, "\xE3\x81\x8B /\xE5\x8A\xA0/\xE8\xA1\xA8/\n", S({0x304B}), S({0x52A0}), S({0x8868})},
        {ZAMOKU_SJIS, "\x82\xA9 /\x89\xC1/\x95\x5C/\n", S({0x82A9}), S({0x89C1}), S({0x955C})},
    };
    for (const auto &c : cases) {
        EncodingScope enc(c.enc);
        DictPtr dict = load(c.file, 1);
        EXPECT_EQ(entry(dict.get(), c.ka), txt(c.ka.data()) + ": " + txt(c.kanji.data()) + "(1) " +
                                                txt(c.omote.data()) + "(1)")
            << "encoding " << c.enc;
        std::remove(path("user.dict").c_str());  // not merged with another encoding's file
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
        EXPECT_EQ(read("user.dict"), c.file) << "encoding " << c.enc;
    }
}

TEST_F(Dict, TextsTheFormatCannotHoldAreLeftOut)
{
    auto nl = [](const char *a, const char *b) {
        auto v = ascii(std::string(a) + "\n" + b);
        return v;
    };
    DictPtr dict = load("mixed /p/q/\n", 0);
    // Candidates: kept in order when writable, left out when not.
    plant_words(dict.get(), ascii("ok"), {ascii("a"), ascii("b/c"), ascii(""), nl("d", "e"), ascii("f"), ascii("/")});
    // Readings the format cannot carry: their whole entry is left out.
    for (const auto &r : {ascii(""), ascii("r/s"), nl("r", "s"), ascii(";r"), ascii(" r"), ascii("/")})
        plant_words(dict.get(), r, {ascii("x")});
    // Readings that only look odd are written.
    for (const auto &r : {ascii("r;"), ascii("r s"), ascii("r "), ascii("r\t")}) add_words(dict.get(), r, {ascii("x")});
    // No writable saved candidate: no line at all.
    plant_words(dict.get(), ascii("bad"), {ascii("/"), nl("", ""), ascii("")});
    plant_words(dict.get(), ascii("mixed"), {ascii("s/t")});

    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    std::vector<std::string> lines;
    std::istringstream in(read("user.dict"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(sorted(lines), sorted({"ok /a/f/", "r  /x/", "r\t /x/", "r s /x/", "r; /x/"}));

    DictPtr back(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(back.get(), path("user.dict").c_str(), 1), 1);
    EXPECT_EQ(sorted(snapshot(back.get())),
              sorted({"ok: a(1) f(1)", "r : x(1)", "r s: x(1)", "r;: x(1)", "r<9>: x(1)"}));
}

// Whatever a load accepts, a save writes whole: long readings, long
// candidates and entries of many candidates read back the same.
TEST_F(Dict, LongTextsAreWrittenWhole)
{
    struct {
        ZAMOKU_Encoding enc;
        ZAMOKU_Char wide;  // a character of two or three bytes
    } encodings[] = {{ZAMOKU_EUCJP, 0xA4AB}, {ZAMOKU_UTF8, 0x304B}, {ZAMOKU_SJIS, 0x82A9}};
    for (const auto &e : encodings) {
        EncodingScope enc(e.enc);
        std::vector<std::vector<ZAMOKU_Char>> many;  // 2,000 candidates, about 14 kB of line
        for (int i = 0; i < 2000; i++) many.push_back(ascii("w" + std::to_string(i)));
        struct {
            std::vector<ZAMOKU_Char> reading;
            std::vector<std::vector<ZAMOKU_Char>> words;
        } entries[] = {
            {ascii("cand"), {repeated('x', 998), repeated('y', 999), repeated(e.wide, 3000), ascii("z")}},
            {repeated(e.wide, 1000), {ascii("long reading")}},
            {ascii("many"), many},
        };
        DictPtr dict(ZAMOKU_Dict_new());
        std::vector<std::string> expected;
        for (const auto &entry : entries) {
            add_words(dict.get(), entry.reading, entry.words);
            std::string text = txt(entry.reading.data()) + ":";
            for (const auto &w : entry.words) text += " " + txt(w.data()) + "(1)";
            expected.push_back(text);
        }
        DictPtr back = save_and_reload(dict.get());
        EXPECT_EQ(sorted(snapshot(back.get())), sorted(expected)) << "encoding " << e.enc;
        const std::string saved = read("saved.dict");
        EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3) << "encoding " << e.enc;
    }
}

// An entry longer than a load reads as one line goes on in lines of its
// own, which a load joins again in order.
TEST_F(Dict, HugeEntrySplitsAcrossLines)
{
    std::vector<std::vector<ZAMOKU_Char>> words;
    size_t bytes = 0;
    for (int i = 0; bytes < size_t(ZAMOKU_MAX_LINE_BYTES) + 100000; i++) {
        words.push_back(ascii("word" + std::to_string(i)));
        bytes += words.back().size();  // its characters and the slash after it
    }
    DictPtr dict(ZAMOKU_Dict_new());
    add_words(dict.get(), ascii("huge"), words);
    DictPtr back = save_and_reload(dict.get());
    ZAMOKU_StrList *list = ZAMOKU_Map_get(back->map, ascii("huge").data());
    ASSERT_NE(list, nullptr);
    size_t n = 0;
    for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next, n++)
        if (n >= words.size() || !ZAMOKU_str_equal(e->val, words[n].data())) break;
    EXPECT_EQ(n, words.size()) << "every candidate, in order";
    std::istringstream in(read("saved.dict"));
    int lines = 0;
    for (std::string l; std::getline(in, l); lines++) {
        EXPECT_LE(l.size(), size_t(ZAMOKU_MAX_LINE_BYTES) - 1);
        EXPECT_EQ(l.rfind("huge /", 0), 0u);
    }
    EXPECT_EQ(lines, 2);
}

// --- how a save replaces the file ---------------------------------------------------

// The file being replaced may hold words for readings this dictionary has
// too, without a word of its own to save there: they are kept, in the place
// of the reading's entry.
TEST_F(Dict, SaveKeepsTheFilesWordsForReadingsWithNothingToSave)
{
    DictPtr dict = load({{"r /r1/\ns /s1/\n", 0}});
    const auto s = ascii("s");
    ItemPtr item(ZAMOKU_Dict_get(dict.get(), s.data()));
    ZAMOKU_DictItem_commit(item.get());
    write("user.dict", "r /mine/\nq /other/\n");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    std::vector<std::string> lines;
    std::istringstream in(read("user.dict"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(sorted(lines), (std::vector<std::string>{"q /other/", "r /mine/", "s /s1/"}));
}

TEST_F(Dict, SaveKeepsTheModeOfTheFileItReplaces)
{
    DictPtr dict = load("k /k1/\n", 1);
    struct {
        const char *what;
        bool exists;
        mode_t mode, mask, expected;
    } cases[] = {
        {"existing, mode kept against a wide umask", true, 0604, 0077, 0604},
        {"existing, executable bits kept", true, 0750, 0022, 0750},
        {"new file, umask 022", false, 0, 0022, 0644},
        {"new file, umask 077", false, 0, 0077, 0600},
    };
    for (const auto &c : cases) {
        std::string p = path("user.dict");
        std::remove(p.c_str());
        if (c.exists) {
            write("user.dict", "k /k1/\n");
            ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
        }
        mode_t old_mask = umask(c.mask);
        int r = ZAMOKU_Dict_save_user_dict(dict.get(), p.c_str());
        umask(old_mask);
        EXPECT_EQ(r, 1) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(p.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
        EXPECT_EQ(read("user.dict"), "k /k1/\n") << c.what;
        EXPECT_EQ(listing(), (std::set<std::string>{"load0.dict", "user.dict"})) << c.what;
    }
}

TEST_F(Dict, SaveThroughASymbolicLinkReplacesTheFileItNames)
{
    DictPtr dict = load("k /k1/\n", 1);
    ASSERT_TRUE(fs::create_directory(path("other")));
    struct {
        const char *what;
        std::string link_to, real;  // real: the file written, relative to the temporary directory
        bool real_exists;
    } cases[] = {
        {"relative, same directory", "real.dict", "real.dict", true},
        {"absolute, another directory", path("other/real.dict"), "other/real.dict", true},
        {"relative, into a subdirectory", "other/real.dict", "other/real.dict", true},
        {"dangling", "gone.dict", "gone.dict", false},
    };
    for (const auto &c : cases) {
        std::remove(path("user.dict").c_str());
        std::remove(path("real.dict").c_str());
        std::remove(path("gone.dict").c_str());
        std::remove(path("other/real.dict").c_str());
        if (c.real_exists) write(c.real, "k /k1/\n");
        fs::create_symlink(c.link_to, path("user.dict"));

        EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1) << c.what;
        EXPECT_TRUE(fs::is_symlink(path("user.dict"))) << c.what;
        EXPECT_EQ(fs::read_symlink(path("user.dict")).string(), c.link_to) << c.what;
        EXPECT_EQ(read(c.real), "k /k1/\n") << c.what;
        std::set<std::string> top{"load0.dict", "user.dict", "other"}, sub;
        (c.real.rfind("other/", 0) == 0 ? sub : top).insert(fs::path(c.real).filename().string());
        EXPECT_EQ(listing(), top) << c.what;
        EXPECT_EQ(listing("other"), sub) << c.what;
    }
}

class SaveFailure : public Dict {
protected:
    void SetUp() override
    {
        Dict::SetUp();
        ASSERT_TRUE(fs::create_directory(path("d")));
        write("d/user.dict", old_);
        for (int i = 0; i < 3000; i++) {
            std::string r = "r" + std::to_string(i);
            big_ += r + " /c" + std::to_string(i) + "/\n";
        }
    }
    // The old file is as it was and nothing else is left in its directory.
    void expect_untouched(const char *what)
    {
        EXPECT_EQ(read("d/user.dict"), old_) << what;
        EXPECT_EQ(listing("d"), std::set<std::string>{"user.dict"}) << what;
    }

    const std::string old_ = "old /content/\n";
    std::string big_;
};

TEST_F(SaveFailure, FileSizeLimit)
{
    struct {
        const char *what;
        int entries;  // the small case fits the stream buffer: it fails at the flush
        rlim_t limit;
    } cases[] = {
        {"fails while writing", 3000, 100},
        {"fails at the final flush", 30, 100},
        {"fails on the first byte", 3000, 0},
    };
    for (const auto &c : cases) {
        std::string file;
        for (int i = 0; i < c.entries; i++) file += "r" + std::to_string(i) + " /c" + std::to_string(i) + "/\n";
        DictPtr dict = load(file, 1);
        std::string target = path("d/user.dict");
        int code = exit_code_in_child([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl {c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
            return ZAMOKU_Dict_save_user_dict(dict.get(), target.c_str()) == 0 ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.what << " (1: the save reported success, 2: no limit)";
        expect_untouched(c.what);
    }
    // Without the limit the same save succeeds.
    DictPtr dict = load(big_, 1);
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("d/user.dict").c_str()), 1);
    EXPECT_EQ(read("d/user.dict").size(), big_.size() + old_.size()) << "the old file's words are kept";
}

TEST_F(SaveFailure, DirectoryWithoutWritePermission)
{
    DictPtr dict = load(big_, 1);
    std::string target = path("d/user.dict");
    ASSERT_EQ(chmod(path("d").c_str(), 0555), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), target.c_str()), 0);
    } else {
        // Permission bits do not stop root: save as an unprivileged user.
        ASSERT_EQ(chmod(tmp_.dir().c_str(), 0755), 0);
        int code = exit_code_in_child([&] {
            if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
            if (access(target.c_str(), R_OK) != 0) return 4;
            return ZAMOKU_Dict_save_user_dict(dict.get(), target.c_str()) == 0 ? 0 : 1;
        });
        if (code == 3 || code == 4) {
            chmod(path("d").c_str(), 0755);
            GTEST_SKIP() << "running as root and cannot save as an unprivileged user (code " << code << ")";
        }
        EXPECT_EQ(code, 0) << "1: the save reported success";
    }
    ASSERT_EQ(chmod(path("d").c_str(), 0755), 0);
    expect_untouched("read-only directory");
}

TEST_F(SaveFailure, DirectoryThatDoesNotExist)
{
    DictPtr dict = load(big_, 1);
    const auto before = listing();
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("missing/user.dict").c_str()), 0);
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("d/missing/user.dict").c_str()), 0);
    EXPECT_EQ(listing(), before);
    expect_untouched("missing directory");
}

TEST_F(SaveFailure, TargetThatIsADirectory)
{
    // Everything is written and only the final rename fails.
    DictPtr dict = load(big_, 1);
    ASSERT_TRUE(fs::create_directory(path("d/sub.dict")));
    write("d/sub.dict/keep", "k");
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("d/sub.dict").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(path("d/sub.dict")));
    EXPECT_EQ(listing("d/sub.dict"), std::set<std::string>{"keep"});
    EXPECT_EQ(read("d/user.dict"), old_);
    EXPECT_EQ(listing("d"), (std::set<std::string>{"sub.dict", "user.dict"}));
}

// --- the large dictionary --------------------------------------------------------

TEST_F(Dict, LargeDictionaryRoundTrip)
{
    struct {
        ZAMOKU_Encoding enc;
        const char *name;
    } encodings[] = {{ZAMOKU_UTF8, "utf8"}, {ZAMOKU_EUCJP, "eucjp"}, {ZAMOKU_SJIS, "sjis"}};
    for (const auto &e : encodings) {
        EncodingScope enc(e.enc);
        const std::string source = std::string(ZAMOKU_DATA_DIR) + "/ipadic." + e.name + ".dict";
        auto start = std::chrono::steady_clock::now();
        DictPtr first(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(first.get(), source.c_str(), 1), 1) << source;
        const std::string saved = path(std::string("ipadic.") + e.name);
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(first.get(), saved.c_str()), 1);
        DictPtr second(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(second.get(), saved.c_str(), 1), 1);

        size_t readings = 0, candidates = 0, second_readings = 0;
        std::vector<std::string> mismatches;
        for (int i = 0; i < first->map->table_size; i++) {
            for (const ZAMOKU_HashElement *a = first->map->table[i]; a != nullptr; a = a->next) {
                readings++;
                const ZAMOKU_StrList *b = ZAMOKU_Map_get(second->map, a->key);
                const ZAMOKU_ListElement *x = a->vals->begin->next, *y = b != nullptr ? b->begin->next : nullptr;
                bool same = b != nullptr;
                for (; same && x != a->vals->end && y != b->end; x = x->next, y = y->next, candidates++)
                    same = ZAMOKU_str_equal(x->val, y->val) && y->save == 1;
                same = same && x == a->vals->end && y == b->end;
                if (!same && mismatches.size() < 5)
                    mismatches.push_back(describe(a->key, a->vals) + " | " +
                                         (b != nullptr ? describe(a->key, b) : "(no entry)"));
            }
            for (const ZAMOKU_HashElement *b = second->map->table[i]; b != nullptr; b = b->next) second_readings++;
        }
        EXPECT_EQ(mismatches, std::vector<std::string>{}) << e.name;
        EXPECT_GT(readings, 100000u) << e.name;
        EXPECT_EQ(second_readings, readings) << e.name;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("[          ] %s: %zu readings, %zu candidates, %lld ms\n", e.name, readings, candidates,
                    static_cast<long long>(ms.count()));
    }
}
