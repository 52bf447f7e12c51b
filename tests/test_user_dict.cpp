// SPDX-License-Identifier: Zlib
// The user dictionary under faults: loads that cannot take in the whole file
// say so and are never saved over, special files are neither read nor
// replaced, saves follow whole chains of links, respect a read-only file,
// clear up after killed savers and merge with other programs' saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "image_writer.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

int handler_calls;
void returning_handler(ZAMOKU_Error) { handler_calls++; }

// The lines of a dictionary text, sorted: saves write in hash order.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every reading/candidate pair of a dictionary text.
std::set<std::string> words_of(const std::string &text)
{
    std::set<std::string> words;
    for (const std::string &l : lines_of(text)) {
        size_t sp = l.find(" /");
        if (sp == std::string::npos) continue;
        for (size_t at = sp + 2, end; (end = l.find('/', at)) != std::string::npos; at = end + 1)
            words.insert(l.substr(0, sp) + " " + l.substr(at, end - at));
    }
    return words;
}

// Adds word as the first saved candidate of reading (ASCII texts).
void teach(ZAMOKU_Dictionary *dict, const std::string &reading, const std::string &word)
{
    auto r = ascii(reading);
    ZAMOKU_Char *key = ZAMOKU_Str_new(r.data());
    if (!zamoku_dict_add_empty_reading(dict, key)) std::free(key);
    ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, r.data());
    ASSERT_NE(item, nullptr);
    if (ZAMOKU_StrList_find(item->kanji, ascii(word).data()) == nullptr)
        ZAMOKU_DictItem_register_word(item, ascii(word).data());
    ZAMOKU_DictItem_set_current(item, ascii(word).data());
    ZAMOKU_DictItem_commit(item);
    ZAMOKU_DictItem_delete(item);
}

class UserDict : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_encoding_ = ZAMOKU_get_encoding();
        ZAMOKU_set_encoding(ZAMOKU_EUCJP);
        std::string tmpl = (fs::temp_directory_path() / "zamoku_user_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        handler_calls = 0;
    }
    void TearDown() override
    {
        zamoku_fail_alloc_countdown = 0;
        ZAMOKU_set_error_func(nullptr);
        ZAMOKU_set_encoding(saved_encoding_);
        std::error_code ec;
        chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_, ec);
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }
    DictPtr loaded(const std::string &name, int users = 1, int expect = 1) const
    {
        DictPtr d(ZAMOKU_Dict_new());
        EXPECT_EQ(ZAMOKU_Dict_load(d.get(), path(name).c_str(), users), expect) << name;
        return d;
    }

    std::string dir_;
    ZAMOKU_Encoding saved_encoding_ = ZAMOKU_EUCJP;
};

// --- a load that fails part way ---------------------------------------------------

TEST_F(UserDict, AFailedAllocationFailsTheLoadAndNoSaveReplacesTheFile)
{
    const std::string file = "a /1/2/\nb /3/\nc /4/5/6/\n";
    write("user.dict", file);
    ZAMOKU_set_error_func(returning_handler);
    int faults = 0;
    for (long k = 1;; k++) {
        handler_calls = 0;
        zamoku_fail_alloc_countdown = 0;
        DictPtr dict(ZAMOKU_Dict_new());
        ASSERT_NE(dict, nullptr);
        zamoku_fail_alloc_countdown = k;
        int loaded = ZAMOKU_Dict_load(dict.get(), path("user.dict").c_str(), 1);
        zamoku_fail_alloc_countdown = 0;
        if (handler_calls == 0) {  // k passed the load's last allocation
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
            break;
        }
        faults++;
        // The index lost to a failed allocation slows lookups but loses
        // nothing: only a load that left something out must fail.
        int entries = 0;
        for (int i = 0; i < dict->map->table_size; i++)
            for (ZAMOKU_HashElement *e = dict->map->table[i]; e != nullptr; e = e->next)
                for (ZAMOKU_ListElement *c = e->vals->begin->next; c != e->vals->end; c = c->next) entries++;
        if (loaded == 1) {
            EXPECT_EQ(entries, 6) << "allocation " << k << ": reported whole, but incomplete";
        }
        if (loaded == 0) {
            teach(dict.get(), "d", "7");
            EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 0) << "allocation " << k;
        } else {
            EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1) << "allocation " << k;
        }
        EXPECT_EQ(lines_of(read("user.dict")), lines_of(file)) << "allocation " << k;
    }
    EXPECT_GT(faults, 3);
}

