// hash.cpp: a map from Str keys to string lists, with a fixed number of
// buckets chained newest first, and an index beside them for fast lookups.
#include <cstdlib>

#include "containers.h"

namespace {

ZAMOKU_NodePool entry_pool = {sizeof(ZAMOKU_HashElement), nullptr, nullptr, nullptr, nullptr, 0};

constexpr uint32_t first_index_slots = 1024;

uint32_t hash_value(const ZAMOKU_Char *key)
{
    uint32_t h = 0;
    for (; *key != 0; key++) h = h * 65599u + *key;
    return h + (h >> 5);
}

uint32_t bucket_of(const ZAMOKU_Map *map, uint32_t h) { return h % static_cast<uint32_t>(map->table_size); }

// The index's slots are probed from a position taken from the hash's high
// bits: its low bits also choose the bucket, and are spread less evenly.
uint32_t first_slot(const ZAMOKU_Map *map, uint32_t h) { return (h * 2654435769u) >> 7 & map->slot_mask; }

void drop_index(ZAMOKU_Map *map)
{
    std::free(map->slots);
    std::free(map->slot_hash);
    map->slots = nullptr;
    map->slot_hash = nullptr;
    map->slot_mask = 0;
}

void index_put(ZAMOKU_Map *map, ZAMOKU_HashElement *e, uint32_t h)
{
    uint32_t i = first_slot(map, h);
    while (map->slots[i] != nullptr) i = (i + 1) & map->slot_mask;
    map->slots[i] = e;
    map->slot_hash[i] = h;
}

// Makes an index of n slots (a power of two) holding every entry, from the
// old index when there is one (its slots hold the hashes already), else from
// the chains.  Without the memory for it, the map goes on without an index.
void build_index(ZAMOKU_Map *map, uint32_t n)
{
    auto *slots = static_cast<ZAMOKU_HashElement **>(ZAMOKU_malloc(n * sizeof(ZAMOKU_HashElement *)));
    auto *hashes = static_cast<uint32_t *>(ZAMOKU_malloc(n * sizeof(uint32_t)));
    if (slots == nullptr || hashes == nullptr) {
        std::free(slots);
        std::free(hashes);
        drop_index(map);
        return;
    }
    for (uint32_t i = 0; i < n; i++) slots[i] = nullptr;
    ZAMOKU_HashElement **old_slots = map->slots;
    uint32_t *old_hashes = map->slot_hash;
    uint32_t old_n = old_slots != nullptr ? map->slot_mask + 1 : 0;
    map->slots = slots;
    map->slot_hash = hashes;
    map->slot_mask = n - 1;
    if (old_slots != nullptr) {
        for (uint32_t i = 0; i < old_n; i++)
            if (old_slots[i] != nullptr) index_put(map, old_slots[i], old_hashes[i]);
    } else {
        for (int b = 0; b < map->table_size; b++)
            for (ZAMOKU_HashElement *e = map->table[b]; e != nullptr; e = e->next)
                index_put(map, e, hash_value(e->key));
    }
    std::free(old_slots);
    std::free(old_hashes);
}

uint32_t slots_for(uint64_t entries)
{
    uint64_t n = first_index_slots;
    while (n < (1u << 31) && entries * 8 > n * 7) n *= 2;
    return static_cast<uint32_t>(n);
}

// Room for one more entry, keeping the index at most seven-eighths full so
// that probe runs stay short.
void index_reserve(ZAMOKU_Map *map)
{
    if (map->slots == nullptr) {
        if (map->count == 0) build_index(map, first_index_slots);
        return;  // an index lost to exhausted memory is not rebuilt
    }
    uint32_t want = slots_for(uint64_t(map->count) + 1);
    if (want > map->slot_mask + 1) build_index(map, want);
}

ZAMOKU_HashElement *find_entry(const ZAMOKU_Map *map, const ZAMOKU_Char *key, uint32_t h)
{
    if (map->slots != nullptr) {
        for (uint32_t i = first_slot(map, h); map->slots[i] != nullptr; i = (i + 1) & map->slot_mask)
            if (map->slot_hash[i] == h && ZAMOKU_str_equal(map->slots[i]->key, key)) return map->slots[i];
        return nullptr;
    }
    for (ZAMOKU_HashElement *e = map->table[bucket_of(map, h)]; e != nullptr; e = e->next)
        if (ZAMOKU_str_equal(e->key, key)) return e;
    return nullptr;
}

template <bool free_all>
void map_delete(ZAMOKU_Map *map)
{
    if (map == nullptr) return;
    for (int i = 0; i < map->table_size; i++) {
        for (ZAMOKU_HashElement *e = map->table[i], *next; e != nullptr; e = next) {
            next = e->next;
            if (free_all) {
                ZAMOKU_StrList_delete_all(e->vals);
                std::free(e->key);
            } else {
                ZAMOKU_StrList_delete(e->vals);
            }
            zamoku_node_free(&entry_pool, e);
        }
    }
    drop_index(map);
    std::free(map->table);
    std::free(map);
}

} // namespace

