// SPDX-License-Identifier: Zlib
// The hash map: the hash function's exact values, the bucket an entry lands
// in, chains of colliding keys, replacing a key's list, and what the two
// deletes free.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "test_util.h"

namespace {

struct MapDeleteAll {
    void operator()(ZAMOKU_Map *m) const { ZAMOKU_Map_delete_all(m); }
};
using MapPtr = std::unique_ptr<ZAMOKU_Map, MapDeleteAll>;

constexpr int dictionary_buckets = 10297;

// A heap copy of a Str, as the map's keys are.
ZAMOKU_Char *key_of(const std::vector<ZAMOKU_Char> &s) { return ZAMOKU_Str_new(s.data()); }

// A new list holding a heap copy of each value.
ZAMOKU_StrList *list_of(std::initializer_list<std::vector<ZAMOKU_Char>> values)
{
    ZAMOKU_StrList *list = ZAMOKU_StrList_new();
    for (auto &v : values) ZAMOKU_StrList_push(list, ZAMOKU_Str_new(v.data()), 0);
    return list;
}

// The keys of one bucket's chain, from its first entry.
std::vector<const ZAMOKU_Char *> chain(const ZAMOKU_Map *map, uint32_t bucket)
{
    std::vector<const ZAMOKU_Char *> keys;
    for (const ZAMOKU_HashElement *e = map->table[bucket]; e != nullptr && keys.size() < 100; e = e->next)
        keys.push_back(e->key);
    return keys;
}

uint32_t bucket_of(const std::vector<ZAMOKU_Char> &key, int size)
{
    return zamoku_hash_value(key.data()) % static_cast<uint32_t>(size);
}

} // namespace

TEST(Hash, Values)
{
    struct {
        std::vector<ZAMOKU_Char> key;
        uint32_t hash;
    } cases[] = {
        {S({}), 0},
        {ascii("a"), 100},
        {ascii("ab"), 6562051},
        {S({0xA4AB}), 43472},  // hiragana ka in EUC-JP
        {S({0x304B}), 12749},  // the same kana as a code point
        {ascii("zamoku"), 1456641238u},               // wraps around 2^32 on the way
        {S({0xFFFFFFFF, 0xFFFFFFFF}), 134150078u},   // so do the characters themselves
        {S({1, 65600}), 135298}, {S({2, 1}), 135298}, // different keys, one hash
    };
    for (auto &c : cases)
        EXPECT_EQ(zamoku_hash_value(c.key.data()), c.hash) << ::testing::PrintToString(chars(c.key.data()));

    EXPECT_EQ(bucket_of(ascii("ab"), dictionary_buckets), 2862u);
    EXPECT_EQ(bucket_of(S({0xA4AB}), dictionary_buckets), 2284u);
    EXPECT_EQ(bucket_of(S({0x304B}), dictionary_buckets), 2452u);
}

// The short keyed hash reads every byte it is given and no other, at every
// length its words can end on, and tells apart inputs that differ only in
// their length (the last word is padded with zeros).
TEST(Hash, ShortKeyedHashTakesExactlyItsBytes)
{
    unsigned char bytes[ZAMOKU_SHORT_HASH_MAX + 8];
    for (size_t i = 0; i < sizeof bytes; i++) bytes[i] = static_cast<unsigned char>(0x80 + i * 37);
    for (size_t len : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(7), size_t(8),
                       size_t(9), size_t(12), size_t(15), size_t(16), size_t(17), size_t(ZAMOKU_SHORT_HASH_MAX)}) {
        uint32_t h = zamoku_keyed_hash_short(bytes, len);
        EXPECT_EQ(zamoku_keyed_hash_short(bytes, len), h) << len;
        unsigned char after = bytes[len];
        bytes[len] ^= 0x5A;  // past the input: no part of its hash
        EXPECT_EQ(zamoku_keyed_hash_short(bytes, len), h) << len;
        bytes[len] = after;
        for (size_t i = 0; i < len; i++) {
            bytes[i] ^= 1;
            EXPECT_NE(zamoku_keyed_hash_short(bytes, len), h) << "byte " << i << " of " << len;
            bytes[i] ^= 1;
        }
    }
    const unsigned char zeros[8] = {};
    EXPECT_NE(zamoku_keyed_hash_short(zeros, 3), zamoku_keyed_hash_short(zeros, 4));
}

