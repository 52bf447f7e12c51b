// SPDX-License-Identifier: Zlib
// hash.cpp: a map from Str keys to string lists, with a fixed number of
// buckets chained newest first, and an index beside them for fast lookups.
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "containers.h"
#include "platform.h"

namespace {

constexpr uint32_t first_index_slots = 1024;

uint32_t hash_value(const ZAMOKU_Char *key)
{
    uint32_t h = 0;
    for (; *key != 0; key++) h = h * 65599u + *key;
    return h + (h >> 5);
}

uint32_t bucket_of(const ZAMOKU_Map *map, uint32_t h) { return h % static_cast<uint32_t>(map->table_size); }

// --- the index's own hash ---------------------------------------------------
// The bucket hash is public and cheap to collide, so the index uses a keyed
// one (SipHash-1-3 over the characters) with a key drawn once per process:
// readings made to share a bucket still spread over the index.

uint64_t rotl(uint64_t x, int b) { return x << b | x >> (64 - b); }

struct SipKey {
    uint64_t k0, k1;
};

SipKey draw_key()
{
    SipKey k{};
    if (!zamoku_os_random(&k, sizeof k)) {
        // No entropy yet: what differs from one process to the next.
        k.k0 = static_cast<uint64_t>(std::time(nullptr)) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(zamoku_os_pid());
        k.k1 = reinterpret_cast<uintptr_t>(&k) ^ static_cast<uint64_t>(clock());
    }
    return k;
}

void sip_round(uint64_t v[4])
{
    v[0] += v[1]; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32);
    v[2] += v[3]; v[3] = rotl(v[3], 16); v[3] ^= v[2];
    v[0] += v[3]; v[3] = rotl(v[3], 21); v[3] ^= v[0];
    v[2] += v[1]; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32);
}

void sip_block(uint64_t v[4], uint64_t m)
{
    v[3] ^= m;
    sip_round(v);
    v[0] ^= m;
}

const SipKey &process_key()
{
    static const SipKey key = draw_key();
    return key;
}

void sip_start(uint64_t v[4])
{
    const SipKey &key = process_key();
    v[0] = key.k0 ^ 0x736f6d6570736575u;
    v[1] = key.k1 ^ 0x646f72616e646f6du;
    v[2] = key.k0 ^ 0x6c7967656e657261u;
    v[3] = key.k1 ^ 0x7465646279746573u;
}

uint64_t sip_finish(uint64_t v[4])
{
    v[2] ^= 0xff;
    for (int i = 0; i < 3; i++) sip_round(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

} // namespace

uint64_t zamoku_keyed_hash(const ZAMOKU_Char *s)
{
    uint64_t v[4];
    sip_start(v);
    uint64_t n = 0;  // characters taken
    for (; s[0] != 0 && s[1] != 0; s += 2, n += 2) sip_block(v, s[0] | static_cast<uint64_t>(s[1]) << 32);
    if (s[0] != 0) n++;
    sip_block(v, s[0] | n << 56);  // the length closes the last block, as in SipHash
    return sip_finish(v);
}

// --- the short keyed hash of bytes ---------------------------------------------
// A text dictionary's readings are hashed by their bytes at load, one hash a
// line, so this hash must cost a few multiplies, not SipHash's rounds; it
// must still be one a file cannot make collide.  It is multilinear: the sum
// of random 64-bit keys times the input's 32-bit words (and its length),
// modulo 2^64, of which the high 32 bits are kept.  That family is strongly
// universal: two different inputs collide with probability 2^-32 over the
// keys, whatever the inputs, and the keys are drawn once per process.

namespace {

struct ShortKey {
    uint64_t k[2 + ZAMOKU_SHORT_HASH_MAX / 4];
};

ShortKey draw_short_key()
{
    ShortKey key{};
    if (!zamoku_os_random(&key, sizeof key)) {
        // No entropy yet: the SipHash key, itself drawn from what differs by process.
        uint64_t x = process_key().k0 ^ rotl(process_key().k1, 17);
        for (uint64_t &k : key.k) {
            x += 0x9E3779B97F4A7C15u;  // splitmix64
            uint64_t z = x;
            z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9u;
            z = (z ^ z >> 27) * 0x94D049BB133111EBu;
            k = z ^ z >> 31;
        }
    }
    return key;
}

const ShortKey &short_key()
{
    static const ShortKey key = draw_short_key();
    return key;
}

} // namespace

namespace {

// n bytes (0 to 8) at b as a little-endian word: the same word on every
// machine, and one load or two where they fit, not a call.
uint64_t le_word(const unsigned char *b, size_t n)
{
    uint64_t m = 0;
    if (n == 8) {
        std::memcpy(&m, b, 8);
    } else if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, b, 4);
        std::memcpy(&hi, b + n - 4, 4);  // overlaps lo when n < 8
        if constexpr (std::endian::native == std::endian::big) lo = __builtin_bswap32(lo), hi = __builtin_bswap32(hi);
        m = lo | (static_cast<uint64_t>(hi) >> (8 * (8 - n))) << 32;
        return m;
    } else if (n > 0) {
        m = b[0] | static_cast<uint64_t>(b[n / 2]) << (8 * (n / 2)) | static_cast<uint64_t>(b[n - 1]) << (8 * (n - 1));
        return m;
    }
    if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
    return m;
}

} // namespace

