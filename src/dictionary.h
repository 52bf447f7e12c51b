// SPDX-License-Identifier: Zlib
/* dictionary.h: readings mapped to their candidate lists, loaded from and
 * saved to dictionary files, and the item that walks one reading's
 * candidates. */
#ifndef ZAMOKU_DICTIONARY_H
#define ZAMOKU_DICTIONARY_H

#include "containers.h"

/* A user file that a dictionary took only in part, by its identity. */
typedef struct ZAMOKU_PartialFile ZAMOKU_PartialFile;
struct ZAMOKU_PartialFile {
    ZAMOKU_PartialFile *next;
    unsigned long long dev, ino;
};

/* The places of lines in a text image, kept for later. */
typedef struct {
    uint32_t *at;
    size_t count, cap;
} ZAMOKU_LinePlaces;

/* The dictionary image: a dictionary file compiled for one encoding, laid
 * out to be mapped read-only and used in place.  The header, then the index
 * (slots from a reading's hash to its record), then the records, every
 * number a 32-bit word in the byte order of the machine that wrote it.  A
 * record is the entry's number, its check, the reading, the candidate count
 * and the candidates, each text its length, its characters and a 0.  Entries
 * are numbered in the order a load of the text file would have added them.
 * Since version 2 the records are followed by the reading order: each
 * record's first word once, in the order of the records' readings by their
 * characters' codes, so that completion finds the readings that begin with
 * what was typed by a binary search, with nothing built at start and no
 * reading brought into the map that it does not offer.  The header's
 * `ordered` names it (the words it has: entries, or 0 for none); version 1,
 * whose word there was reserved and 0, has none, and its readings are
 * sorted for completion when first asked.  The version went up so that a
 * library that reads version 1 alone refuses the new layout by its number,
 * not as a damaged image.
 * The header's checksum covers the header, the index and the reading order
 * and is checked by zamoku_image_verify (zamoku-mkimage --check), not at
 * load, which reads the header alone; a record's check covers the rest of
 * the record and is checked whenever the record is read, from the index or
 * from the reading order. */
#define ZAMOKU_IMAGE_MAGIC "\0ZMKDIC\n"  /* 8 bytes: no text dictionary starts so */
enum {
    ZAMOKU_IMAGE_VERSION = 2,          /* the version written */
    ZAMOKU_IMAGE_FIRST_VERSION = 1,    /* the oldest read: without the reading order */
    ZAMOKU_IMAGE_BYTE_ORDER = 0x01020304,
    ZAMOKU_IMAGE_MAX_ENTRIES = 1 << 24,
};

typedef struct {
    char magic[8];
    uint32_t version;
    uint32_t byte_order;  /* ZAMOKU_IMAGE_BYTE_ORDER as written */
    uint32_t encoding;    /* the ZAMOKU_Encoding its texts are decoded in */
    uint32_t entries;
    uint32_t slots;       /* index slots: a power of two, more than entries */
    uint32_t words;       /* the records' words */
    uint64_t file_size;
    uint64_t checksum;    /* of the header, this field as 0, the index and the reading order */
    uint32_t ordered;     /* the reading order's words after the records: entries, or 0 */
    uint32_t reserved[3]; /* 0 */
} ZAMOKU_ImageHeader;

typedef struct {
    uint32_t hash;    /* the map's hash of the reading */
    uint32_t record;  /* the record's first word, plus 1; 0 in a free slot */
} ZAMOKU_ImageSlot;

/* A validated image over size bytes at base. */
typedef struct {
    const void *base;
    size_t size;
    const ZAMOKU_ImageSlot *slots;
    uint32_t slot_mask;
    const uint32_t *words;
    uint32_t nwords;
    uint32_t entries;
    uint64_t first_seq;  /* the map seq of entry 0 */
    int users;           /* the flag it was loaded with */
    /* A text image, made from a dictionary file as it is loaded rather than
     * mapped: base holds the file's lines, each ended by a 0, and no
     * records; a slot holds the keyed hash of a reading by its bytes
     * (zamoku_text_key_hash: a text file may be made to collide in the
     * map's hash, not in one keyed per process) and the place of its line plus
     * one, and an entry's number is that place.  A line is read only when
     * its reading is used. */
    int text;
    /* base is the file mapped; else it is memory the image owns, freed with
     * it: a text image's lines, a user image read whole, or an image read
     * from a stream. */
    int mapped;
    /* A text image's encoding, the one in force when it was read: its
     * slots hash a reading by its bytes in it (zamoku_text_key_hash). */
    int encoding;
    /* The reading order, the records' first words sorted by their readings,
     * or null when the image has none (a text image, version 1) or it was
     * found damaged: completion then sorts the image's readings itself. */
    const uint32_t *order;
    uint32_t order_count;
    /* A text image is loaded without its index: slots is null, entries 0,
     * and these are the places of the lines that may hold entries, until
     * zamoku_dict_index_images builds it (and frees them). */
    ZAMOKU_LinePlaces unindexed;
} ZAMOKU_Image;


