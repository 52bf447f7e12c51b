// SPDX-License-Identifier: Zlib
// I/O faults during loads and saves of the user dictionary: the program is
// linked with the system calls of loading and saving wrapped (-Wl,--wrap),
// and the k-th call of one of them fails, for every k the load and save
// reach.  A call that fails with EIO fails the load or the save: the old
// file stays as it was, 0 is returned and no temporary file is left behind.
// A call interrupted by a signal (EINTR, once) changes nothing at all.
//
// One call is exempt by design: the close that releases the save's lock
// comes after the rename; the save has then succeeded and says so.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "image_writer.h"
#include "test_util.h"

namespace fs = std::filesystem;

enum class Op { None, Read, Write, Fsync, Close, Rename, Open, Pread, Fstat, Flock, Fchown, Fchmod, Link, Unlink };

namespace {

Op armed = Op::None;
long countdown;           // calls of the armed function until the one that fails
int fault = EIO;          // the errno the failing call gives
std::string fired_on;     // what the failed call was made on, once it has failed
std::string phase;        // the step under way, as the test names it
std::string fired_in;     // the step the failed call was made in
int renames;              // renames that succeeded since the fault was armed
bool fired_after_rename;  // the failed call came after one of them

bool fails(Op op, int fd, const char *path = nullptr)
{
    if (armed != op || --countdown != 0) return false;
    char link[64], target[PATH_MAX] = "";
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = path == nullptr && fd >= 0 ? readlink(link, target, sizeof target - 1) : -1;
    fired_on = path != nullptr ? path : n > 0 ? std::string(target, static_cast<size_t>(n)) : "(unknown)";
    fired_in = phase;
    fired_after_rename = renames > 0;
    armed = Op::None;
    errno = fault;
    return true;
}

// Arms the k-th call of op to fail with err.
void arm(Op op, long k, int err)
{
    fired_on.clear();
    fired_in.clear();
    renames = 0;
    fired_after_rename = false;
    fault = err;
    countdown = k;
    armed = op;
}

} // namespace

extern "C" {
ssize_t __real_read(int fd, void *buf, size_t n);
ssize_t __real_pread(int fd, void *buf, size_t n, off_t off);
ssize_t __real_write(int fd, const void *buf, size_t n);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char *from, const char *to);
int __real_open(const char *path, int flags, ...);
int __real_open64(const char *path, int flags, ...);
int __real_openat(int dir, const char *path, int flags, ...);
int __real_fstat(int fd, struct stat *st);
int __real_flock(int fd, int op);
int __real_fchown(int fd, uid_t uid, gid_t gid);
int __real_fchmod(int fd, mode_t mode);
int __real_link(const char *from, const char *to);
int __real_unlink(const char *path);

ssize_t __wrap_read(int fd, void *buf, size_t n) { return fails(Op::Read, fd) ? -1 : __real_read(fd, buf, n); }
ssize_t __wrap_pread(int fd, void *buf, size_t n, off_t off)
{
    return fails(Op::Pread, fd) ? -1 : __real_pread(fd, buf, n, off);
}
ssize_t __wrap_write(int fd, const void *buf, size_t n) { return fails(Op::Write, fd) ? -1 : __real_write(fd, buf, n); }
// What another program does while a save syncs its new file, for the tests
// of saves that meet such a change; null when nothing.
void (*while_syncing)(int fd);

int __wrap_fsync(int fd)
{
    if (while_syncing != nullptr) while_syncing(fd);
    return fails(Op::Fsync, fd) ? -1 : __real_fsync(fd);
}
int __wrap_close(int fd)
{
    if (!fails(Op::Close, fd)) return __real_close(fd);
    int err = errno;
    __real_close(fd);  // a failed close, an interrupted one too, still releases the descriptor
    errno = err;
    return -1;
}
int __wrap_rename(const char *from, const char *to)
{
    if (fails(Op::Rename, -1, to)) return -1;
    int r = __real_rename(from, to);
    if (r == 0) renames++;
    return r;
}
}

