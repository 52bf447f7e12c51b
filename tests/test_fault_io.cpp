// SPDX-License-Identifier: Zlib
// I/O faults during loads and saves of the user dictionary: the program is
// linked with read, write, fsync, close and rename wrapped (-Wl,--wrap), and
// the k-th call of one of them fails with EIO, for every k the load and save
// reach.  Every time, the old file stays as it was and 0 is returned, and no
// temporary file is left behind.
//
// One call is exempt by design: the close that releases the save's lock
// comes after the rename; the save has then succeeded and says so.
#include <gtest/gtest.h>

#include <cerrno>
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

enum class Op { None, Read, Write, Fsync, Close, Rename };

namespace {

Op armed = Op::None;
long countdown;           // calls of the armed function until the one that fails
std::string fired_on;     // what the failed call was made on, once it has failed

bool fails(Op op, int fd)
{
    if (armed != op || --countdown != 0) return false;
    char link[64], target[PATH_MAX] = "";
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = fd >= 0 ? readlink(link, target, sizeof target - 1) : -1;
    fired_on = n > 0 ? std::string(target, static_cast<size_t>(n)) : "(a path)";
    armed = Op::None;
    errno = EIO;
    return true;
}

} // namespace

extern "C" {
ssize_t __real_read(int fd, void *buf, size_t n);
ssize_t __real_write(int fd, const void *buf, size_t n);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char *from, const char *to);

ssize_t __wrap_read(int fd, void *buf, size_t n) { return fails(Op::Read, fd) ? -1 : __real_read(fd, buf, n); }
ssize_t __wrap_write(int fd, const void *buf, size_t n) { return fails(Op::Write, fd) ? -1 : __real_write(fd, buf, n); }
int __wrap_fsync(int fd) { return fails(Op::Fsync, fd) ? -1 : __real_fsync(fd); }
int __wrap_close(int fd)
{
    if (!fails(Op::Close, fd)) return __real_close(fd);
    __real_close(fd);  // a failed close still releases the descriptor
    errno = EIO;
    return -1;
}
int __wrap_rename(const char *from, const char *to) { return fails(Op::Rename, -1) ? -1 : __real_rename(from, to); }
}

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::set<std::string> listing(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

void teach(ZAMOKU_Dictionary *dict, const char *reading, const char *word)
{
    const auto r = ascii(reading);  // the item names it: it must outlive the item
    ZAMOKU_Char *key = ZAMOKU_Str_new(r.data());
    if (!zamoku_dict_add_empty_yomi(dict, key)) std::free(key);
    ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, r.data());
    ZAMOKU_DictItem_register_word(item, ascii(word).data());
    ZAMOKU_DictItem_delete(item);
}

struct Outcome {
    int loaded, saved;
    bool fired;
    std::string on;
};

} // namespace

class IoFault : public ::testing::TestWithParam<Op> {
protected:
    void SetUp() override
    {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string();
        dir_ = base + "/zamoku-io-" + std::to_string(getpid());
        fs::create_directories(dir_);
        user_ = dir_ + "/user.dict";
        // Large enough that loading takes several reads and saving several writes.
        for (int i = 0; i < 20000; i++) old_ += "r" + std::to_string(i) + " /c" + std::to_string(i) + "/\n";
        zamoku_settle_ms = 0;  // no other program writes the file: a save need not wait for it to settle
    }
    void TearDown() override
    {
        zamoku_settle_ms = settle_ms_;
        fs::remove_all(dir_);
    }
    int settle_ms_ = zamoku_settle_ms;

    // Loads the user dictionary, learns a word and saves, with the k-th call
    // of op failing.
    Outcome run(Op op, long k)
    {
        std::ofstream(user_, std::ios::binary | std::ios::trunc) << old_;
        ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
        fired_on.clear();
        armed = op;
        countdown = k;
        Outcome o{};
        o.loaded = ZAMOKU_Dict_load(dict, user_.c_str(), 1);
        teach(dict, "new", "word");
        o.saved = ZAMOKU_Dict_save_user_dict(dict, user_.c_str());
        armed = Op::None;
        o.fired = !fired_on.empty();
        o.on = fired_on;
        ZAMOKU_Dict_delete(dict);
        return o;
    }

    std::string dir_, user_, old_;
};