uint32_t zamoku_keyed_hash_short(const void *bytes, size_t len)
{
    const auto *b = static_cast<const unsigned char *>(bytes);
    const uint64_t *k = short_key().k;
    if (len > ZAMOKU_SHORT_HASH_MAX) len = ZAMOKU_SHORT_HASH_MAX;  // callers keep within it
    uint64_t h = k[0] + k[1] * len;
    k += 2;
    for (size_t i = 0; i < len; i += 8, k += 2) {
        uint64_t m = le_word(b + i, len - i < 8 ? len - i : 8);  // the last padded with zeros: the length tells it apart
        h += k[0] * (m & 0xFFFFFFFFu) + k[1] * (m >> 32);
    }
    return static_cast<uint32_t>(h >> 32);
}

namespace {

uint32_t index_hash(const ZAMOKU_Char *key) { return static_cast<uint32_t>(zamoku_keyed_hash(key)); }

// The index's slots are probed from a position taken from the hash.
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
                index_put(map, e, index_hash(e->key));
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

// The entry of key, whose index hash is h when it is already known.
ZAMOKU_HashElement *find_entry(const ZAMOKU_Map *map, const ZAMOKU_Char *key, const uint32_t *known = nullptr)
{
    if (map->slots != nullptr) {
        uint32_t h = known != nullptr ? *known : index_hash(key);
        for (uint32_t i = first_slot(map, h); map->slots[i] != nullptr; i = (i + 1) & map->slot_mask)
            if (map->slot_hash[i] == h && ZAMOKU_str_equal(map->slots[i]->key, key)) return map->slots[i];
        return nullptr;
    }
    for (ZAMOKU_HashElement *e = map->table[bucket_of(map, hash_value(key))]; e != nullptr; e = e->next)
        if (ZAMOKU_str_equal(e->key, key)) return e;
    return nullptr;
}

// The entries and the lists made from the map's pools go with the pools;
// lists given to the map from elsewhere are deleted one by one.
template <bool free_all>
void map_delete(ZAMOKU_Map *map)
{
    if (map == nullptr) return;
    for (int i = 0; i < map->table_size; i++) {
        for (ZAMOKU_HashElement *e = map->table[i]; e != nullptr; e = e->next) {
            if (free_all) std::free(e->key);
            if (e->vals == nullptr) continue;  // none made: nothing to free
            if (!zamoku_list_in(e->vals, &map->lists)) {
                if (free_all) ZAMOKU_StrList_delete_all(e->vals);
                else ZAMOKU_StrList_delete(e->vals);
            } else if (free_all) {
                zamoku_list_free_values(e->vals);
            }
        }
    }
    zamoku_node_pool_release(&map->entries);
    zamoku_node_pool_release(&map->lists.blocks);
    zamoku_node_pool_release(&map->lists.elements);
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
    map->next_seq = 0;
    map->entries = ZAMOKU_NodePool{sizeof(ZAMOKU_HashElement), nullptr, nullptr, nullptr, nullptr, 0};
    map->lists = zamoku_list_pools();
    return map;
}

namespace {

ZAMOKU_HashElement *add_entry(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list, uint64_t seq)
{
    auto *e = static_cast<ZAMOKU_HashElement *>(zamoku_node_alloc(&map->entries));
    if (e == nullptr) return nullptr;
    index_reserve(map);
    ZAMOKU_HashElement **link = &map->table[bucket_of(map, hash_value(key))];
    *e = {*link, key, list, seq, nullptr};
    *link = e;
    if (seq >= map->next_seq) map->next_seq = seq + 1;
    map->count++;
    if (map->slots != nullptr) index_put(map, e, index_hash(key));
    return e;
}

} // namespace

int zamoku_map_set(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list)
{
    if (map == nullptr) return 0;
    if (ZAMOKU_HashElement *e = find_entry(map, key)) {
        ZAMOKU_StrList_delete(e->vals);  // its values stay with their other holders
        e->vals = list;
        return 1;
    }
    return add_entry(map, key, list, map->next_seq) != nullptr;
}

ZAMOKU_HashElement *zamoku_map_add(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list)
{
    return add_entry(map, key, list, map->next_seq);
}

ZAMOKU_HashElement *zamoku_map_add_at(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list, uint64_t seq)
{
    return add_entry(map, key, list, seq);
}

namespace {

// The chain from e sorted by falling seq: a merge sort of the list itself,
// which needs no memory and keeps its time to n log n whatever the order.
ZAMOKU_HashElement *sorted_chain(ZAMOKU_HashElement *e)
{
    if (e == nullptr || e->next == nullptr) return e;
    ZAMOKU_HashElement *slow = e, *fast = e->next;
    while (fast != nullptr && fast->next != nullptr) slow = slow->next, fast = fast->next->next;
    ZAMOKU_HashElement *rest = slow->next;
    slow->next = nullptr;
    ZAMOKU_HashElement *a = sorted_chain(e), *b = sorted_chain(rest);
    ZAMOKU_HashElement *head = nullptr, **tail = &head;
    while (a != nullptr && b != nullptr) {
        ZAMOKU_HashElement **first = a->seq >= b->seq ? &a : &b;
        *tail = *first;
        tail = &(*first)->next;
        *first = (*first)->next;
    }
    *tail = a != nullptr ? a : b;
    return head;
}

} // namespace

void zamoku_map_sort_chain(ZAMOKU_Map *map, uint32_t bucket)
{
    map->table[bucket] = sorted_chain(map->table[bucket]);
}

uint64_t zamoku_map_take_seqs(ZAMOKU_Map *map, uint64_t n)
{
    uint64_t first = map->next_seq;
    map->next_seq += n;
    return first;
}

void ZAMOKU_Map_set(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list) { zamoku_map_set(map, key, list); }

void zamoku_map_reserve(ZAMOKU_Map *map, long entries)
{
    if (map->slots == nullptr || entries <= map->count) return;
    uint32_t want = slots_for(static_cast<uint64_t>(entries));
    if (want > map->slot_mask + 1) build_index(map, want);
}

ZAMOKU_StrList *zamoku_map_new_list(ZAMOKU_Map *map) { return zamoku_list_new(&map->lists); }

ZAMOKU_HashElement *zamoku_map_entry(ZAMOKU_Map *map, const ZAMOKU_Char *key) { return find_entry(map, key); }

ZAMOKU_HashElement *zamoku_map_entry_keyed(ZAMOKU_Map *map, const ZAMOKU_Char *key, uint32_t keyed)
{
    return find_entry(map, key, &keyed);
}

ZAMOKU_StrList *ZAMOKU_Map_get(ZAMOKU_Map *map, const ZAMOKU_Char *key)
{
    ZAMOKU_HashElement *e = find_entry(map, key);
    return e != nullptr ? e->vals : nullptr;
}

void ZAMOKU_Map_delete(ZAMOKU_Map *map) { map_delete<false>(map); }

void ZAMOKU_Map_delete_all(ZAMOKU_Map *map) { map_delete<true>(map); }