uint32_t zamoku_hash_value(const ZAMOKU_Char *key) { return hash_value(key); }

ZAMOKU_Map *ZAMOKU_Map_new(int size)
{
    if (size < 1) size = 1;  // a map always has a bucket to chain into
    auto *map = static_cast<ZAMOKU_Map *>(ZAMOKU_malloc(sizeof(ZAMOKU_Map)));
    if (map == nullptr) return nullptr;
    map->table = static_cast<ZAMOKU_HashElement **>(ZAMOKU_malloc(static_cast<size_t>(size) * sizeof *map->table));
    if (map->table == nullptr) {
        std::free(map);
        return nullptr;
    }
    for (int i = 0; i < size; i++) map->table[i] = nullptr;
    map->table_size = size;
    map->slots = nullptr;
    map->slot_hash = nullptr;
    map->slot_mask = 0;
    map->count = 0;
    return map;
}

namespace {

int add_entry(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list, uint32_t h)
{
    auto *e = static_cast<ZAMOKU_HashElement *>(zamoku_node_alloc(&entry_pool));
    if (e == nullptr) return 0;
    index_reserve(map);
    uint32_t b = bucket_of(map, h);
    *e = {map->table[b], key, list};
    map->table[b] = e;  // chain new entry first
    map->count++;
    if (map->slots != nullptr) index_put(map, e, h);
    return 1;
}

} // namespace

int zamoku_map_set(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list)
{
    if (map == nullptr) return 0;
    uint32_t h = hash_value(key);
    if (ZAMOKU_HashElement *e = find_entry(map, key, h)) {
        ZAMOKU_StrList_delete(e->vals);  // its values stay with their other holders
        e->vals = list;
        return 1;
    }
    return add_entry(map, key, list, h);
}

int zamoku_map_add(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list)
{
    return add_entry(map, key, list, hash_value(key));
}

void ZAMOKU_Map_set(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list) { zamoku_map_set(map, key, list); }

void zamoku_map_reserve(ZAMOKU_Map *map, long entries)
{
    if (map->slots == nullptr || entries <= map->count) return;
    uint32_t want = slots_for(static_cast<uint64_t>(entries));
    if (want > map->slot_mask + 1) build_index(map, want);
}

ZAMOKU_HashElement *zamoku_map_entry(ZAMOKU_Map *map, const ZAMOKU_Char *key)
{
    return find_entry(map, key, hash_value(key));
}

ZAMOKU_StrList *ZAMOKU_Map_get(ZAMOKU_Map *map, const ZAMOKU_Char *key)
{
    ZAMOKU_HashElement *e = find_entry(map, key, hash_value(key));
    return e != nullptr ? e->vals : nullptr;
}

void ZAMOKU_Map_delete(ZAMOKU_Map *map) { map_delete<false>(map); }

void ZAMOKU_Map_delete_all(ZAMOKU_Map *map) { map_delete<true>(map); }