TEST_P(IoFault, EveryCallThatFailsLeavesTheOldFileAndReturns0)
{
    long k = 1;
    for (;; k++) {
        Outcome o = run(GetParam(), k);
        if (!o.fired) {  // past the last call: the fault-free run
            EXPECT_EQ(o.loaded, 1);
            EXPECT_EQ(o.saved, 1);
            EXPECT_NE(read_file(user_), old_);
            break;
        }
        // After the rename the save has happened: the lock's release and the
        // sync of the directory cannot undo it.
        bool lock_release = o.on.size() > 5 && o.on.compare(o.on.size() - 5, 5, ".lock") == 0 && GetParam() == Op::Close;
        bool directory_sync = o.on == dir_ && (GetParam() == Op::Fsync || GetParam() == Op::Close);
        if (lock_release || directory_sync) {
            EXPECT_EQ(o.saved, 1) << "call " << k << " on " << o.on;
        } else {
            EXPECT_EQ(o.loaded == 0 || o.saved == 0, true) << "call " << k << " on " << o.on;
            EXPECT_EQ(o.saved, 0) << "call " << k << " on " << o.on;
            EXPECT_EQ(read_file(user_), old_) << "call " << k << " on " << o.on;
        }
        for (const std::string &name : listing(dir_))
            EXPECT_TRUE(name == "user.dict" || name == "user.dict.lock") << "call " << k << " left " << name;
        if (HasFailure()) break;
    }
    std::printf("%ld calls failed in turn\n", k - 1);
    EXPECT_GT(k, 1) << "the load and save made no such call";
}

std::string op_name(const ::testing::TestParamInfo<Op> &p)
{
    static const char *const names[] = {"none", "read", "write", "fsync", "close", "rename"};
    return names[static_cast<int>(p.param)];
}

INSTANTIATE_TEST_SUITE_P(Calls, IoFault, ::testing::Values(Op::Read, Op::Write, Op::Fsync, Op::Close, Op::Rename),
                         op_name);

namespace {

// A dictionary file of 20,000 entries, written at path; its text.
std::string write_numbered_entries(const std::string &path)
{
    std::string text;
    for (int i = 0; i < 20000; i++) text += "r" + std::to_string(i) + " /c" + std::to_string(i) + "/\n";
    std::ofstream(path, std::ios::binary) << text;
    return text;
}

} // namespace

// A read error part way through is no end of the file: the load fails, and
// the words it did not read are not saved away.
TEST(IoFaultRead, AReadErrorIsNotTheEndOfTheFile)
{
    std::string path = (fs::temp_directory_path() / ("zamoku-eio-" + std::to_string(getpid()))).string();
    std::string text = write_numbered_entries(path);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    armed = Op::Read;
    countdown = 2;  // the first read succeeds: 2,001-odd lines are in
    EXPECT_EQ(ZAMOKU_Dict_load(dict, path.c_str(), 1), 0);
    armed = Op::None;
    EXPECT_GT(dict->map->count, 0);
    EXPECT_LT(dict->map->count, 20000);
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict, path.c_str()), 0);
    EXPECT_EQ(read_file(path), text);
    ZAMOKU_Dict_delete(dict);
    std::remove(path.c_str());
}

// A system dictionary is read whole before any of it is used: a read error
// part way leaves the dictionary as it was.
TEST(IoFaultRead, ASystemDictionaryWithAReadErrorChangesNothing)
{
    std::string path = (fs::temp_directory_path() / ("zamoku-eio-sys-" + std::to_string(getpid()))).string();
    write_numbered_entries(path);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    armed = Op::Read;
    countdown = 2;  // the first read succeeds
    EXPECT_EQ(ZAMOKU_Dict_load(dict, path.c_str(), 0), 0);
    armed = Op::None;
    EXPECT_EQ(dict->image_count, 0);
    const ZAMOKU_Char r0[] = {'r', '0', 0};
    EXPECT_EQ(ZAMOKU_Dict_get(dict, r0), nullptr);
    ZAMOKU_Dict_delete(dict);
    std::remove(path.c_str());
}

// A rule table missing the rules a read error kept from it would turn
// romaji into the wrong kana without a word: there is no table instead.
TEST(IoFaultRead, ARuleFileWithAReadErrorGivesNoTable)
{
    std::string path = (fs::temp_directory_path() / ("zamoku-eio-rules-" + std::to_string(getpid()))).string();
    std::string text;
    for (int i = 0; i < 20000; i++) text += "k" + std::to_string(i) + "\t\tカ\tか\n";
    std::ofstream(path, std::ios::binary) << text;
    for (long k : {1L, 2L}) {
        armed = Op::Read;
        countdown = k;
        ZAMOKU_RomKanaRuleTable *table = ZAMOKU_RomKanaRuleTable_new(path.c_str());
        armed = Op::None;
        EXPECT_EQ(table, nullptr) << "read " << k;
        ZAMOKU_RomKanaRuleTable_delete(table);
    }
    ZAMOKU_RomKanaRuleTable *table = ZAMOKU_RomKanaRuleTable_new(path.c_str());
    EXPECT_NE(table, nullptr);
    ZAMOKU_RomKanaRuleTable_delete(table);
    std::remove(path.c_str());
}