TEST_F(UserDict, OnlyTheFileTakenInPartIsProtected)
{
    write("user.dict", "a /1/\n");
    DictPtr dict(ZAMOKU_Dict_new());
    ZAMOKU_set_error_func(returning_handler);
    zamoku_fail_alloc_countdown = 2;  // the first allocation is the line buffer
    EXPECT_EQ(ZAMOKU_Dict_load(dict.get(), path("user.dict").c_str(), 1), 0);
    zamoku_fail_alloc_countdown = 0;
    ASSERT_EQ(handler_calls, 1);
    // Through another name it is the same file.
    fs::create_symlink("user.dict", path("link.dict"));
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("link.dict").c_str()), 0);
    EXPECT_EQ(read("user.dict"), "a /1/\n");
    // Another file may be written; so may a file that did not exist yet.
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("other.dict").c_str()), 1);
    DictPtr fresh(ZAMOKU_Dict_new());
    EXPECT_EQ(ZAMOKU_Dict_load(fresh.get(), path("missing.dict").c_str(), 1), 0);
    teach(fresh.get(), "n", "new");
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(fresh.get(), path("missing.dict").c_str()), 1);
    EXPECT_EQ(read("missing.dict"), "n /new/\n");
    // A file that exists but cannot be read is not overwritten either.
    if (geteuid() != 0) {
        write("secret.dict", "s /1/\n");
        chmod(path("secret.dict").c_str(), 0200);
        DictPtr d(ZAMOKU_Dict_new());
        EXPECT_EQ(ZAMOKU_Dict_load(d.get(), path("secret.dict").c_str(), 1), 0);
        EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), path("secret.dict").c_str()), 0);
    }
}

// --- special files ------------------------------------------------------------------

