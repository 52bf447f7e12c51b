// SPDX-License-Identifier: Zlib
// Hostile input must cost time in proportion to its size.  Each case is a
// size at which a quadratic cost takes tens of seconds and a linear one a
// fraction of one; the bound is generous, for slow and sanitized builds.
// The speed figures themselves are in bench/bench_hostile.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "test_util.h"

namespace {

constexpr double bound_seconds = 15;

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string scratch(const char *name) { return "/tmp/zamoku-linear-" + std::to_string(getpid()) + name; }

void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Reading i (of up to 16^5) of 10 characters, all of which share one bucket
// hash: each two-character block adds the same amount to the hash, whichever
// of the sixteen pairs it is.
std::vector<ZAMOKU_Char> colliding_reading(int i)
{
    std::vector<ZAMOKU_Char> r(11, 0);
    for (int block = 0; block < 5; block++) {
        int pick = (i >> (4 * block)) & 15;
        r[2 * block] = 0x4E00 + pick;                                          // a kanji
        r[2 * block + 1] = 0x10F000 - static_cast<ZAMOKU_Char>(pick) * 65599;  // same hash contribution
    }
    return r;
}

// The first n of them as a dictionary file, in UTF-8.
std::string colliding_readings(int n)
{
    std::string file;
    std::vector<char> bytes(64);
    for (int i = 0; i < n; i++) {
        ZAMOKU_Str_to_cstr(colliding_reading(i).data(), bytes.data(), bytes.size());
        file += std::string(bytes.data()) + " /c/\n";
    }
    return file;
}

} // namespace

TEST(LinearCost, ReadingsSharingOneHashLoad)
{
    EncodingScope enc(ZAMOKU_UTF8);
    constexpr int n = 131072;
    std::string file = colliding_readings(n), path = scratch("-collide.dict");
    write_file(path, file);
    // They do collide in the bucket hash.
    ZAMOKU_Dictionary *probe = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(probe, path.c_str(), 0), 1);
    ASSERT_TRUE(zamoku_dict_bring_in_all(probe));
    ASSERT_EQ(probe->map->count, n);
    int buckets_used = 0;
    for (int i = 0; i < probe->map->table_size; i++) buckets_used += probe->map->table[i] != nullptr;
    EXPECT_EQ(buckets_used, 1);
    ZAMOKU_Dict_delete(probe);

    auto t = std::chrono::steady_clock::now();
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(dict, path.c_str(), 0), 1);
    EXPECT_LT(seconds_since(t), bound_seconds) << n << " colliding readings";

    // Each comes into the map's one chain as it is first looked up, in an
    // order that is not the file's.
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) {
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, colliding_reading(int(uint64_t(i) * 40503u % n)).data());
        ASSERT_NE(item, nullptr) << i;
        ZAMOKU_DictItem_delete(item);
    }
    EXPECT_LT(seconds_since(t), bound_seconds) << n << " colliding readings looked up";
    ZAMOKU_Dict_delete(dict);
    std::remove(path.c_str());
}

// A save over a file of colliding readings meets each of them on both
// sides, the file's and the dictionary's, through the indexes.
TEST(LinearCost, ReadingsSharingOneHashSave)
{
    EncodingScope enc(ZAMOKU_UTF8);
    constexpr int n = 131072;
    std::string file = colliding_readings(n), path = scratch("-collide-user.dict");
    write_file(path, file);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(dict, path.c_str(), 1), 1);
    auto t = std::chrono::steady_clock::now();
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict, path.c_str()), 1);
    EXPECT_LT(seconds_since(t), bound_seconds) << n << " colliding readings saved";
    ZAMOKU_Dict_delete(dict);
    std::ifstream in(path, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.size(), file.size()) << "every reading written once";
    std::remove(path.c_str());
    std::remove((path + ".lock").c_str());
}