TEST(Map, NewMapHasNoKeys)
{
    for (int size : {1, 2, dictionary_buckets}) {
        MapPtr map(ZAMOKU_Map_new(size));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->table_size, size);
        for (int b = 0; b < size; b++) ASSERT_EQ(map->table[b], nullptr) << "bucket " << b;
        for (auto key : {S({}), ascii("a"), ascii("ab"), S({0xA4AB})})
            EXPECT_EQ(ZAMOKU_Map_get(map.get(), key.data()), nullptr) << "size " << size;
    }
}

TEST(Map, EachKeyIsChainedInItsBucketAndFoundByItsCharacters)
{
    const std::vector<std::vector<ZAMOKU_Char>> keys = {S({}), ascii("a"), ascii("ab"), S({0xA4AB}), S({0x304B})};
    for (int size : {1, 7, dictionary_buckets}) {
        MapPtr map(ZAMOKU_Map_new(size));
        std::vector<ZAMOKU_Char *> stored;
        std::vector<ZAMOKU_StrList *> lists;
        for (auto &k : keys) {
            stored.push_back(key_of(k));
            lists.push_back(list_of({k}));
            ZAMOKU_Map_set(map.get(), stored.back(), lists.back());
        }
        for (size_t i = 0; i < keys.size(); i++) {
            // A separate copy of the key finds the entry.
            EXPECT_EQ(ZAMOKU_Map_get(map.get(), keys[i].data()), lists[i]) << "size " << size << " key " << i;
            auto in_bucket = chain(map.get(), bucket_of(keys[i], size));
            EXPECT_NE(std::find(in_bucket.begin(), in_bucket.end(), stored[i]), in_bucket.end())
                << "size " << size << " key " << i;
        }
        for (auto absent : {ascii("b"), ascii("abc"), S({0xA4AC})})
            EXPECT_EQ(ZAMOKU_Map_get(map.get(), absent.data()), nullptr) << "size " << size;
    }
}

TEST(Map, CollidingKeysAreBothFoundNewestFirst)
{
    struct {
        int size;
        std::vector<ZAMOKU_Char> older, newer;
    } cases[] = {
        {1, ascii("a"), ascii("ab")},                   // a single bucket is one chain
        {dictionary_buckets, ascii("ab"), ascii("gnj")}, // both in bucket 2862
        {dictionary_buckets, S({1, 65600}), S({2, 1})},  // equal hashes, different keys
    };
    for (auto &c : cases) {
        const uint32_t b = bucket_of(c.older, c.size);
        ASSERT_EQ(bucket_of(c.newer, c.size), b);
        MapPtr map(ZAMOKU_Map_new(c.size));
        ZAMOKU_Char *older = key_of(c.older), *newer = key_of(c.newer);
        ZAMOKU_StrList *older_list = list_of({ascii("x")}), *newer_list = list_of({});
        ZAMOKU_Map_set(map.get(), older, older_list);
        ZAMOKU_Map_set(map.get(), newer, newer_list);

        EXPECT_EQ(ZAMOKU_Map_get(map.get(), c.older.data()), older_list) << "size " << c.size;
        EXPECT_EQ(ZAMOKU_Map_get(map.get(), c.newer.data()), newer_list) << "size " << c.size;
        EXPECT_EQ(chain(map.get(), b), (std::vector<const ZAMOKU_Char *>{newer, older})) << "size " << c.size;
    }
}

TEST(Map, SetOnAnExistingKeyReplacesItsList)
{
    // One bucket, so that the replaced entry stands inside a chain: z y x.
    MapPtr map(ZAMOKU_Map_new(1));
    ZAMOKU_Char *x = key_of(ascii("x")), *y = key_of(ascii("y")), *z = key_of(ascii("z"));
    StrPtr old_value(ZAMOKU_Str_new(ascii("old").data()));
    ZAMOKU_StrList *old_list = ZAMOKU_StrList_new();
    ZAMOKU_StrList_push(old_list, old_value.get(), 1);
    ZAMOKU_Map_set(map.get(), x, list_of({}));
    ZAMOKU_Map_set(map.get(), y, old_list);
    ZAMOKU_Map_set(map.get(), z, list_of({}));

    StrPtr new_key(key_of(ascii("y")));
    ZAMOKU_StrList *new_list = list_of({ascii("new")});
    ZAMOKU_Map_set(map.get(), new_key.get(), new_list);

    EXPECT_EQ(ZAMOKU_Map_get(map.get(), ascii("y").data()), new_list);
    // No second entry: the entry keeps its place and its own key object, and
    // the key passed in stays the caller's (freed here by new_key).
    EXPECT_EQ(chain(map.get(), 0), (std::vector<const ZAMOKU_Char *>{z, y, x}));
    // The old list went with its elements (the leak checker sees it if not);
    // its value is still there for whoever else holds it.
    EXPECT_EQ(chars(old_value.get()), chars(ascii("old").data()));
}

