// Helpers shared by the test suites: owning pointers for what the library
// hands out, Str literals, and a scoped current encoding.
#ifndef ZAMOKU_TEST_UTIL_H
#define ZAMOKU_TEST_UTIL_H

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "context.h"

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using StrPtr = std::unique_ptr<ZAMOKU_Char, FreeDeleter>;

struct XStrDeleter {
    void operator()(ZAMOKU_XStr *x) const { ZAMOKU_XStr_delete(x); }
};
using XStrPtr = std::unique_ptr<ZAMOKU_XStr, XStrDeleter>;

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

#endif