// Loading reads the system's own devices (/dev/zero would read forever),
// but saving is only ever tried on special files made here: a library that
// regressed must not get to replace /dev/null.
TEST_F(UserDict, SpecialFilesAreNeitherLoadedNorReplaced)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    fs::create_directory(path("dir"));
    fs::create_symlink("fifo", path("fifo-link"));
    fs::create_symlink("dir", path("dir-link"));
    std::vector<std::string> local = {path("fifo"), path("dir"), path("fifo-link"), path("dir-link")};
    std::set<std::string> expected{"fifo", "dir", "fifo-link", "dir-link"};
    if (geteuid() == 0 && mknod(path("node").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        fs::create_symlink("node", path("node-link"));  // a null device of our own, directly and linked
        local.insert(local.end(), {path("node"), path("node-link")});
        expected.insert({"node", "node-link"});
    }
    struct Case {
        std::string path;
        bool save;
    };
    std::vector<Case> cases = {{"/dev/zero", false}, {"/dev/null", false}};
    for (const std::string &p : local) cases.push_back({p, true});
    for (const Case &c : cases) {
        // Loading neither blocks in open (the FIFO has no writer) nor reads
        // forever (/dev/zero): the child is given a few seconds.
        int code = exit_code_in_child([&] {
            alarm(10);
            ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
            int loaded = ZAMOKU_Dict_load(d, c.path.c_str(), 1);
            ZAMOKU_RomKanaRuleTable *rules = ZAMOKU_RomKanaRuleTable_new(c.path.c_str());
            teach(d, "k", "v");
            int saved = c.save ? ZAMOKU_Dict_save_user_dict(d, c.path.c_str()) : 0;
            ZAMOKU_Dict_delete(d);
            ZAMOKU_RomKanaRuleTable_delete(rules);
            return loaded == 0 && rules == nullptr && saved == 0 ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.path;
        struct stat st;
        ASSERT_EQ(stat(c.path.c_str(), &st), 0) << c.path;
        EXPECT_FALSE(S_ISREG(st.st_mode)) << c.path << " was replaced";
    }
    EXPECT_EQ(listing(), expected) << "no lock or temporary file beside a special file";
}

// --- what a save replaces -------------------------------------------------------------

TEST_F(UserDict, AReadOnlyFileIsNotReplaced)
{
    write("user.dict", "a /1/\n");
    ASSERT_EQ(chmod(path("user.dict").c_str(), 0444), 0);
    std::string target = path("user.dict");
    int code = exit_code_in_child([&] {
        // Permission bits do not stop root: the save runs unprivileged.
        if (geteuid() == 0 && (chown(dir_.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        DictPtr dict(ZAMOKU_Dict_new());
        if (ZAMOKU_Dict_load(dict.get(), target.c_str(), 1) != 1) return 4;
        teach(dict.get(), "b", "2");
        return ZAMOKU_Dict_save_user_dict(dict.get(), target.c_str()) == 0 ? 0 : 1;
    });
    if (code == 3) GTEST_SKIP() << "running as root and cannot save as an unprivileged user";
    EXPECT_EQ(code, 0) << "1: the save replaced a read-only file";
    EXPECT_EQ(read("user.dict"), "a /1/\n");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(UserDict, ASaveFollowsTheWholeChainOfLinks)
{
    fs::create_directory(path("sub"));
    struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
        std::string written;
    } cases[] = {
        {"dangling chain", {{"l1", "l2"}, {"l2", "missing.dict"}}, "missing.dict"},
        {"chain into a directory", {{"l1", "sub/l2"}, {"sub/l2", "../sub/end.dict"}}, "sub/end.dict"},
        {"chain to an absolute path", {{"l1", "l2"}, {"l2", path("abs.dict")}}, "abs.dict"},
    };
    for (const auto &c : cases) {
        for (const auto &[name, to] : c.links) {
            std::remove(path(name).c_str());
            fs::create_symlink(to, path(name));
        }
        DictPtr dict(ZAMOKU_Dict_new());
        teach(dict.get(), "k", "v");
        EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("l1").c_str()), 1) << c.what;
        for (const auto &[name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(path(name))) << c.what << ": " << name;
            EXPECT_EQ(fs::read_symlink(path(name)).string(), to) << c.what;
        }
        EXPECT_EQ(read(c.written), "k /v/\n") << c.what;
    }
    // A loop of links is no file to write.
    fs::create_symlink("loop2", path("loop1"));
    fs::create_symlink("loop1", path("loop2"));
    DictPtr dict(ZAMOKU_Dict_new());
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("loop1").c_str()), 0);
}

TEST_F(UserDict, ASaveRemovesTheTemporaryFilesOfDeadSavers)
{
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    std::string d = std::to_string(dead), live = std::to_string(getppid());
    write("user.dict", "a /1/\n");
    for (const std::string &name : std::vector<std::string>{"user.dict.tmp" + d + ".0", "user.dict.tmp" + d + ".17", "user.dict.tmp" + live + ".0",
                                    "user.dict.tmpx.0", "user.dict.tmp" + d, "other.dict.tmp" + d + ".0",
                                    "user.dict.tmp" + d + ".1.bak"})
        write(name, "partial");
    DictPtr dict = loaded("user.dict");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    // Only the names a saver makes, of a process that no longer runs, go.
    EXPECT_EQ(listing(), (std::set<std::string>{"user.dict", "user.dict.lock", "user.dict.tmp" + live + ".0",
                                                "user.dict.tmpx.0", "user.dict.tmp" + d, "other.dict.tmp" + d + ".0",
                                                "user.dict.tmp" + d + ".1.bak"}));
}

// --- saves of two programs --------------------------------------------------------------

TEST_F(UserDict, ASaveKeepsWhatTheFileGainedSinceItWasRead)
{
    write("user.dict", "shared /s1/s2/\nold /o/\n");
    DictPtr a = loaded("user.dict"), b = loaded("user.dict");
    teach(a.get(), "froma", "x");
    teach(a.get(), "shared", "a-new");
    teach(b.get(), "fromb", "y");
    teach(b.get(), "shared", "s2");      // b moved s2 to the front
    teach(b.get(), "shared", "b-new");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(a.get(), path("user.dict").c_str()), 1);
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(b.get(), path("user.dict").c_str()), 1);
    // b's order wins for the reading both have; what only the file had follows.
    EXPECT_EQ(lines_of(read("user.dict")),
              lines_of("shared /b-new/s2/s1/a-new/\nold /o/\nfroma /x/\nfromb /y/\n"));
    // Saving changed nothing in memory.
    EXPECT_EQ(ZAMOKU_Map_get(b->map, ascii("froma").data()), nullptr);
}

