// SPDX-License-Identifier: Zlib
// The platform layer and the loads and saves over it, on every system the
// library builds for: the traps a port meets (a replace over an existing
// file, a read at an offset that moves the file's position, file identity,
// names outside ASCII, a lock held elsewhere) each get a case here, so that
// the Windows build runs the same checks as the Linux one.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform.h"
#include "test_util.h"

namespace {

// Adds word as the first saved candidate of reading (ASCII texts).
void teach(ZAMOKU_Dictionary *dict, const std::string &reading, const std::string &word)
{
    auto r = ascii(reading);
    ZAMOKU_Char *key = ZAMOKU_Str_new(r.data());
    if (!zamoku_dict_add_empty_reading(dict, key)) std::free(key);
    ItemPtr item(ZAMOKU_Dict_get(dict, r.data()));
    ASSERT_NE(item, nullptr);
    if (ZAMOKU_StrList_find(item->kanji, ascii(word).data()) == nullptr)
        ZAMOKU_DictItem_register_word(item.get(), ascii(word).data());
    ZAMOKU_DictItem_set_current(item.get(), ascii(word).data());
    ZAMOKU_DictItem_commit(item.get());
}

// The candidates of reading, in order, as "a/b/", or "none".
std::string candidates(ZAMOKU_Dictionary *dict, const std::string &reading)
{
    ItemPtr item(ZAMOKU_Dict_get(dict, ascii(reading).data()));
    if (item == nullptr) return "none";
    std::string out;
    for (const ZAMOKU_ListElement *e = item->kanji->begin->next; e != item->kanji->end; e = e->next) {
        for (const ZAMOKU_Char *c = e->val; *c != 0; c++) out += static_cast<char>(*c);
        out += '/';
    }
    return out;
}

void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_bytes(const std::string &path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Platform : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }
    EncodingScope encoding_{ZAMOKU_UTF8};
    TempDir tmp_{"zamoku_platform"};
};

// A read at an offset leaves the position where it was: a load that checks
// for an image's header first must still read a text from its first line.
TEST_F(Platform, AReadAtAnOffsetKeepsThePosition)
{
    std::string path = tmp_.path("bytes");
    write_bytes(path, "0123456789");
    int fd = zamoku_os_open_read(path.c_str());
    ASSERT_GE(fd, 0);
    char buf[4] = {};
    EXPECT_EQ(zamoku_os_read_at(fd, buf, 3, 5), 3);
    EXPECT_EQ(std::string(buf, 3), "567");
    EXPECT_EQ(zamoku_os_read(fd, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_EQ(zamoku_os_read_at(fd, buf, 4, 8), 2) << "short at the end";
    EXPECT_EQ(zamoku_os_read_at(fd, buf, 4, 10), 0) << "nothing past the end";
    EXPECT_EQ(zamoku_os_read(fd, buf, 1), 1);
    EXPECT_EQ(buf[0], '2') << "the reads at offsets moved the position";
    EXPECT_EQ(zamoku_os_close(fd), 1);
}

// A text dictionary's first line is its first entry, whatever the load
// looked at before reading it; a user dictionary's too.
TEST_F(Platform, ATextDictionaryKeepsItsFirstLine)
{
    std::string path = tmp_.path("system.dict");
    write_bytes(path, "aa /first/\nbb /second/\n");
    for (int users : {0, 1}) {
        DictPtr d(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), users), 1) << ZAMOKU_GetError();
        EXPECT_EQ(candidates(d.get(), "aa"), "first/") << "users " << users;
        EXPECT_EQ(candidates(d.get(), "bb"), "second/") << "users " << users;
    }
}