/* One record read from an image, its texts pointing into the image. */
typedef struct {
    uint32_t number;
    const ZAMOKU_Char *reading;
    uint32_t count;             /* candidates */
    const uint32_t *candidates; /* each its length, then its characters and 0 */
    /* In a text image, the entry's line, and where its candidates begin;
     * reading and candidates are then null. */
    const char *line;
    int after_reading;
} ZAMOKU_ImageEntry;

/* An entry that may hold candidates to save, with where a save meets it:
 * buckets in order, newest first within one. */
typedef struct {
    uint32_t bucket;
    uint64_t seq;
    ZAMOKU_HashElement *entry;
    int chosen;  /* the user chose or registered a word of it since the last save */
} ZAMOKU_SavingEntry;

/* The readings of a dictionary in sorted order, for completion. */
typedef struct ZAMOKU_CompletionIndex ZAMOKU_CompletionIndex;

struct ZAMOKU_Dictionary {
    ZAMOKU_Map *map;
    /* User files whose load failed part way: saving over one of them would
     * lose the words that were not read, so no save replaces them.  When
     * such a file could not even be named, no save is made at all. */
    ZAMOKU_PartialFile *partial;
    int refuse_saves;
    ZAMOKU_Image *images;  /* system dictionaries' images, in load order */
    int image_count;
    /* The entries that may hold candidates to save, which alone a save
     * looks at; saving_all when the set was lost to exhausted memory, and
     * a save then walks every entry. */
    ZAMOKU_SavingEntry *saving;
    int saving_count, saving_cap;
    int saving_all;
    /* The save target whose leftover temporary files a save removed: they
     * are looked for once a target, not at every save. */
    char *swept;
    /* The thread inside a call on the dictionary, its items or a context
     * over it (the address of that thread's mark), or null: read and
     * written atomically.  owner_depth counts the calls it is inside, one
     * within another; only the owner touches it. */
    const void *owner;
    int owner_depth;
    /* The readings sorted for completion, made on the first completion
     * asked for and again when readings were added; null before. */
    ZAMOKU_CompletionIndex *completion;
    /* Entries brought into the map from an image with a reading order:
     * completion finds them by that order, so they do not make its own
     * sorted readings out of date. */
    int ordered_in;
    /* Counts the changes to what the dictionary offers: a commit, a
     * registration, a load, a save, a merge put off until now.  What
     * completion worked out is kept for as long as this stands still. */
    uint64_t changes;
};

/* An item walks its entry's list, or, while the entry has none (its
 * candidates still lie in an image record, see zamoku_dict_values), the
 * record itself: kanji and cur are then null and the view fields say where
 * it stands.  An item that finds the entry's list made since, by whatever
 * changed it, moves onto the list at the same candidate; one that must
 * change the list makes it first. */
struct ZAMOKU_DictionaryItem {
    ZAMOKU_Dictionary *dict;     /* the dictionary it walks */
    const ZAMOKU_Char *reading;  /* the caller's reading, by reference */
    ZAMOKU_StrList *kanji;       /* the reading's candidates, the dictionary's; null in a view */
    ZAMOKU_ListElement *cur;     /* the current candidate, or kanji's end when none */
    ZAMOKU_HashElement *entry;   /* the entry of kanji, noted when it gains a word to save */
    const uint32_t *first;       /* in a view: the record's first text (its length word) */
    const uint32_t *at;          /* in a view: the current one's */
    uint32_t index;              /* in a view: the current candidate's position */
    uint32_t count;              /* in a view: the record's candidates */
};