TEST_F(UserDict, ConcurrentSavesLoseNoWord)
{
    write("user.dict", "");
    constexpr int programs = 6, rounds = 15;
    std::vector<pid_t> pids;
    for (int p = 0; p < programs; p++) {
        pid_t pid = fork();
        if (pid == 0) {
            DictPtr dict(ZAMOKU_Dict_new());
            ZAMOKU_Dict_load(dict.get(), path("user.dict").c_str(), 1);
            for (int r = 0; r < rounds; r++) {
                teach(dict.get(), "p" + std::to_string(p) + "r" + std::to_string(r), "w");
                if (ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()) != 1) _exit(1);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> words = words_of(read("user.dict"));
    EXPECT_EQ(words.size(), static_cast<size_t>(programs * rounds));
}

// --- the merge -------------------------------------------------------------------

// Whatever the order of loading, and whether the system dictionary is text
// or an image, a save keeps the words the file held and the one just
// chosen, that one first.
TEST_F(UserDict, EveryWordSurvivesTheSaveInEveryLoadOrder)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    write("sys.dict", "あい /愛/哀/藍/\nほか /他/\n");
    write("sys2.dict", "あい /相/\n");
    {
        DictPtr text(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(text.get(), path("sys.dict").c_str(), 0), 1);
        ASSERT_TRUE(zamoku_write_atomically(path("sys.img"), zamoku_image_bytes(text.get())));
    }
    struct {
        const char *what;
        std::vector<std::string> order;  // "user" or a system file, in load order
    } cases[] = {
        {"user first", {"user", "sys.dict"}},
        {"user last", {"sys.dict", "user"}},
        {"user between two", {"sys.dict", "user", "sys2.dict"}},
        {"image, user first", {"user", "sys.img"}},
        {"image, user last", {"sys.img", "user"}},
        {"image, user between two", {"sys.img", "user", "sys2.dict"}},
    };
    for (const auto &c : cases) {
        write("user.dict", "あい /哀/\nわたし /私/\n");
        DictPtr dict(ZAMOKU_Dict_new());
        for (const std::string &f : c.order)
            ASSERT_EQ(ZAMOKU_Dict_load(dict.get(), path(f == "user" ? "user.dict" : f).c_str(), f == "user"), 1);
        StrPtr ai(ZAMOKU_Str_new2("あい"));
        ItemPtr item(ZAMOKU_Dict_get(dict.get(), ai.get()));
        ASSERT_NE(item, nullptr) << c.what;
        StrPtr ren(ZAMOKU_Str_new2("藍"));
        ZAMOKU_DictItem_set_current(item.get(), ren.get());
        ZAMOKU_DictItem_commit(item.get());  // a system candidate
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1) << c.what;
        EXPECT_EQ(lines_of(read("user.dict")), lines_of("あい /藍/哀/\nわたし /私/\n")) << c.what;
        // And a save with nothing new keeps it all too.
        DictPtr again(ZAMOKU_Dict_new());
        for (const std::string &f : c.order)
            ASSERT_EQ(ZAMOKU_Dict_load(again.get(), path(f == "user" ? "user.dict" : f).c_str(), f == "user"), 1);
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(again.get(), path("user.dict").c_str()), 1) << c.what;
        EXPECT_EQ(lines_of(read("user.dict")), lines_of("あい /藍/哀/\nわたし /私/\n")) << c.what;
    }
}