namespace {

// The mode argument of an open, there only when the flags create a file.
mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {
int __wrap_open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    return fails(Op::Open, -1, path) ? -1 : __real_open(path, flags, mode);
}
int __wrap_open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    return fails(Op::Open, -1, path) ? -1 : __real_open64(path, flags, mode);
}
int __wrap_openat(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    return fails(Op::Open, -1, path) ? -1 : __real_openat(dir, path, flags, mode);
}
int __wrap_fstat(int fd, struct stat *st) { return fails(Op::Fstat, fd) ? -1 : __real_fstat(fd, st); }
int __wrap_flock(int fd, int op) { return fails(Op::Flock, fd) ? -1 : __real_flock(fd, op); }
int __wrap_fchown(int fd, uid_t uid, gid_t gid) { return fails(Op::Fchown, fd) ? -1 : __real_fchown(fd, uid, gid); }
int __wrap_fchmod(int fd, mode_t mode) { return fails(Op::Fchmod, fd) ? -1 : __real_fchmod(fd, mode); }
int __wrap_link(const char *from, const char *to) { return fails(Op::Link, -1, to) ? -1 : __real_link(from, to); }
int __wrap_unlink(const char *path) { return fails(Op::Unlink, -1, path) ? -1 : __real_unlink(path); }
}

namespace {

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
    if (!zamoku_dict_add_empty_reading(dict, key)) std::free(key);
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
        arm(op, k, EIO);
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
    static const char *const names[] = {"none",  "read",  "write",  "fsync",  "close", "rename", "open",
                                        "pread", "fstat", "flock", "fchown", "fchmod", "link", "unlink"};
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
    arm(Op::Read, 2, EIO);  // the first read succeeds: 2,001-odd lines are in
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
    arm(Op::Read, 2, EIO);  // the first read succeeds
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
        arm(Op::Read, k, EIO);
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

// --- every wrapped call, failing with EIO or interrupted once ----------------

namespace {

// The fixture's files: the sources of a run, rewritten before each.
struct Fixture {
    std::string dir;
    std::string user_text, user_image, system_text, system_image;  // paths
    std::string user_text_bytes, user_image_bytes, system_text_bytes, system_image_bytes;
    std::vector<std::vector<ZAMOKU_Char>> readings;  // every reading of the sources, and the one taught
};

std::string numbered(const char *reading, const char *word, int n, int every = 1)
{
    std::string text;
    for (int i = 0; i < n; i += every) text += reading + std::to_string(i) + " /" + word + std::to_string(i) + "/\n";
    return text;
}

std::string image_of_text(const std::string &text, const std::string &scratch)
{
    std::ofstream(scratch, std::ios::binary | std::ios::trunc) << text;
    DictPtr d(ZAMOKU_Dict_new());
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), scratch.c_str(), 0), 1);
    std::string img = zamoku_image_bytes(d.get());
    std::remove(scratch.c_str());
    return img;
}

// A user text file large enough to take several reads and writes, a user
// image, and a system dictionary as text and as an image; some readings are
// in more than one.
Fixture make_fixture(const std::string &dir)
{
    Fixture f;
    f.dir = dir;
    f.user_text = dir + "/user.dict";
    f.user_image = dir + "/user.img";
    f.system_text = dir + "/system.dict";
    f.system_image = dir + "/system.img";
    f.user_text_bytes = numbered("r", "c", 20000);
    f.user_image_bytes = image_of_text(numbered("u", "d", 3000) + numbered("s", "mine", 4000, 10), dir + "/scratch");
    f.system_text_bytes = numbered("s", "e", 4000) + numbered("r", "sys", 20000, 100);
    f.system_image_bytes = image_of_text(f.system_text_bytes, dir + "/scratch");
    for (const auto &[r, n] : {std::pair{"r", 20000}, {"u", 3000}, {"s", 4000}})
        for (int i = 0; i < n; i++) f.readings.push_back(ascii(r + std::to_string(i)));
    f.readings.push_back(ascii("new"));
    return f;
}

// Every reading's candidates with their save flags.
std::string dump(ZAMOKU_Dictionary *dict, const Fixture &f)
{
    std::string out;
    for (const auto &r : f.readings) {
        ItemPtr item(ZAMOKU_Dict_get(dict, r.data()));
        if (item == nullptr) continue;
        out += std::string(r.begin(), r.end() - 1) + ":";
        const ZAMOKU_StrList *list = zamoku_dict_item_list(item.get());
        for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) {
            for (const ZAMOKU_Char *c = e->val; *c != 0; c++) out += static_cast<char>(*c);
            out += e->save ? "+/" : "/";
        }
        out += "\n";
    }
    return out;
}

struct Load {
    std::string Fixture::*path;
    int users;
};

// The loads of a run, then a word taught and the user dictionary saved over
// the last file loaded.
struct Scenario {
    const char *name;
    std::vector<Load> loads;
};