#ifdef __cplusplus
extern "C" {
#endif

/* dictionary_guard: enters dict for the calling thread, which may be inside
 * already: 1, or 0 with a message for ZAMOKU_GetError when another thread
 * is inside, and the call must then leave the dictionary alone.  A null
 * dict (a context without one) is entered at once. */
ZAMOKU_HIDDEN int zamoku_dict_enter(ZAMOKU_Dictionary *dict);

/* dictionary_guard: leaves what zamoku_dict_enter entered; the dictionary
 * is free for another thread when its owner has left every call. */
ZAMOKU_HIDDEN void zamoku_dict_leave(ZAMOKU_Dictionary *dict);

/* dictionary: ZAMOKU_Dict_add_empty_yomi that says whether the dictionary
 * kept the reading (1) or it is still the caller's (0). */
ZAMOKU_HIDDEN int zamoku_dict_add_empty_reading(ZAMOKU_Dictionary *dict, ZAMOKU_Char *reading);

/* dictionary_save: whether word may be registered as a candidate of
 * reading: it is not empty nor only white space, and the user dictionary
 * can write it for reading in the current encoding.  A registration that
 * could not be saved is refused rather than lost; a refusal leaves a message
 * naming why. */
ZAMOKU_HIDDEN int zamoku_dict_can_keep(const ZAMOKU_Char *reading, const ZAMOKU_Char *word);

/* dictionary: whether the user file of this device and inode was taken
 * only in part, so that no save may replace it. */
ZAMOKU_HIDDEN int zamoku_dict_is_partial(const ZAMOKU_Dictionary *dict, unsigned long long dev, unsigned long long ino);

/* dictionary: puts the noted entries in the order a save meets them
 * (buckets in order, newest first within one), each once. */
ZAMOKU_HIDDEN void zamoku_dict_sort_saving(ZAMOKU_Dictionary *dict);

/* dictionary_save: how long, in milliseconds, a user file must have stood
 * unchanged before a save trusts what it reads of it (tests shorten it). */
ZAMOKU_HIDDEN extern int zamoku_settle_ms;

/* dictionary_save: called, when set, the moment a save has put its file in
 * place of target, before it notes what it left: tests play another
 * program there that writes the file in place.  Null in use. */
ZAMOKU_HIDDEN extern void (*zamoku_saved_hook)(const char *target);

/* dictionary: notes that entry may now hold candidates to save; a save
 * writes only the entries so noted.  chosen: the user has just chosen or
 * registered one of its words, so that the next save puts this
 * dictionary's order of the entry before the file's. */
ZAMOKU_HIDDEN void zamoku_dict_note_saving(ZAMOKU_Dictionary *dict, ZAMOKU_HashElement *entry, int chosen);

/* dictionary: ZAMOKU_Dict_get whose item names the dictionary's own copy of
 * the key, valid as long as the dictionary. */
ZAMOKU_HIDDEN ZAMOKU_DictionaryItem *zamoku_dict_get_own(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key);

/* dictionary: whether a line of a dictionary file, its newline dropped,
 * holds no entry: a comment, a line that begins with a space, or an empty
 * one. */
static inline int zamoku_dict_skipped_line(const char *line)
{
    return line[0] == ';' || line[0] == ' ' || line[0] == 0;
}

/* dictionary: appends to list the candidates of an image's entry that it
 * does not offer already, flagged save; 0 when memory ran out.  borrow: the
 * image outlives the list, which then points into it for a compiled
 * record's texts rather than copying them. */
ZAMOKU_HIDDEN int zamoku_list_add_image_candidates(ZAMOKU_StrList *list, const ZAMOKU_ImageEntry *e, int save,
                                                   int borrow);

/* dictionary_text: reads the dictionary file open on fd into a text image
 * for the current encoding, without its index.  1 when it was read; 0 when
 * it could not be read whole or memory ran out (errno says which), -1 when
 * it is too large for a text image: img is then untouched.  tally counts
 * the lines longer than a line may be, and tells whether the file holds an
 * entry in full form: until it has met one, it counts the lines that are
 * neither entries nor skipped ones (the first of them names a file that is
 * no dictionary); from then on only the long lines, since nothing else of
 * a file that holds entries changes its load. */
ZAMOKU_HIDDEN int zamoku_text_image_read(ZAMOKU_Image *img, int fd, ZAMOKU_LineTally *tally);

/* dictionary_text: builds the index of a text image loaded without one.  A
 * line whose reading an earlier line gave is left out of it, its place kept
 * in repeats (the caller's to free) for the caller to add once the image is
 * in use.  1, or 0 when memory ran out: img is then as it was. */
ZAMOKU_HIDDEN int zamoku_text_image_index(ZAMOKU_Image *img, ZAMOKU_LinePlaces *repeats);

/* dictionary_image: builds the index of each of dict's text images loaded
 * without one, and makes the changes their loads put off: the readings the
 * map held gain their candidates, and the readings a file gave twice come
 * into the map.  Every use of an image's index, and every change to the
 * map or the images, comes after it, so that it meets the dictionary as the
 * load left it.  0 when memory ran out. */
ZAMOKU_HIDDEN int zamoku_dict_index_images(ZAMOKU_Dictionary *dict);

/* dictionary_load: adds to dict the lines of a text image at the places
 * repeats names, in order, as lines of a system dictionary; repeats is
 * freed.  0 when memory ran out. */
ZAMOKU_HIDDEN int zamoku_dict_add_text_lines(ZAMOKU_Dictionary *dict, const ZAMOKU_Image *img,
                                             ZAMOKU_LinePlaces *repeats);

/* dictionary_text: whether a line of a dictionary file that is not a
 * skipped one holds an entry, as a save writes it: a reading of one
 * character or more, a space, then a slash, decoded in the current
 * encoding (1, or 0); -1 when memory ran out. */
ZAMOKU_HIDDEN int zamoku_dict_entry_line(const char *line);

/* dictionary_text: zamoku_text_image_read over the len bytes at bytes, with
 * one byte to spare after them, which the image takes: they are its lines
 * once it is made, and freed when it cannot be.  -1 when they are too many
 * for a text image: they stay the caller's. */
ZAMOKU_HIDDEN int zamoku_text_image_make(ZAMOKU_Image *img, char *bytes, size_t len, ZAMOKU_LineTally *tally);

/* dictionary_text: whether the line of a text image gives the reading key of
 * len characters (1, and *after is then where the line's candidates begin)
 * or not (0); -1 when memory ran out. */
ZAMOKU_HIDDEN int zamoku_text_line_is(const char *line, const ZAMOKU_Char *key, size_t len, int *after);

/* dictionary_text: the hash a text image read in encoding keeps for the
 * reading key: a keyed hash of its bytes in that encoding when they are in
 * the forms that read back as key alone and not too long, else the keyed
 * hash of its characters.  A line's reading hashes as the reading it
 * decodes to, so the two always meet. */
ZAMOKU_HIDDEN uint32_t zamoku_text_key_hash(int encoding, const ZAMOKU_Char *key);

/* dictionary_text: how far slot i of a text image lies past the first slot
 * of the hash it holds.  The slots are kept so that a probe can stop at an
 * entry nearer its first slot than the probe has come: the key is absent. */
ZAMOKU_HIDDEN uint32_t zamoku_text_slot_distance(uint32_t hash, uint32_t i, uint32_t slot_mask);

/* dictionary_text: the reading of a line of a dictionary file, from *pos,
 * as a new Str less the separator space before the first slash; *pos moves
 * past it.  Null (and *pos unchanged) when memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_Char *zamoku_line_reading(const char *line, int *pos);

/* dictionary_text: where the candidates of a text image's line begin, past
 * its reading and the slash after it; -1 when memory ran out. */
ZAMOKU_HIDDEN int zamoku_text_candidates_at(const char *line);

/* dictionary_image: the index slots for entries, a power of two that keeps
 * it at most seven-eighths full; 0 when no index holds that many. */
ZAMOKU_HIDDEN uint32_t zamoku_image_slots_for(uint64_t entries);

/* dictionary_image: takes img into dict with the flag users: from now on
 * it is the dictionary's, released by it even when this fails.  The
 * readings dict holds gain its candidates at once (all of them come into
 * the map for a user dictionary).  0 when memory ran out before that was
 * done. */
ZAMOKU_HIDDEN int zamoku_dict_add_image(ZAMOKU_Dictionary *dict, const ZAMOKU_Image *img, int users);

/* dictionary_image: unmaps or frees an image that no dictionary holds. */
ZAMOKU_HIDDEN void zamoku_image_release(const ZAMOKU_Image *img);

/* dictionary_image: the reading of an image's entry as a new Str; null when
 * memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_Char *zamoku_image_entry_reading(const ZAMOKU_ImageEntry *e);

/* dictionary_image: brings every reading of the dictionary's images into
 * its map, where a walk of the map finds them; 0 when memory ran out. */
ZAMOKU_HIDDEN int zamoku_dict_bring_in_all(ZAMOKU_Dictionary *dict);

/* dictionary_image: brings the readings of the images without a reading
 * order into the map, as zamoku_dict_bring_in_all does; 0 when memory ran
 * out. */
ZAMOKU_HIDDEN int zamoku_dict_bring_in_unordered(ZAMOKU_Dictionary *dict);

/* dictionary_image: the record at place k of an image's reading order,
 * read and checked, into out; 0 when k is past the order or the place
 * names no whole record. */
ZAMOKU_HIDDEN int zamoku_image_order_entry(const ZAMOKU_Image *img, uint32_t k, ZAMOKU_ImageEntry *out);

/* dictionary_image: the checksum of an image's header and index, and of a
 * record: n words from w, mixed with seed. */
ZAMOKU_HIDDEN uint64_t zamoku_image_checksum(const uint32_t *w, size_t n, uint64_t seed);

/* dictionary_image: the index slot a hash is first looked for in (the high
 * bits of a product, which spread hashes that differ in low bits alone). */
static inline uint32_t zamoku_image_first_slot(uint32_t hash, uint32_t slot_mask)
{
    return (uint32_t)(((uint64_t)hash * 0x9E3779B97F4A7C15u) >> 32) & slot_mask;
}

/* dictionary_image: checks the header of the size bytes at base as an
 * image's for the current encoding and fills img; 0 when they are not one.
 * The index and records are checked as lookups read them. */
ZAMOKU_HIDDEN int zamoku_image_open(ZAMOKU_Image *img, const void *base, size_t size);

/* dictionary_image: checks the whole of an image zamoku_image_open took:
 * the header's checksum over the header and the index, and every record the
 * index names, each whole and reached by a lookup of its reading.  Null
 * when it is sound, else what is wrong. */
ZAMOKU_HIDDEN const char *zamoku_image_verify(const ZAMOKU_Image *img);

/* dictionary_image: the record of key, read and checked, into out; 0 when
 * the image has none or the record is damaged. */
ZAMOKU_HIDDEN int zamoku_image_find(const ZAMOKU_Image *img, const ZAMOKU_Char *key, ZAMOKU_ImageEntry *out);

/* dictionary_image: the record named by index slot i, read and checked;
 * 0 for a free slot or a damaged record. */
ZAMOKU_HIDDEN int zamoku_image_slot_entry(const ZAMOKU_Image *img, uint32_t i, ZAMOKU_ImageEntry *out);

/* dictionary_image: loads the file open on fd, named path, as an image into
 * dict: 1 when it was one and was loaded, 0 when it was one but could not be,
 * or its first bytes could not be read (dict unchanged, or when memory ran
 * out as it was merged, not wholly changed; the message names path); fd is
 * then closed.  -1 when it is no image: fd stays open, at the same offset.
 * A system image (users 0) stays mapped for as long as dict; a user image is
 * read whole, all its readings brought into the map, and let go, so that
 * nothing the library uses lies in a file the user may rewrite in place. */
ZAMOKU_HIDDEN int zamoku_dict_load_image_file(ZAMOKU_Dictionary *dict, int fd, int users, const char *path);

/* dictionary_image: loads the size bytes at base, read whole into memory of
 * the library's own, as an image into dict, as zamoku_dict_load_image_file
 * does a file named name: 1 or 0 when they are one (base is then dict's or
 * freed), -1 when they are no image (base stays the caller's).  A system
 * image lives in that memory for as long as dict. */
ZAMOKU_HIDDEN int zamoku_dict_load_image_memory(ZAMOKU_Dictionary *dict, void *base, size_t size, int users,
                                                const char *name);

/* dictionary_image: the dictionary's entry of key, brought from its images
 * into the map on first use, its list made; null when it has none, or when
 * memory ran out. */
ZAMOKU_HIDDEN ZAMOKU_HashElement *zamoku_dict_entry(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key);

/* dictionary_image: zamoku_dict_entry that leaves the candidates of a
 * reading that one system image alone gives in its record: the entry then
 * has no list (vals null) and names the record's count word (record),
 * followed by the candidates' texts. */
ZAMOKU_HIDDEN ZAMOKU_HashElement *zamoku_dict_entry_in_place(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *key);

/* dictionary_image: the list of an entry's candidates, made from its record
 * if it has none yet.  Everything that reads or changes an entry's values
 * takes them from here, never from vals, which may not be made.  Null when
 * memory ran out: the entry is then as it was. */
ZAMOKU_HIDDEN ZAMOKU_StrList *zamoku_dict_values(ZAMOKU_Dictionary *dict, ZAMOKU_HashElement *entry);

/* dictionary: the list an item walks, made if it walked a record in place
 * until now; the item then stands at the same candidate in it.  Null when
 * memory ran out, and the item is as it was. */
ZAMOKU_HIDDEN ZAMOKU_StrList *zamoku_dict_item_list(ZAMOKU_DictionaryItem *item);

/* dictionary_completion: the i-th word (from 0) offered to complete a
 * reading that begins with prefix, and the reading it is a candidate of:
 * 1, or 0 when there are not so many (or memory ran out).  Readings whose
 * words the user chose or registered come first, then the others in the
 * order their entries were added; each reading's words in its
 * candidates' order, a word offered once.  Both texts are the
 * dictionary's, valid until it next changes. */
ZAMOKU_HIDDEN int zamoku_dict_completion(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *prefix, int i,
                                         const ZAMOKU_Char **reading, const ZAMOKU_Char **word);

/* dictionary: notes a change to what the dictionary offers (its changes). */
static inline void zamoku_dict_changed(ZAMOKU_Dictionary *dict) { dict->changes++; }

/* dictionary_completion: frees a completion index; null is ignored. */
ZAMOKU_HIDDEN void zamoku_completion_free(ZAMOKU_CompletionIndex *index);

/* dictionary_image: releases the dictionary's images. */
ZAMOKU_HIDDEN void zamoku_dict_drop_images(ZAMOKU_Dictionary *dict);

#ifdef __cplusplus
}