// Programs sharing one user dictionary, each with the system dictionary
// loaded before or after it, commit system candidates and save in a random
// interleaving, then each saves once more.  The file then holds every word
// that any program chose and every word it held at the start, and each
// reading leads with the choice that reached the file last: the latest
// choice of the program whose save came last among those that had chosen
// in the reading since their previous save.
TEST_F(UserDict, AnyInterleavingOfCommitsAndSavesKeepsTheUnion)
{
    constexpr int programs = 4, readings = 6, candidates = 5;
    std::string sys;
    for (int r = 0; r < readings; r++) {
        sys += "r" + std::to_string(r) + " /";
        for (int c = 0; c < candidates; c++) sys += "c" + std::to_string(c) + "/";
        sys += "\n";
    }
    write("sys.dict", sys);
    std::mt19937 rng(20261221);
    for (int trial = 0; trial < 25; trial++) {
        write("user.dict", "r0 /old/\nkept /k/\n");
        std::set<std::string> expected = {"r0 old", "kept k"};
        std::vector<DictPtr> dicts;
        for (int p = 0; p < programs; p++) {
            DictPtr d(ZAMOKU_Dict_new());
            bool user_first = rng() % 2 == 0;
            for (int users : {user_first ? 1 : 0, user_first ? 0 : 1})
                ASSERT_EQ(ZAMOKU_Dict_load(d.get(), path(users ? "user.dict" : "sys.dict").c_str(), users), 1);
            dicts.push_back(std::move(d));
        }
        std::vector<std::map<int, std::string>> pending(programs);  // reading -> latest choice, since the last save
        std::map<int, std::string> lead;                            // reading -> the choice the file leads with
        auto save = [&](int p) {
            ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dicts[p].get(), path("user.dict").c_str()), 1);
            for (const auto &[r, word] : pending[p]) lead[r] = word;
            pending[p].clear();
        };
        for (int step = 0; step < 30; step++) {
            int p = static_cast<int>(rng() % programs);
            if (rng() % 3 == 0) {
                save(p);
                continue;
            }
            int r = static_cast<int>(rng() % readings), c = static_cast<int>(rng() % candidates);
            std::string reading = "r" + std::to_string(r), word = "c" + std::to_string(c);
            teach(dicts[p].get(), reading, word);
            pending[p][r] = word;
            expected.insert(reading + " " + word);
        }
        std::vector<int> order(programs);
        for (int p = 0; p < programs; p++) order[p] = p;
        std::shuffle(order.begin(), order.end(), rng);
        for (int p : order) save(p);
        std::string text = read("user.dict");
        std::set<std::string> words = words_of(text);
        for (const std::string &w : expected) EXPECT_TRUE(words.count(w)) << "trial " << trial << ": " << w << " lost";
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            size_t sp = l.find(" /");
            if (l[0] != 'r' || sp == std::string::npos) continue;
            int r = std::stoi(l.substr(1, sp - 1));
            std::string first = l.substr(sp + 2, l.find('/', sp + 2) - sp - 2);
            EXPECT_EQ(first, lead.count(r) ? lead[r] : r == 0 ? "old" : "?") << "trial " << trial << ": " << l;
        }
        if (HasFailure()) break;
    }
}

// A program writing the file in place is held up part way, its half-written
// file still for longer than a settled file needs: a save meanwhile waits
// for the rest instead of putting the half in place.
TEST_F(UserDict, AWriterHeldUpPartWayLosesNothing)
{
    write("user.dict", "old /o/\n");
    DictPtr dict = loaded("user.dict");
    teach(dict.get(), "new", "n");
    std::string text = "old /o/\n";  // what the other program writes: its own words too
    for (int i = 0; i < 2000; i++) text += "r" + std::to_string(i) + " /w" + std::to_string(i) + "/\n";
    std::thread writer([&] {
        int fd = open(path("user.dict").c_str(), O_WRONLY | O_TRUNC);
        size_t half = text.size() / 2 + 3;  // in the middle of a line
        bool ok = fd >= 0 && ::write(fd, text.data(), half) == static_cast<ssize_t>(half);
        usleep(400000);
        ok = ok && ::write(fd, text.data() + half, text.size() - half) == static_cast<ssize_t>(text.size() - half);
        EXPECT_TRUE(ok);
        close(fd);
    });
    usleep(150000);  // the half has stood still longer than a whole file must
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1) << ZAMOKU_GetError();
    writer.join();
    std::set<std::string> words = words_of(read("user.dict"));
    EXPECT_EQ(words.size(), 2002u);
    EXPECT_TRUE(words.count("new n"));
    EXPECT_TRUE(words.count("r1999 w1999"));
}

// Another program opens the file the moment a save has put it in place, and
// begins to write it anew through that descriptor: emptied, or written back
// to the middle of a line, when it is held up.  The next save, of a program
// that loaded the file in that state, must not take it for the file the
// last save left: it waits for the writer, and keeps every word.
struct CutByWriter {
    const char *what;
    bool to_middle;  // written back part way, else left empty
};

void PrintTo(const CutByWriter &c, std::ostream *os) { *os << c.what; }

class UserDictWriterAtTheRename : public UserDict, public ::testing::WithParamInterface<CutByWriter> {
protected:
    static inline int writer_fd = -1;  // the writer's descriptor, open on the file a save left
    static inline std::string content;  // what the writer read of it and writes back
    static inline bool to_middle = false;