// Two files are told apart, one file is known by every name it has, and a
// replaced file is another file: the save's checks rest on this.
TEST_F(Platform, FilesAreKnownByTheirIdentity)
{
    std::string a = tmp_.path("a"), b = tmp_.path("b"), c = tmp_.path("c");
    write_bytes(a, "x");
    write_bytes(b, "y");
    ZAMOKU_FileInfo ia, ib, ia2, ifd;
    ASSERT_TRUE(zamoku_os_stat(a.c_str(), &ia));
    ASSERT_TRUE(zamoku_os_stat(b.c_str(), &ib));
    EXPECT_NE(ia.ino, ib.ino) << "two files with one identity";
    EXPECT_EQ(ia.kind, ZAMOKU_FILE_REGULAR);
    EXPECT_EQ(ia.size, 1u);
    int fd = zamoku_os_open_read(a.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(zamoku_os_fstat(fd, &ifd));
    zamoku_os_close(fd);
    EXPECT_TRUE(ifd.dev == ia.dev && ifd.ino == ia.ino) << "a file open is not the file named";
    ASSERT_TRUE(zamoku_os_stat(tmp_.dir().c_str(), &ia2));
    EXPECT_EQ(ia2.kind, ZAMOKU_FILE_DIRECTORY);
    errno = 0;
    EXPECT_FALSE(zamoku_os_stat(c.c_str(), &ia2));
    EXPECT_EQ(errno, ENOENT);

    ASSERT_TRUE(zamoku_os_replace(b.c_str(), a.c_str()));
    ASSERT_TRUE(zamoku_os_stat(a.c_str(), &ia2));
    EXPECT_EQ(ia2.ino, ib.ino) << "the replacement is the file moved";
    EXPECT_EQ(read_bytes(a), "y");
    write_bytes(c, "z");
    errno = 0;
    EXPECT_FALSE(zamoku_os_place_new(c.c_str(), a.c_str())) << "placed over a file";
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_bytes(a), "y");
}

// Another program's lock is waited for only so long; once released, it is
// taken.
TEST_F(Platform, ALockHeldElsewhereIsWaitedForInBoundedTime)
{
    std::string path = tmp_.path("lock");
    int held = zamoku_os_open_lock(path.c_str()), other = zamoku_os_open_lock(path.c_str());
    ASSERT_GE(held, 0);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(zamoku_os_lock(held, 0));
    errno = 0;
    long long start = zamoku_os_now_ns();
    EXPECT_FALSE(zamoku_os_lock(other, 50));
    long long waited_ms = (zamoku_os_now_ns() - start) / 1000000;
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_GE(waited_ms, 40);
    EXPECT_LT(waited_ms, 5000);
    zamoku_os_close_lock(held);
    EXPECT_TRUE(zamoku_os_lock(other, 50));
    zamoku_os_close_lock(other);
}

// A second save to the same file replaces the first: a replace that refuses
// an existing target would fail every save after the first.
TEST_F(Platform, SavesTwiceToTheSameFile)
{
    std::string path = tmp_.path("user.dict");
    DictPtr d(ZAMOKU_Dict_new());
    teach(d.get(), "aa", "A1");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), path.c_str()), 1) << ZAMOKU_GetError();
    teach(d.get(), "bb", "B1");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), path.c_str()), 1) << ZAMOKU_GetError();
    teach(d.get(), "aa", "A2");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), path.c_str()), 1) << ZAMOKU_GetError();
    DictPtr back(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(back.get(), path.c_str(), 1), 1) << ZAMOKU_GetError();
    EXPECT_EQ(candidates(back.get(), "aa"), "A2/A1/");
    EXPECT_EQ(candidates(back.get(), "bb"), "B1/");
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(tmp_.dir())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"user.dict", "user.dict.lock"})) << "a temporary file was left";
}

// Names outside ASCII, in UTF-8, reach the file system as the names they
// are: a user whose profile directory has a Japanese name loads and saves.
TEST_F(Platform, ADirectoryWithAJapaneseName)
{
    std::string dir = tmp_.path("\xe8\xbe\x9e\xe6\x9b\xb8"), user = dir + "/\xe5\x8d\x98\xe8\xaa\x9e.dict";  // 辞書/単語.dict
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(dir)));
    std::string system = dir + "/system.dict";
    write_bytes(system, "aa /S/\n");
    DictPtr d(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(d.get(), system.c_str(), 0), 1) << ZAMOKU_GetError();
    teach(d.get(), "aa", "U");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), user.c_str()), 1) << ZAMOKU_GetError();
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), user.c_str()), 1) << ZAMOKU_GetError();
    EXPECT_EQ(read_bytes(user), "aa /U/\n");
    DictPtr back(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(back.get(), user.c_str(), 1), 1) << ZAMOKU_GetError();
    EXPECT_EQ(candidates(back.get(), "aa"), "U/");
}

