// SPDX-License-Identifier: Zlib
// Allocation failure at every allocation of a whole run of use: load the
// rules and the dictionaries, type, convert, page, register, edit, save and
// delete, with the k-th allocation failing and an application handler that
// returns.  No run may crash or leak (the sanitizer build checks both), and
// after every run the user dictionary on disk holds every word it held before.
//
// Every k from 1 to the run's count is tried, so every allocation site the
// run reaches fails once; the files live in /dev/shm when there is one, where
// the saves' syncs cost nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "test_util.h"

namespace fs = std::filesystem;

namespace {

int failures_seen;
void returning_handler(ZAMOKU_Error) { failures_seen++; }

// The reading/candidate pairs of a dictionary file.
std::set<std::string> words_of(const std::string &text)
{
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        size_t sp = l.find(" /");
        if (sp == std::string::npos) continue;
        for (size_t at = sp + 2, end; (end = l.find('/', at)) != std::string::npos; at = end + 1)
            words.insert(l.substr(0, sp) + " " + l.substr(at, end - at));
    }
    return words;
}

// The keys of the run: conversions with stepping and commit, okurigana, a
// registration of an unknown reading, paging past the inline candidates,
// editing with the mark, cut and yank, latin and abbreviation modes.
const char script[] =
    "Watashi \rha Kanji  \rwo KaKu \r"
    "Zamokutesuto tesuto\r"
    "Ichi     \r"
    "\x01\x00\x05\x17\x19"  // C-a, C-SPC (mark), C-e, C-w, C-y
    "l abc\n/abc \r"
    "Zamokutesuto \r";

struct WholeRun {
    std::string rules, starter, user;

    // One whole run; returns whether it got as far as the save.
    bool operator()() const
    {
        ZAMOKU_RomKanaRuleTable *table = ZAMOKU_RomKanaRuleTable_new(rules.c_str());
        ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
        ZAMOKU_Keybind *keys = ZAMOKU_Keybind_new();
        bool saved = false;
        // What an application does when a constructor gives none: it stops.
        if (table != nullptr && dict != nullptr && keys != nullptr) {
            ZAMOKU_Keybind_set_default_key(keys);
            ZAMOKU_Dict_load(dict, user.c_str(), 1);
            ZAMOKU_Dict_load(dict, starter.c_str(), 0);
            if (ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, table, keys, 1)) {
                for (size_t i = 0; i + 1 < sizeof script; i++) {  // C-SPC is a 0 inside
                    ZAMOKU_Context_input_key(ctx, script[i]);
                    ZAMOKU_Context_get_display_Str(ctx);
                    ZAMOKU_Context_get_minibuffer_Str(ctx);
                }
                char line[256];
                ZAMOKU_Context_get_str(ctx, line, sizeof line);
                ZAMOKU_Context_delete(ctx);
            }
            ZAMOKU_Dict_save_user_dict(dict, user.c_str());
            saved = true;
        }
        ZAMOKU_Keybind_delete(keys);
        ZAMOKU_Dict_delete(dict);
        ZAMOKU_RomKanaRuleTable_delete(table);
        return saved;
    }
};

} // namespace

TEST(AllocFault, EveryAllocationOfAWholeRunFailsInTurn)
{
    EncodingScope enc(ZAMOKU_UTF8);
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string();
    std::string dir = base + "/zamoku-alloc-" + std::to_string(getpid());
    fs::create_directories(dir);
    WholeRun run{ZAMOKU_DATA_DIR "/romkana.utf8", ZAMOKU_DATA_DIR "/starter.dict.utf8", dir + "/user.dict"};
    std::ofstream(run.user) << "てすと /手素戸/\nかk /掻/\nzamoku /ざもく/ザモク/\n";

    // A clean run first, which also teaches the word the script registers.
    ZAMOKU_set_error_func(returning_handler);
    zamoku_fail_alloc_countdown = LONG_MAX;
    ASSERT_TRUE(run());
    long allocations = LONG_MAX - zamoku_fail_alloc_countdown;
    zamoku_fail_alloc_countdown = 0;
    std::set<std::string> words = words_of(read_file(run.user));
    // The clean run learnt what it committed and registered.
    for (const char *w : {"ざもくてすと てすと", "わたし 私", "てすと 手素戸"}) EXPECT_EQ(words.count(w), 1u) << w;
    ASSERT_GT(allocations, 1000);

    long faulted = 0;
    for (long k = 1; k <= allocations; k++) {
        failures_seen = 0;
        zamoku_fail_alloc_countdown = k;
        run();
        zamoku_fail_alloc_countdown = 0;
        faulted += failures_seen > 0;
        std::set<std::string> now = words_of(read_file(run.user));
        for (const std::string &w : words)
            if (now.count(w) == 0) ADD_FAILURE() << "allocation " << k << " lost " << w;
        words.insert(now.begin(), now.end());
        if (HasFailure()) break;
    }
    ZAMOKU_set_error_func(nullptr);
    std::printf("%ld allocations in a run, each failed once (%ld reached the handler)\n", allocations, faulted);
    EXPECT_EQ(faulted, allocations);
    fs::remove_all(dir);
}
