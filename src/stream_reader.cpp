// SPDX-License-Identifier: Zlib
// stream_reader.cpp: an SDL_RWops stream read whole into the library's
// memory, so that the loaders parse it as they parse a file read whole.
#include <cstdlib>

#include "text.h"

namespace {

constexpr size_t read_chunk = 1 << 16;  // room added at once when the size is unknown
constexpr size_t max_ask = 1 << 24;     // bytes asked of one read: SDL counts them in an int

struct Buffer {
    char *bytes = nullptr;
    size_t len = 0, cap = 0;
    ~Buffer() { std::free(bytes); }
};

// The bytes from the stream's position to its end; 0 when its seek cannot
// tell (a pipe, a stream of the application's own), -1 when it could not be
// put back where it was.
long long bytes_left(SDL_RWops *src)
{
    int at = SDL_RWtell(src);
    if (at < 0) return 0;
    int end = SDL_RWseek(src, 0, RW_SEEK_END);
    if (end < 0) return 0;
    if (SDL_RWseek(src, at, RW_SEEK_SET) != at) return -1;
    return end > at ? end - at : 0;
}

// Room for at least one more byte beyond the spare one; at most limit + 2
// bytes, to see a byte past the limit.  False when memory ran out.
bool room(Buffer &b, size_t first, size_t limit)
{
    if (b.cap - b.len > 1) return true;
    size_t cap = b.bytes == nullptr ? first + read_chunk : b.cap + b.cap / 2;
    if (cap > limit + 2) cap = limit + 2;
    auto *grown = static_cast<char *>(ZAMOKU_realloc(b.bytes, cap));
    if (grown == nullptr) return false;
    b.bytes = grown;
    b.cap = cap;
    return true;
}

int read_failed()
{
    const char *why = SDL_GetError();
    zamoku_set_error("cannot read " ZAMOKU_STREAM_NAME ": %s", why != nullptr && *why != 0 ? why : "read error");
    return 0;
}

} // namespace

// A size the stream's seek gives is a hint for the first allocation alone:
// the stream is read until a read gives 0, whatever it said.
int zamoku_stream_read_whole(SDL_RWops *src, size_t limit, char **bytes, size_t *len)
{
    SDL_ClearError();  // a read that fails without saying why leaves none of an earlier message
    long long left = bytes_left(src);
    if (left < 0) return read_failed();
    size_t first = static_cast<unsigned long long>(left) < limit ? static_cast<size_t>(left) : limit;
    Buffer b;
    for (;;) {
        if (!room(b, first, limit)) {
            zamoku_set_error("cannot load " ZAMOKU_STREAM_NAME ": out of memory");
            return 0;
        }
        size_t ask = b.cap - b.len - 1 < max_ask ? b.cap - b.len - 1 : max_ask;
        int got = SDL_RWread(src, b.bytes + b.len, 1, static_cast<int>(ask));
        if (got < 0 || static_cast<size_t>(got) > ask) return read_failed();
        if (got == 0) break;
        b.len += static_cast<size_t>(got);
        if (b.len > limit) {
            zamoku_set_error("cannot load " ZAMOKU_STREAM_NAME ": more than %zu bytes", limit);
            return 0;
        }
    }
    if (b.cap > b.len + 1) {  // what is kept of a stream lives as long as its dictionary
        if (auto *fit = static_cast<char *>(ZAMOKU_realloc(b.bytes, b.len + 1))) b.bytes = fit;
    }
    *bytes = b.bytes;
    *len = b.len;
    b.bytes = nullptr;
    return 1;
}

void zamoku_stream_done(SDL_RWops *src, int freesrc)
{
    if (freesrc && src != nullptr) SDL_RWclose(src);
}
