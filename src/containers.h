// SPDX-License-Identifier: Zlib
/* containers.h: the string list and the hash map from Strs to lists, on
 * which the rules and the dictionary are built. */
#ifndef ZAMOKU_CONTAINERS_H
#define ZAMOKU_CONTAINERS_H

#include "text.h"

/* One element of a string list; the sentinels carry no value. */
struct ZAMOKU_ListElement {
    ZAMOKU_ListElement *next;  /* toward the end sentinel */
    ZAMOKU_ListElement *prev;  /* toward the front; null at the first */
    ZAMOKU_Char *val;          /* the value, held by reference */
    int save;  /* 1: the value belongs in the user dictionary */
    /* 1: val lies in a dictionary image that outlives the list, and is no
     * list's to free.  On 64-bit targets it fills the padding after save, so
     * an element costs no more than before. */
    int borrowed;
};

struct ZAMOKU_StrList {
    ZAMOKU_ListElement *begin;  /* the first element, or end when empty */
    ZAMOKU_ListElement *end;    /* the sentinel past the last */
};

/* The node pools of the lists of one map.  Every object has pools of its own,
 * so that objects that share nothing may be used on different threads. */
typedef struct {
    ZAMOKU_NodePool blocks;    /* lists with their sentinels */
    ZAMOKU_NodePool elements;
} ZAMOKU_ListPools;

typedef struct ZAMOKU_HashElement ZAMOKU_HashElement;
struct ZAMOKU_HashElement {
    ZAMOKU_HashElement *next;  /* the next entry of the bucket's chain */
    ZAMOKU_Char *key;          /* the map's own copy of the key */
    /* The entry's values; null while the map's owner keeps them elsewhere
     * (the dictionary: in an image record, named by record) and makes them
     * only when they are asked for. */
    ZAMOKU_StrList *vals;
    /* When the key was first added.  Chains run by falling seq, except where
     * an entry was added at an earlier time: a walk that needs the order
     * sorts its chain first. */
    uint64_t seq;
    const uint32_t *record;    /* while vals is null: where its values lie; else null */
};

struct ZAMOKU_Map {
    ZAMOKU_HashElement **table;  /* the buckets' chains */
    int table_size;              /* how many buckets */
    /* An index beside the buckets: open addressing over every entry by its
     * full hash, so that a lookup probes a few neighbouring slots instead of
     * walking a chain of scattered entries.  Null when it could not be
     * allocated; lookups then walk the chains. */
    ZAMOKU_HashElement **slots;
    uint32_t *slot_hash;  /* each slot's hash, compared before its key */
    uint32_t slot_mask;  /* slots - 1, a power of two less one */
    int count;           /* entries in the map */
    uint64_t next_seq;   /* the seq of the next key added */
    ZAMOKU_NodePool entries;  /* the map's own */
    ZAMOKU_ListPools lists;   /* for the lists made by zamoku_map_new_list */
};

