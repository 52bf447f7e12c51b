// SPDX-License-Identifier: Zlib
// Helpers shared by the test suites: owning pointers for what the library
// hands out, Str literals, a scoped current encoding and a temporary
// directory.
#ifndef ZAMOKU_TEST_UTIL_H
#define ZAMOKU_TEST_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "context.h"

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using StrPtr = std::unique_ptr<ZAMOKU_Char, FreeDeleter>;

struct XStrDeleter {
    void operator()(ZAMOKU_XStr *x) const { ZAMOKU_XStr_delete(x); }
};
using XStrPtr = std::unique_ptr<ZAMOKU_XStr, XStrDeleter>;

// Owning pointers for the library's objects, each freed by its _delete.
template <class T, void (*Delete)(T *)>
struct ZamokuDeleter {
    void operator()(T *p) const { Delete(p); }
};
using DictPtr = std::unique_ptr<ZAMOKU_Dictionary, ZamokuDeleter<ZAMOKU_Dictionary, ZAMOKU_Dict_delete>>;
using ItemPtr = std::unique_ptr<ZAMOKU_DictionaryItem, ZamokuDeleter<ZAMOKU_DictionaryItem, ZAMOKU_DictItem_delete>>;
using RulesPtr =
    std::unique_ptr<ZAMOKU_RomKanaRuleTable, ZamokuDeleter<ZAMOKU_RomKanaRuleTable, ZAMOKU_RomKanaRuleTable_delete>>;
using KeybindPtr = std::unique_ptr<ZAMOKU_Keybind, ZamokuDeleter<ZAMOKU_Keybind, ZAMOKU_Keybind_delete>>;
using ContextPtr = std::unique_ptr<ZAMOKU_Context, ZamokuDeleter<ZAMOKU_Context, ZAMOKU_Context_delete>>;

#ifndef _WIN32
// Runs fn in a child process and returns its exit code, or -1 when it did not
// exit normally.
inline int exit_code_in_child(const std::function<int()> &fn)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#else
// Windows has no fork: fn runs in the test's own process, where a crash
// stops the whole suite (a failure all the same).  A test whose fn ends the
// process on purpose (an error handler calling _exit) cannot run there.
inline int exit_code_in_child(const std::function<int()> &fn) { return fn(); }
#endif

// A Str as a vector, the terminating 0 included, for building arguments.
inline std::vector<ZAMOKU_Char> S(std::initializer_list<ZAMOKU_Char> chars)
{
    std::vector<ZAMOKU_Char> v(chars);
    v.push_back(0);
    return v;
}

// The characters of a Str (without its terminator), for comparisons.
inline std::vector<ZAMOKU_Char> chars(const ZAMOKU_Char *s)
{
    std::vector<ZAMOKU_Char> v;
    for (; s != nullptr && *s != 0; s++) v.push_back(*s);
    return v;
}

inline std::vector<ZAMOKU_Char> V(std::initializer_list<ZAMOKU_Char> chars) { return chars; }

// The Str of an ASCII text.
inline std::vector<ZAMOKU_Char> ascii(const std::string &s)
{
    std::vector<ZAMOKU_Char> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

class EncodingScope {
public:
    explicit EncodingScope(ZAMOKU_Encoding e) : saved_(ZAMOKU_get_encoding()) { ZAMOKU_set_encoding(e); }
    ~EncodingScope() { ZAMOKU_set_encoding(saved_); }
    EncodingScope(const EncodingScope &) = delete;
    EncodingScope &operator=(const EncodingScope &) = delete;

private:
    ZAMOKU_Encoding saved_;
};

// A directory of the test's own, removed with all it holds, including
// directories a test made read-only.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "zamoku")
    {
        std::string tmpl = ::testing::TempDir();
        if (tmpl.empty() || tmpl.back() != '/') tmpl += '/';
#ifdef _WIN32
        for (int attempt = 0; attempt < 100 && dir_.empty(); attempt++) {
            std::string name = tmpl + prefix + "_" + std::to_string(std::rand()) + std::to_string(attempt);
            std::error_code ec;
            if (std::filesystem::create_directory(name, ec)) dir_ = name;
        }
#else
        tmpl += prefix + "_XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
#endif
        EXPECT_FALSE(dir_.empty()) << "cannot make a directory from " << tmpl;
    }
    ~TempDir()
    {
        if (dir_.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec, ec);
        fs::remove_all(dir_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &dir() const { return dir_; }
    bool ok() const { return !dir_.empty(); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Writes bytes into a new file of the directory; returns its path.
    std::string write(const std::string &bytes)
    {
        std::string p = path("file" + std::to_string(files_++));
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::string dir_;
    int files_ = 0;
};

// The bytes of the file at path; "" when it cannot be read.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A Str with its terminating 0, as a test keeps it.
using Chars = std::vector<ZAMOKU_Char>;

// Every reading of a dictionary, its images' brought into the map, in map
// order.
inline std::vector<Chars> readings_of(ZAMOKU_Dictionary *dict)
{
    std::vector<Chars> out;
    EXPECT_TRUE(zamoku_dict_bring_in_all(dict));
    for (int i = 0; i < dict->map->table_size; i++)
        for (const ZAMOKU_HashElement *e = dict->map->table[i]; e != nullptr; e = e->next)
            out.push_back(Chars(e->key, e->key + ZAMOKU_Str_len(e->key) + 1));
    return out;
}

// Bytes as hex numbers, for messages.
inline std::string hex(const std::string &bytes)
{
    std::ostringstream os;
    os << std::hex;
    for (unsigned char b : bytes) os << (os.tellp() > 0 ? " " : "") << unsigned(b);
    return os.str();
}

// Converts text between charsets; a text iconv rejects comes back marked.
inline std::string convert(const std::string &in, const char *to, const char *from)
{
    if (std::strcmp(to, from) == 0) return in;
#ifdef _WIN32
    return "<no converter " + std::string(from) + " to " + to + " for " + hex(in) + ">";
#else
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter " + std::string(from) + " to " + to + ">";
    std::string out(in.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(in.data());
    size_t il = in.size();
    char *op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || il != 0) return "<not " + std::string(from) + ": " + hex(in) + ">";
    out.resize(out.size() - ol);
    return out;
#endif
}

#endif