    // The writer, played in the save's hook: it reads the new file, empties
    // it, writes back a part perhaps, and is held up.
    static void take_up(const char *target)
    {
        writer_fd = open(target, O_RDWR);
        if (writer_fd < 0) return;
        std::ifstream in(target, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        content = ss.str();
        if (ftruncate(writer_fd, 0) != 0) return;
        size_t part = to_middle ? content.size() / 2 + 3 : 0;
        if (::write(writer_fd, content.data(), part) != static_cast<ssize_t>(part)) content.clear();
    }
    void TearDown() override
    {
        zamoku_saved_hook = nullptr;
        if (writer_fd >= 0) close(writer_fd);
        writer_fd = -1;
        UserDict::TearDown();
    }
};

TEST_P(UserDictWriterAtTheRename, TheNextSaveWaitsForTheWriterAndKeepsEveryWord)
{
    to_middle = GetParam().to_middle;
    std::string text;
    for (int i = 0; i < 300; i++) text += "r" + std::to_string(i) + " /w" + std::to_string(i) + "/\n";
    write("user.dict", text);
    DictPtr a = loaded("user.dict");
    teach(a.get(), "froma", "x");
    zamoku_saved_hook = take_up;
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(a.get(), path("user.dict").c_str()), 1) << ZAMOKU_GetError();
    zamoku_saved_hook = nullptr;
    ASSERT_GE(writer_fd, 0);
    ASSERT_EQ(words_of(content).size(), 301u) << "the writer read the saved file";
    DictPtr b = loaded("user.dict");  // what the writer has left so far
    teach(b.get(), "fromb", "y");
    std::thread writer([] {
        usleep(300000);
        size_t from = to_middle ? content.size() / 2 + 3 : 0;
        EXPECT_EQ(pwrite(writer_fd, content.data() + from, content.size() - from, static_cast<off_t>(from)),
                  static_cast<ssize_t>(content.size() - from));
    });
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(b.get(), path("user.dict").c_str()), 1) << ZAMOKU_GetError();
    writer.join();
    std::set<std::string> words = words_of(read("user.dict"));
    EXPECT_EQ(words.size(), 302u);
    EXPECT_TRUE(words.count("r0 w0") && words.count("r299 w299") && words.count("froma x") && words.count("fromb y"));
}

INSTANTIATE_TEST_SUITE_P(Cuts, UserDictWriterAtTheRename,
                         ::testing::Values(CutByWriter{"emptied", false}, CutByWriter{"toTheMiddleOfALine", true}),
                         [](const auto &info) { return std::string(info.param.what); });

// --- the lock and the owner -----------------------------------------------------------

// A save waits a bounded time for another program's save to end, then
// gives up, leaving the file as it was and saying why.
TEST_F(UserDict, ALockHeldElsewhereFailsTheSaveInBoundedTime)
{
    write("user.dict", "old /o/\n");
    DictPtr dict = loaded("user.dict");
    teach(dict.get(), "new", "n");
    int holder = open(path("user.dict.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);  // another open file: a lock of its own, as another program's
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 0);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 4.0);
    EXPECT_LT(waited, 30.0);
    EXPECT_NE(std::strstr(ZAMOKU_GetError(), "lock"), nullptr) << ZAMOKU_GetError();
    EXPECT_EQ(read("user.dict"), "old /o/\n");
    close(holder);
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    EXPECT_EQ(lines_of(read("user.dict")), lines_of("old /o/\nnew /n/\n"));
}