#ifdef __cplusplus
extern "C" {
#endif

/* list: a new empty list whose nodes come from pools (freed with them), or
 * of its own when pools is null; null when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_StrList *zamoku_list_new(ZAMOKU_ListPools *pools);

/* list: empty pools for lists, of nodes of the right sizes. */
ZAMOKU_HIDDEN ZAMOKU_ListPools zamoku_list_pools(void);

/* list: whether list's nodes come from pools. */
ZAMOKU_HIDDEN int zamoku_list_in(const ZAMOKU_StrList *list, const ZAMOKU_ListPools *pools);

/* list: frees the values of list that it owns (not the borrowed ones),
 * leaving the nodes to their pools. */
ZAMOKU_HIDDEN void zamoku_list_free_values(ZAMOKU_StrList *list);

/* list: frees e's value unless it is borrowed: what anything that drops or
 * replaces one value calls. */
ZAMOKU_HIDDEN void zamoku_list_free_value(ZAMOKU_ListElement *e);

/* list: link val in before locate (an element of list), at the end, or at
 * the front of list.  Each returns 1, or 0 when memory ran out: the list is
 * then unchanged and val is still the caller's. */
ZAMOKU_HIDDEN int zamoku_list_insert(ZAMOKU_StrList *list, ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save);
ZAMOKU_HIDDEN int zamoku_list_push(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save);
ZAMOKU_HIDDEN int zamoku_list_shift(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save);

/* list: zamoku_list_push of a value borrowed from memory that outlives the
 * list (a dictionary image): the element marks it, and no delete frees it.
 * Only the dictionary makes such elements; the public list functions never
 * do, so an application's lists own all their values. */
ZAMOKU_HIDDEN int zamoku_list_push_borrowed(ZAMOKU_StrList *list, const ZAMOKU_Char *val, int save);

/* list: zamoku_list_push_borrowed of count texts laid one after another,
 * each a length word, its characters and a 0 (a dictionary image's record);
 * the values are the characters.  0 when memory ran out part way: the list
 * then holds those pushed before. */
ZAMOKU_HIDDEN int zamoku_list_push_borrowed_texts(ZAMOKU_StrList *list, const uint32_t *texts, uint32_t count,
                                                  int save);

/* hash: ZAMOKU_Map_set that tells whether the key and list were taken: 0
 * when memory ran out, and they are then still the caller's. */
ZAMOKU_HIDDEN int zamoku_map_set(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list);

/* hash: as zamoku_map_set for a key known to be absent; the new entry, or
 * null when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_HashElement *zamoku_map_add(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list);

/* hash: as zamoku_map_add for a key first added at seq, which may be an
 * earlier time than the map's next.  The entry goes to the head of its
 * chain all the same, at once however long the chain: zamoku_map_sort_chain
 * puts it where it would have stood had it been added then. */
ZAMOKU_HIDDEN ZAMOKU_HashElement *zamoku_map_add_at(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list,
                                                    uint64_t seq);

/* hash: sorts the chain of a bucket by falling seq. */
ZAMOKU_HIDDEN void zamoku_map_sort_chain(ZAMOKU_Map *map, uint32_t bucket);

/* hash: n seqs set aside for keys to be added later with zamoku_map_add_at;
 * returns the first. */
ZAMOKU_HIDDEN uint64_t zamoku_map_take_seqs(ZAMOKU_Map *map, uint64_t n);

/* hash: makes room in the index for entries in all, to spare rebuilds. */
ZAMOKU_HIDDEN void zamoku_map_reserve(ZAMOKU_Map *map, long entries);

/* hash: a new empty list whose nodes come from the map's pools; it must go
 * into the map or be deleted before the map is.  Null when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_StrList *zamoku_map_new_list(ZAMOKU_Map *map);

/* hash: the entry of key, or null. */
ZAMOKU_HIDDEN ZAMOKU_HashElement *zamoku_map_entry(ZAMOKU_Map *map, const ZAMOKU_Char *key);

/* hash: zamoku_map_entry for a key whose keyed hash, cut to 32 bits, is
 * known already: a caller that looks the key up elsewhere too hashes once. */
ZAMOKU_HIDDEN ZAMOKU_HashElement *zamoku_map_entry_keyed(ZAMOKU_Map *map, const ZAMOKU_Char *key, uint32_t keyed);

/* hash: a keyed hash of a Str, its key drawn once per process: what an
 * index uses where the bucket hash could be made to collide. */
ZAMOKU_HIDDEN uint64_t zamoku_keyed_hash(const ZAMOKU_Char *s);

/* hash: a keyed hash of at most ZAMOKU_SHORT_HASH_MAX bytes, cheaper than
 * zamoku_keyed_hash and as hard for the bytes to make collide: a
 * multilinear one, its keys drawn once per process. */
enum { ZAMOKU_SHORT_HASH_MAX = 256 };
ZAMOKU_HIDDEN uint32_t zamoku_keyed_hash_short(const void *bytes, size_t len);

/* hash: the map's hash of a key, as a test can observe it. */
ZAMOKU_HIDDEN uint32_t zamoku_hash_value(const ZAMOKU_Char *key);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_CONTAINERS_H */