TEST(LinearCost, OneReadingWithManyCandidatesLoads)
{
    constexpr int n = 200000;
    std::string one_line = "r /", many_lines;
    for (int i = 0; i < n; i++) {
        one_line += "c" + std::to_string(i) + "/";
        many_lines += "r /d" + std::to_string(i) + "/c" + std::to_string(i) + "/\n";  // and repeats
    }
    std::string path = scratch("-cands.dict");
    const struct {
        std::string file;
        int candidates;
    } cases[] = {{one_line + "\n", n}, {many_lines, 2 * n}};
    // A user dictionary reads its lines at once; a system dictionary when
    // the reading is first looked up, which is timed with the load.
    for (int users : {1, 0}) {
        for (const auto &[file, candidates] : cases) {
            write_file(path, file);
            auto t = std::chrono::steady_clock::now();
            ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
            ASSERT_EQ(ZAMOKU_Dict_load(dict, path.c_str(), users), 1);
            ZAMOKU_HashElement *entry = zamoku_dict_entry(dict, ascii("r").data());
            EXPECT_LT(seconds_since(t), bound_seconds) << file.size() << " bytes, users " << users;
            // Every candidate once, in file order.
            ASSERT_NE(entry, nullptr);
            ZAMOKU_StrList *list = entry->vals;
            int count = 0;
            for (ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) count++;
            EXPECT_EQ(count, candidates);
            // Saving it goes through the same duplicate checks.
            t = std::chrono::steady_clock::now();
            EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict, path.c_str()), 1);
            EXPECT_LT(seconds_since(t), bound_seconds);
            ZAMOKU_Dict_delete(dict);
        }
    }
    std::remove(path.c_str());
    std::remove((path + ".lock").c_str());
}

TEST(LinearCost, CuttingHalfOfALongLine)
{
    constexpr int n = 2000000;
    ZAMOKU_Keybind *keys = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keys);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    ZAMOKU_Context *c = ZAMOKU_Context_new(dict, nullptr, keys, 0);
    for (int i = 0; i < n; i++) ZAMOKU_Context_insert_Char(c, 'a' + i % 26);
    ASSERT_EQ(c->str->len, n);
    c->marked_point = n / 4;
    c->cursor_pos = 3 * n / 4;
    auto t = std::chrono::steady_clock::now();
    ZAMOKU_Context_input_key(c, 'w' & 0x1F);  // C-w
    EXPECT_LT(seconds_since(t), bound_seconds);
    EXPECT_EQ(c->str->len, n / 2);
    EXPECT_EQ(c->cursor_pos, n / 4);
    EXPECT_EQ(c->cut_buffer->len, n / 2);
    EXPECT_EQ(c->str->buf[n / 4], static_cast<ZAMOKU_Char>('a' + (3 * n / 4) % 26));
    ZAMOKU_Context_delete(c);
    ZAMOKU_Dict_delete(dict);
    ZAMOKU_Keybind_delete(keys);
}

TEST(LinearCost, ALongFollowingStateResolves)
{
    constexpr int n = 1000000;
    std::string path = scratch("-rules");
    write_file(path, "a\t" + std::string(n, 'q') + "\t\xE3\x82\xA2\t\xE3\x81\x82\n");
    EncodingScope enc(ZAMOKU_UTF8);
    ZAMOKU_RomKanaRuleTable *rules = ZAMOKU_RomKanaRuleTable_new(path.c_str());
    ASSERT_NE(rules, nullptr);
    XStrPtr prefix(ZAMOKU_XStr_new4("", 16)), out(ZAMOKU_XStr_new4("", 16));
    int pos = 0;
    ZAMOKU_XStr_insert_Char(prefix.get(), 0, 'a');
    zamoku::resolve_romkana(rules, prefix.get(), out.get(), &pos, 0);
    ASSERT_EQ(prefix->len, n);  // the q's stay pending
    auto t = std::chrono::steady_clock::now();
    ZAMOKU_XStr_insert_Char(prefix.get(), prefix->len, 'a');  // the next key
    zamoku::resolve_romkana(rules, prefix.get(), out.get(), &pos, 0);
    EXPECT_LT(seconds_since(t), bound_seconds);
    // No rule begins with q: every q is dropped, and the a gives its kana again.
    EXPECT_EQ(out->len, 2);
    EXPECT_EQ(prefix->len, n);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    std::remove(path.c_str());
}