TEST(Map, DeleteLeavesKeysAndValues)
{
    ZAMOKU_Map *map = ZAMOKU_Map_new(dictionary_buckets);
    StrPtr k1(key_of(ascii("ab"))), k2(key_of(ascii("gnj"))), k3(key_of(S({0xA4AB})));
    StrPtr v1(ZAMOKU_Str_new(ascii("v1").data())), v2(ZAMOKU_Str_new(S({0xB4C1}).data()));
    ZAMOKU_StrList *l1 = ZAMOKU_StrList_new(), *l2 = ZAMOKU_StrList_new();
    ZAMOKU_StrList_push(l1, v1.get(), 0);
    ZAMOKU_StrList_push(l1, v2.get(), 1);
    ZAMOKU_Map_set(map, k1.get(), l1);
    ZAMOKU_Map_set(map, k2.get(), l2);
    ZAMOKU_Map_set(map, k3.get(), ZAMOKU_StrList_new());
    ZAMOKU_Map_delete(map);

    // Freed keys or values would be read (and freed again) here; the sanitizer
    // build reports either.
    EXPECT_EQ(chars(k1.get()), chars(ascii("ab").data()));
    EXPECT_EQ(chars(k2.get()), chars(ascii("gnj").data()));
    EXPECT_EQ(chars(k3.get()), V({0xA4AB}));
    EXPECT_EQ(chars(v1.get()), chars(ascii("v1").data()));
    EXPECT_EQ(chars(v2.get()), V({0xB4C1}));
}

TEST(Map, DeleteAllFreesKeysListsAndValues)
{
    // Whatever is left allocated here is reported by the leak checker.
    ZAMOKU_Map *map = ZAMOKU_Map_new(2);
    ZAMOKU_StrList *l = list_of({ascii("v1"), ascii("v2")});
    ZAMOKU_Map_set(map, key_of(ascii("a")), l);
    ZAMOKU_Map_set(map, key_of(ascii("b")), list_of({}));
    ZAMOKU_Map_set(map, key_of(ascii("c")), list_of({S({0xA4AB})}));
    ZAMOKU_Map_set(map, key_of(S({})), list_of({ascii("e")}));
    EXPECT_EQ(ZAMOKU_Map_get(map, ascii("a").data()), l);
    ZAMOKU_Map_delete_all(map);
}

TEST(Map, SizesBelowOneGiveOneBucket)
{
    for (int size : {0, -1, -dictionary_buckets, INT_MIN}) {
        MapPtr map(ZAMOKU_Map_new(size));
        ASSERT_NE(map, nullptr) << size;
        EXPECT_EQ(map->table_size, 1) << size;
        EXPECT_EQ(ZAMOKU_Map_get(map.get(), ascii("a").data()), nullptr) << size;
        ZAMOKU_StrList *la = list_of({}), *lb = list_of({});
        ZAMOKU_Map_set(map.get(), key_of(ascii("a")), la);
        ZAMOKU_Map_set(map.get(), key_of(ascii("b")), lb);
        EXPECT_EQ(ZAMOKU_Map_get(map.get(), ascii("a").data()), la) << size;
        EXPECT_EQ(ZAMOKU_Map_get(map.get(), ascii("b").data()), lb) << size;
    }
}

TEST(Map, SetWithoutAMapTakesNothing)
{
    // Key and list stay the caller's: freeing them here after a library that
    // kept or freed them shows in the sanitizer build.
    StrPtr key(key_of(ascii("a")));
    ZAMOKU_StrList *list = list_of({ascii("v")});
    ZAMOKU_Map_set(nullptr, key.get(), list);
    EXPECT_EQ(chars(key.get()), chars(ascii("a").data()));
    EXPECT_EQ(chars(list->begin->next->val), chars(ascii("v").data()));
    ZAMOKU_StrList_delete_all(list);
}
