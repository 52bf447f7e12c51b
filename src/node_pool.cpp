// SPDX-License-Identifier: Zlib
// node_pool.cpp: node pools.  The list and map nodes of a large dictionary
// are hundreds of thousands of small blocks of three sizes; taking them from
// chunks saves the allocator's header on each and keeps neighbours together.
// A pool gives its chunks back once its last node is freed, or all at once
// when its owner goes.  A pool belongs to one object: pools are not locked.
#include <cstddef>
#include <cstdlib>

#include "text.h"

namespace {

constexpr size_t pool_chunk_bytes = 64 * 1024;

struct Chunk {
    Chunk *next;
    alignas(std::max_align_t) unsigned char nodes[1];
};

// Room for one node at the cursor, in a new chunk if the newest is full.
bool cursor_room(ZAMOKU_NodePool *pool)
{
    if (pool->cursor != nullptr && pool->cursor + pool->size <= pool->limit) return true;
    auto *chunk = static_cast<Chunk *>(ZAMOKU_malloc(pool_chunk_bytes));
    if (chunk == nullptr) return false;
    chunk->next = static_cast<Chunk *>(pool->chunks);
    pool->chunks = chunk;
    pool->cursor = chunk->nodes;
    pool->limit = reinterpret_cast<unsigned char *>(chunk) + pool_chunk_bytes;
    return true;
}

} // namespace

void *zamoku_node_alloc(ZAMOKU_NodePool *pool)
{
    if (pool->free_list != nullptr) {
        void *node = pool->free_list;
        pool->free_list = *static_cast<void **>(node);
        pool->live++;
        return node;
    }
    if (!cursor_room(pool)) return nullptr;
    void *node = pool->cursor;
    pool->cursor += pool->size;
    pool->live++;
    return node;
}

// A run is cut from the newest chunk's unused end; the free list, whose
// nodes lie apart, is left for single allocations.
void *zamoku_node_alloc_run(ZAMOKU_NodePool *pool, size_t n, size_t *got)
{
    if (n == 0 || !cursor_room(pool)) return nullptr;
    size_t room = static_cast<size_t>(pool->limit - pool->cursor) / pool->size;
    *got = n < room ? n : room;
    void *run = pool->cursor;
    pool->cursor += *got * pool->size;
    pool->live += static_cast<long>(*got);
    return run;
}

void zamoku_node_free(ZAMOKU_NodePool *pool, void *node)
{
    if (node == nullptr) return;
    *static_cast<void **>(node) = pool->free_list;  // a node is at least a pointer wide
    pool->free_list = node;
    if (--pool->live == 0) zamoku_node_pool_release(pool);
}

void zamoku_node_pool_release(ZAMOKU_NodePool *pool)
{
    for (Chunk *c = static_cast<Chunk *>(pool->chunks), *next; c != nullptr; c = next) {
        next = c->next;
        std::free(c);
    }
    pool->chunks = nullptr;
    pool->free_list = nullptr;
    pool->cursor = pool->limit = nullptr;
    pool->live = 0;
}