const Scenario scenarios[] = {
    {"user_text", {{&Fixture::user_text, 1}}},
    {"user_image", {{&Fixture::user_image, 1}}},
    {"system_image_then_user_text", {{&Fixture::system_image, 0}, {&Fixture::user_text, 1}}},
    {"system_text_then_user_image", {{&Fixture::system_text, 0}, {&Fixture::user_image, 1}}},
    {"system_images_then_user_image", {{&Fixture::system_image, 0}, {&Fixture::system_text, 0}, {&Fixture::user_image, 1}}},
};

struct RunResult {
    std::vector<int> loads;
    std::vector<std::string> messages;  // after each load that failed
    int saved = -1;
    std::string target;                 // the saved file's bytes
    std::string dictionary;             // dump() after the save
    std::set<std::string> names;        // the directory afterwards
    bool fired = false;
    std::string on, in;
    bool after_rename = false;
};

RunResult run_scenario(const Fixture &f, const Scenario &s, Op op, long k, int err)
{
    for (const auto &[path, bytes] : {std::pair{&f.user_text, &f.user_text_bytes}, {&f.user_image, &f.user_image_bytes},
                                      {&f.system_text, &f.system_text_bytes}, {&f.system_image, &f.system_image_bytes}}) {
        std::remove(path->c_str());  // a new file: none is mapped, none written in place
        std::ofstream(*path, std::ios::binary) << *bytes;
    }
    const std::string &target = f.*(s.loads.back().path);
    RunResult r;
    DictPtr dict(ZAMOKU_Dict_new());
    arm(op, k, err);
    for (const Load &l : s.loads) {
        phase = "load " + f.*(l.path);
        ZAMOKU_ClearError();
        r.loads.push_back(ZAMOKU_Dict_load(dict.get(), (f.*(l.path)).c_str(), l.users));
        r.messages.push_back(r.loads.back() ? "" : ZAMOKU_GetError());
    }
    phase = "save";
    teach(dict.get(), "new", "word");
    r.saved = ZAMOKU_Dict_save_user_dict(dict.get(), target.c_str());
    armed = Op::None;
    phase.clear();
    r.fired = !fired_on.empty();
    r.on = fired_on;
    r.in = fired_in;
    r.after_rename = fired_after_rename;
    r.target = read_file(target);
    r.dictionary = dump(dict.get(), f);
    r.names = listing(f.dir);
    return r;
}

std::multiset<std::string> sorted_lines(const std::string &text)
{
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

const std::string &bytes_of(const Fixture &f, const std::string &path)
{
    for (const auto &[p, b] : {std::pair{&f.user_text, &f.user_text_bytes}, {&f.user_image, &f.user_image_bytes},
                               {&f.system_text, &f.system_text_bytes}, {&f.system_image, &f.system_image_bytes}})
        if (*p == path) return *b;
    static const std::string none;
    return none;
}

} // namespace

class EveryCall : public ::testing::TestWithParam<std::tuple<int, Op, int>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.ok());
        f_ = make_fixture(tmp_.dir());
        zamoku_settle_ms = 0;  // no other program writes the files: a save need not wait for them to settle
    }
    void TearDown() override { zamoku_settle_ms = settle_ms_; }
    int settle_ms_ = zamoku_settle_ms;

    TempDir tmp_{"zamoku_io"};
    Fixture f_;
};

