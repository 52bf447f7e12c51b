// SPDX-License-Identifier: Zlib
// Outside bytes through an SDL_RWops stream, for the targets that load the
// library's files both from a path and from a stream.
#ifndef ZAMOKU_FUZZ_STREAM_H
#define ZAMOKU_FUZZ_STREAM_H

#include <SDL.h>
#include <algorithm>
#include <cstring>

#include "fuzz_common.h"

// A stream over the bytes that cannot seek and gives at most `piece` bytes
// a read, as a pipe or an archive member may: its size is unknown until its
// end.  Closing it frees it.
struct PieceStream {
    const unsigned char *bytes;
    size_t size, at, piece;
};

inline SDL_RWops *piece_stream(const void *bytes, size_t size, size_t piece)
{
    SDL_RWops *rw = SDL_AllocRW();
    CHECK(rw != nullptr);
    rw->hidden.unknown.data1 = new PieceStream{static_cast<const unsigned char *>(bytes), size, 0, piece};
    rw->seek = [](SDL_RWops *, int, int) { return -1; };
    rw->read = [](SDL_RWops *ctx, void *ptr, int size, int maxnum) {
        auto *s = static_cast<PieceStream *>(ctx->hidden.unknown.data1);
        size_t n = std::min({size_t(size) * size_t(maxnum), s->size - s->at, s->piece}) / size_t(size);
        std::memcpy(ptr, s->bytes + s->at, n * size_t(size));
        s->at += n * size_t(size);
        return static_cast<int>(n);
    };
    rw->write = [](SDL_RWops *, const void *, int, int) { return -1; };
    rw->close = [](SDL_RWops *ctx) {
        delete static_cast<PieceStream *>(ctx->hidden.unknown.data1);
        SDL_FreeRW(ctx);
        return 0;
    };
    return rw;
}

#endif