// A user file loaded only in part is kept from saves, and only that file:
// another file, told apart by its identity, is still saved to.
TEST_F(Platform, OnlyThePartFileIsKeptFromSaves)
{
    std::string partial = tmp_.path("partial.dict"), other = tmp_.path("other.dict");
    std::string bad = "aa /A/\n" + std::string(ZAMOKU_MAX_LINE_BYTES + 10, 'x') + "\nbb /B/\n";
    write_bytes(partial, bad);
    DictPtr d(ZAMOKU_Dict_new());
    ZAMOKU_Dict_load(d.get(), partial.c_str(), 1);
    teach(d.get(), "cc", "C");
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), partial.c_str()), 0) << "a file read in part was replaced";
    EXPECT_TRUE(read_bytes(partial) == bad);
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), other.c_str()), 1) << ZAMOKU_GetError();
    EXPECT_NE(read_bytes(other).find("cc /C/"), std::string::npos);
}

// A data file reached through a symbolic link loads on POSIX systems; on
// Windows no link is followed, and a reparse point is refused as a file of
// another kind, for a load and a save alike.
TEST_F(Platform, ALinkIsFollowedOnlyWherePosixFollowsIt)
{
    std::string target = tmp_.path("real.dict"), link = tmp_.path("link.dict");
    write_bytes(target, "aa /A/\n");
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
    DictPtr d(ZAMOKU_Dict_new());
#ifdef _WIN32
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), link.c_str(), 0), 0) << "a reparse point was followed";
    EXPECT_NE(std::string(ZAMOKU_GetError()).find("not a regular file"), std::string::npos) << ZAMOKU_GetError();
    teach(d.get(), "bb", "B");
    EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), link.c_str()), 0) << "a save replaced a reparse point";
    EXPECT_EQ(read_bytes(target), "aa /A/\n");
#else
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), link.c_str(), 0), 1) << ZAMOKU_GetError();
    EXPECT_EQ(candidates(d.get(), "aa"), "A/");
#endif
}

// Temporary files that a save killed part way left are cleared by the next
// save; a file of the same shape of a process that still runs is not.
TEST_F(Platform, StaleTemporariesAreRemoved)
{
    std::string path = tmp_.path("user.dict");
    std::string dead = path + ".tmp999999999.3", mine = path + ".tmp" + std::to_string(zamoku_os_pid()) + ".77";
    std::string unrelated = path + ".tmpx.1";
    for (const std::string &p : {dead, mine, unrelated}) write_bytes(p, "half");
    DictPtr d(ZAMOKU_Dict_new());
    teach(d.get(), "aa", "A");
    ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), path.c_str()), 1) << ZAMOKU_GetError();
    EXPECT_FALSE(std::filesystem::exists(dead)) << "a dead process's temporary file stayed";
    EXPECT_FALSE(std::filesystem::exists(mine)) << "this process's own stale file stayed";
    EXPECT_TRUE(std::filesystem::exists(unrelated)) << "a file of another name was removed";
}

// The image of a dictionary, mapped, gives what its text gives.
TEST_F(Platform, AMappedImageGivesWhatItsTextGives)
{
    DictPtr text(ZAMOKU_Dict_new()), image(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(text.get(), ZAMOKU_DATA_DIR "/starter.dict.utf8", 0), 1) << ZAMOKU_GetError();
    ASSERT_EQ(ZAMOKU_Dict_load(image.get(), ZAMOKU_DATA_DIR "/starter.dict.utf8.img", 0), 1) << ZAMOKU_GetError();
    std::vector<Chars> readings = readings_of(text.get());
    ASSERT_GT(readings.size(), 100u);
    for (const Chars &r : readings) {
        ItemPtr a(ZAMOKU_Dict_get(text.get(), r.data())), b(ZAMOKU_Dict_get(image.get(), r.data()));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(ZAMOKU_DictItem_get_count(a.get()), ZAMOKU_DictItem_get_count(b.get()));
    }
}

} // namespace