namespace zamoku {

/* Holds a dictionary for the calling thread over one public call: every
 * entry point on a dictionary, its items or a context over it opens with
 * one and returns its failure value when the guard is refused.  Calls
 * inside the library need none: they nest in the caller's. */
class DictGuard {
public:
    explicit DictGuard(ZAMOKU_Dictionary *dict) : held(dict), entered(zamoku_dict_enter(dict) != 0) {}
    ~DictGuard()
    {
        if (entered && held != nullptr) zamoku_dict_leave(held);
    }
    DictGuard(const DictGuard &) = delete;
    DictGuard &operator=(const DictGuard &) = delete;

    explicit operator bool() const { return entered; }
    /* The dictionary is being freed: there is nothing left to leave. */
    void forget() { held = nullptr; }

private:
    ZAMOKU_Dictionary *held;
    bool entered;
};


/* candidate_index: a reading's candidates are searched for a duplicate
 * before each is added; down a long list that makes a load quadratic.  For
 * the span of one load or merge, a list longer than a few candidates gets
 * them indexed by a keyed hash instead. */

struct CandidateSlot {
    const ZAMOKU_StrList *list;
    ZAMOKU_ListElement *e;  // null: a free slot; the list's begin sentinel: the list is indexed
    uint64_t hash;
};

struct CandidateIndex {
    CandidateSlot *slots = nullptr;
    size_t mask = 0;  // slots - 1, a power of two less one
    size_t count = 0;
    bool broken = false;  // memory ran out: lists are searched from the front

    ~CandidateIndex();
};

struct Found {
    ZAMOKU_ListElement *e;  // the equal candidate, or null
    bool indexed;           // the list is indexed: a new candidate goes in the index too
    uint64_t hash;          // then the candidate's hash
};

/* candidate_index: the candidate of list equal to val, if any, and whether
 * the list is indexed (a new candidate then goes in the index too, with
 * its hash). */
ZAMOKU_HIDDEN Found find_candidate(CandidateIndex *ci, ZAMOKU_StrList *list, const ZAMOKU_Char *val);
/* candidate_index: indexes the candidate just pushed at the end of list,
 * when f found the list indexed. */
ZAMOKU_HIDDEN void index_pushed(CandidateIndex *ci, ZAMOKU_StrList *list, const Found &f);

} // namespace zamoku
#endif

#endif /* ZAMOKU_DICTIONARY_H */