// Without a fault every load and the save succeed; an interrupted call gives
// the same loads, the same dictionary and the same file; a call that fails
// with EIO fails its load (the message naming the file and the fault) and
// never yields a dictionary taken in part reported whole, or fails the save,
// the old file staying byte for byte.  A failed user load also refuses the
// save after it; a failed system load leaves the user's save with the same
// lines.
TEST_P(EveryCall, FailsItsStepOrChangesNothing)
{
    const Scenario &s = scenarios[std::get<0>(GetParam())];
    const Op op = std::get<1>(GetParam());
    const int err = std::get<2>(GetParam());
    const RunResult clean = run_scenario(f_, s, Op::None, 0, 0);
    ASSERT_EQ(clean.loads, std::vector<int>(s.loads.size(), 1)) << clean.messages.back();
    ASSERT_EQ(clean.saved, 1);
    const std::string &target = f_.*(s.loads.back().path), &old = bytes_of(f_, target);
    ASSERT_NE(clean.target, old);
    const std::string lock = fs::path(target).filename().string() + ".lock";

    long k = 1;
    for (;; k++) {
        RunResult r = run_scenario(f_, s, op, k, err);
        if (!r.fired) {  // past the last call: the fault-free run again
            EXPECT_EQ(r.loads, clean.loads);
            EXPECT_EQ(r.saved, 1);
            EXPECT_TRUE(r.target == clean.target);
            break;
        }
        const std::string at = "call " + std::to_string(k) + " on " + r.on + " in " + r.in;
        for (const std::string &name : r.names)
            EXPECT_TRUE(clean.names.count(name) != 0 || name == lock) << at << " left " << name;
        if (err == EINTR) {
            EXPECT_EQ(r.loads, clean.loads) << at;
            EXPECT_EQ(r.saved, clean.saved) << at;
            EXPECT_TRUE(r.target == clean.target) << at << ": the saved file differs";
            EXPECT_TRUE(r.dictionary == clean.dictionary) << at << ": the dictionary differs";
        } else if (r.in == "save" && op == Op::Pread && r.on.size() > 5 &&
                   r.on.compare(r.on.size() - 5, 5, ".lock") == 0) {
            // The lock file's note of the last save only spares a wait: the
            // save goes on without it.
            EXPECT_EQ(r.saved, 1) << at;
            EXPECT_TRUE(r.target == clean.target) << at;
        } else if (r.in == "save" && r.after_rename) {
            // Past the rename the new file is in place: only the lock's
            // release is left, and it cannot undo the save.
            EXPECT_TRUE(r.target == clean.target) << at;
            if (op == Op::Close && r.on.size() > 5 && r.on.compare(r.on.size() - 5, 5, ".lock") == 0) {
                EXPECT_EQ(r.saved, 1) << at;
            }
        } else if (r.in == "save") {
            EXPECT_EQ(r.loads, clean.loads) << at;
            EXPECT_EQ(r.saved, 0) << at;
            EXPECT_TRUE(r.target == old) << at << ": the old file changed";
        } else {
            size_t failed = 0;
            while (failed < s.loads.size() && r.loads[failed] == 1) failed++;
            ASSERT_LT(failed, s.loads.size()) << at << ": every load reported whole";
            const std::string &path = f_.*(s.loads[failed].path);
            EXPECT_EQ(r.in, "load " + path) << at << ": another load failed";
            EXPECT_NE(r.messages[failed].find(path), std::string::npos) << at << ": " << r.messages[failed];
            EXPECT_NE(r.messages[failed].find(std::strerror(EIO)), std::string::npos) << at << ": " << r.messages[failed];
            if (s.loads[failed].users) {
                EXPECT_EQ(r.saved, 0) << at << ": saved over a file read in part";
                EXPECT_TRUE(r.target == old) << at << ": the old file changed";
            } else {  // the lines' order follows the readings' first loads, not their words
                EXPECT_EQ(r.saved, 1) << at;
                EXPECT_TRUE(sorted_lines(r.target) == sorted_lines(clean.target)) << at << ": the user's save changed";
            }
        }
        if (HasFailure()) break;
    }
    std::printf("%ld calls failed in turn\n", k - 1);
}

namespace {

const Op every_op[] = {Op::Open, Op::Read,   Op::Pread,  Op::Fstat, Op::Write, Op::Fsync, Op::Close,
                       Op::Rename, Op::Link, Op::Unlink, Op::Flock, Op::Fchown, Op::Fchmod};

std::string call_name(Op op)
{
    static const char *const names[] = {"none",  "read",  "write",  "fsync",  "close", "rename", "open",
                                        "pread", "fstat", "flock", "fchown", "fchmod", "link", "unlink"};
    return names[static_cast<int>(op)];
}

std::string every_call_name(const ::testing::TestParamInfo<std::tuple<int, Op, int>> &p)
{
    return std::string(scenarios[std::get<0>(p.param)].name) + "_" + call_name(std::get<1>(p.param)) +
           (std::get<2>(p.param) == EINTR ? "_eintr" : "_eio");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Calls, EveryCall,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(scenarios))),
                                            ::testing::ValuesIn(every_op), ::testing::Values(EIO, EINTR)),
                         every_call_name);

// The image tool's writer under the same faults: an interrupted call changes
// nothing, a failed one leaves the old image and no temporary file.
class WriterFault : public ::testing::TestWithParam<std::tuple<Op, int>> {
protected:
    TempDir tmp_{"zamoku_writer"};
};