// A save made with root's rights keeps the owner of the file it replaces;
// one that cannot keep the owner replaces nothing.
TEST_F(UserDict, TheReplacementKeepsTheOwnerOrNothingIsReplaced)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    const uid_t user = 65534;
    const gid_t group = 65534;
    write("user.dict", "old /o/\n");
    ASSERT_EQ(chown(path("user.dict").c_str(), user, group), 0);
    ASSERT_EQ(chmod(path("user.dict").c_str(), 0640), 0);
    DictPtr dict = loaded("user.dict");
    teach(dict.get(), "new", "n");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(dict.get(), path("user.dict").c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat(path("user.dict").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(lines_of(read("user.dict")), lines_of("old /o/\nnew /n/\n"));

    // The user may write root's file, but could not make the new one root's.
    write("root.dict", "old /o/\n");
    ASSERT_EQ(chmod(path("root.dict").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    int code = exit_code_in_child([&] {
        if (setgid(group) != 0 || setuid(user) != 0) return 3;
        DictPtr d(ZAMOKU_Dict_new());
        if (ZAMOKU_Dict_load(d.get(), path("root.dict").c_str(), 1) != 1) return 4;
        teach(d.get(), "new", "n");
        if (ZAMOKU_Dict_save_user_dict(d.get(), path("root.dict").c_str()) != 0) return 5;
        return std::strstr(ZAMOKU_GetError(), "owner") != nullptr ? 0 : 6;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read("root.dict"), "old /o/\n");
    ASSERT_EQ(stat(path("root.dict").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    for (const std::string &name : listing()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// --- SIGKILL during saves --------------------------------------------------------------

TEST_F(UserDict, KilledSavesLeaveTheOldOrTheNewFileAndNothingAfterTheNextSave)
{
    std::string old_file;
    for (int i = 0; i < 20000; i++) old_file += "r" + std::to_string(i) + " /c" + std::to_string(i) + "/k/\n";
    write("user.dict", old_file);
    const std::string target = path("user.dict");
    // The new file: what a saver that learnt one more word writes.
    std::string new_file;
    {
        DictPtr d = loaded("user.dict");
        teach(d.get(), "new", "word");
        write("expected.dict", old_file);
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), path("expected.dict").c_str()), 1);
        new_file = read("expected.dict");
        fs::remove(path("expected.dict"));
        fs::remove(path("expected.dict.lock"));
    }
    std::srand(12345);
    int killed_mid_save = 0, new_seen = 0;
    for (int round = 0; round < 30; round++) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            DictPtr d = loaded("user.dict");
            teach(d.get(), "new", "word");
            if (::write(ready[1], "r", 1) != 1) _exit(2);
            for (;;) ZAMOKU_Dict_save_user_dict(d.get(), target.c_str());
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(std::rand() % 150000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::string now = read("user.dict");
        // Whole, old or new (a save writes the entries of a bucket in the
        // reverse of the order it read them, so lines are compared as sets).
        EXPECT_TRUE(lines_of(now) == lines_of(old_file) || lines_of(now) == lines_of(new_file))
            << "round " << round << ": a torn file of " << now.size() << " bytes";
        new_seen += lines_of(now) == lines_of(new_file);
        killed_mid_save += listing().size() > 2;
    }
    DictPtr d = loaded("user.dict");
    teach(d.get(), "new", "word");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), target.c_str()), 1);
    EXPECT_EQ(lines_of(read("user.dict")), lines_of(new_file));
    EXPECT_EQ(listing(), (std::set<std::string>{"user.dict", "user.dict.lock"}));
    std::printf("30 kills: %d left a temporary file, %d found the new file\n", killed_mid_save, new_seen);
    EXPECT_GT(killed_mid_save, 0) << "no kill came during a save";
}

// --- sizes -------------------------------------------------------------------------------

TEST_F(UserDict, HugeFilesAndLinesAreReadWithinBoundedMemory)
{
    // A sparse file of 1 GiB: the index is not sized from its length.
    {
        std::ofstream(path("sparse.dict")) << "k /v/\n";
        ASSERT_EQ(truncate(path("sparse.dict").c_str(), 1L << 30), 0);
        DictPtr d = loaded("sparse.dict", 0);
        ASSERT_EQ(d->image_count, 1);
        EXPECT_NE(zamoku_dict_entry(d.get(), ascii("k").data()), nullptr);  // which builds the index
        EXPECT_LE(d->images[0].slot_mask + 1, 1u << 20) << "index slots reserved";
    }
    // A line of 12 MiB is skipped without being held whole; the lines
    // around it are read.
    {
        std::string big = "a /1/\n" + std::string(12 << 20, 'x') + "/y/\nb /2/\n";
        write("long.dict", big);
        int fd = zamoku_open_data_file(path("long.dict").c_str());
        ASSERT_GE(fd, 0);
        ZAMOKU_LineReader r;
        zamoku_line_reader_init(&r, fd);
        std::vector<std::string> lines;
        size_t most = 0;
        for (char *l; (l = zamoku_read_line(&r)) != nullptr;) {
            lines.push_back(l);
            most = std::max(most, r.cap);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"a /1/", "b /2/"}));
        EXPECT_LE(most, static_cast<size_t>(2 * ZAMOKU_MAX_LINE_BYTES));
        EXPECT_EQ(zamoku_line_reader_close(&r), 1);
        DictPtr d = loaded("long.dict", 1);
        EXPECT_NE(ZAMOKU_Map_get(d->map, ascii("b").data()), nullptr);
    }
}

} // namespace
