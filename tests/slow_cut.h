// SPDX-License-Identifier: Zlib
// How much of a long line a picture can hold, found the slow way that the
// rendering tests and benchmark compare the library's cut with: the most
// characters k on each side of the cursor whose text, measured whole,
// fits beside the cursor in the widest surface.  UTF-8 throughout.
#ifndef ZAMOKU_TESTS_SLOW_CUT_H
#define ZAMOKU_TESTS_SLOW_CUT_H

#include <algorithm>
#include <string>

namespace slow_cut {

inline bool continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The last k characters of s, and the first k.
inline std::string last_chars(const std::string &s, int k)
{
    size_t at = s.size();
    for (; k > 0 && at > 0; k--)
        while (at > 0 && continues(s[--at])) {}
    return s.substr(at);
}

inline std::string first_chars(const std::string &s, int k)
{
    size_t at = 0;
    for (; k > 0 && at < s.size(); k--)
        for (at++; at < s.size() && continues(s[at]);) at++;
    return s.substr(0, at);
}

inline int char_count(const std::string &s)
{
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return !continues(c); }));
}

// The largest k, at most limit, for which before's last k characters, a
// cursor cursor_width wide and after's first k fit in limit pixels, as
// width (a function of a UTF-8 text) measures them.
template <class Width>
int sides(const std::string &before, int cursor_width, const std::string &after, int limit, Width width)
{
    auto fits = [&](int k) { return width(last_chars(before, k)) + cursor_width + width(first_chars(after, k)) <= limit; };
    int lo = 0, hi = std::min(std::max(char_count(before), char_count(after)), limit);
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

} // namespace slow_cut

#endif