TEST_P(WriterFault, ReplacesTheImageOrLeavesIt)
{
    const Op op = std::get<0>(GetParam());
    const int err = std::get<1>(GetParam());
    ASSERT_TRUE(tmp_.ok());
    const std::string path = tmp_.path("system.img"), old(100000, 'o'), fresh(300000, 'n');
    long k = 1;
    for (;; k++) {
        std::remove(path.c_str());
        std::ofstream(path, std::ios::binary) << old;
        arm(op, k, err);
        bool written = zamoku_write_atomically(path, fresh);
        int why = errno;
        armed = Op::None;
        std::set<std::string> names = listing(tmp_.dir());
        EXPECT_EQ(names, std::set<std::string>{"system.img"}) << "call " << k << " left a file";
        if (fired_on.empty()) {
            EXPECT_TRUE(written);
            EXPECT_TRUE(read_file(path) == fresh);
            break;
        }
        const std::string at = "call " + std::to_string(k) + " on " + fired_on;
        if (err == EINTR) {
            EXPECT_TRUE(written) << at;
            EXPECT_TRUE(read_file(path) == fresh) << at;
        } else {
            EXPECT_FALSE(written) << at;
            EXPECT_EQ(why, EIO) << at;
            EXPECT_TRUE(read_file(path) == old) << at << ": the old image changed";
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(k, 1) << "the writer made no such call";
}

INSTANTIATE_TEST_SUITE_P(Calls, WriterFault,
                         ::testing::Combine(::testing::Values(Op::Open, Op::Write, Op::Fsync, Op::Close, Op::Rename),
                                            ::testing::Values(EIO, EINTR)),
                         [](const ::testing::TestParamInfo<std::tuple<Op, int>> &p) {
                             return call_name(std::get<0>(p.param)) +
                                    (std::get<1>(p.param) == EINTR ? "_eintr" : "_eio");
                         });

// --- other programs meanwhile ------------------------------------------------------

namespace {

std::string race_dir;       // where the raced user dictionary lies
int race_changes;           // changes made by the other program so far
int directory_syncs;        // syncs of race_dir itself
void (*race_change)();      // the other program's change, made once

std::string fd_path(int fd)
{
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// The other program changes the file once, while the first save's new file
// is synced: after the save read it, before the rename.
void other_program(int fd)
{
    std::string path = fd_path(fd);
    if (path == race_dir) directory_syncs++;
    if (path.find(".tmp") != std::string::npos && race_changes++ == 0) race_change();
}

} // namespace

// Another program changes the user dictionary between a save's read of it
// and the rename: written in place, or created where there was none.  The
// save reads it again and keeps its words as well; nothing replaces what
// appeared.  And the directory is synced after the rename.
TEST(OtherPrograms, AChangeBeforeTheRenameIsReadAndMerged)
{
    TempDir tmp("zamoku_race");
    race_dir = tmp.dir();
    static std::string user;
    user = tmp.path("user.dict");
    struct {
        const char *what;
        const char *before;  // the file as the save first finds it, or null for none
        void (*change)();
        const char *after;
    } cases[] = {
        {"written in place", "a /1/\n",
         [] { std::ofstream(user, std::ios::binary | std::ios::app) << "c /3/\n"; }, "a /1/\nb /2/\nc /3/\n"},
        {"created meanwhile", nullptr, [] { std::ofstream(user, std::ios::binary) << "c /3/\n"; }, "b /2/\nc /3/\n"},
    };
    for (const auto &c : cases) {
        std::remove(user.c_str());
        if (c.before != nullptr) std::ofstream(user, std::ios::binary) << c.before;
        DictPtr dict(ZAMOKU_Dict_new());
        if (c.before != nullptr) {
            ASSERT_EQ(ZAMOKU_Dict_load(dict.get(), user.c_str(), 1), 1);
        }
        teach(dict.get(), "b", "2");
        race_changes = directory_syncs = 0;
        race_change = c.change;
        while_syncing = other_program;
        int saved = ZAMOKU_Dict_save_user_dict(dict.get(), user.c_str());
        while_syncing = nullptr;
        EXPECT_EQ(saved, 1) << c.what << ": " << ZAMOKU_GetError();
        EXPECT_EQ(race_changes, 2) << c.what << ": the save wrote a second new file";
        EXPECT_EQ(directory_syncs, 1) << c.what;
        EXPECT_EQ(sorted_lines(read_file(user)), sorted_lines(c.after)) << c.what;
        EXPECT_EQ(listing(tmp.dir()), (std::set<std::string>{"user.dict", "user.dict.lock"})) << c.what;
    }
}
