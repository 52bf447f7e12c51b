/* SPDX-License-Identifier: Zlib */
/*
 * zamoku: an embeddable Japanese input method for SDL 1.2 applications,
 * and, built as libzamoku-sdl2 with this same header, for SDL2 ones.
 *
 * The application feeds the library SDL key events, keys of the library's
 * own (ZAMOKU_Key) or ASCII characters; romaji
 * becomes hiragana or katakana as it is typed, a reading begun with an upper-case
 * letter is converted through dictionaries into kanji candidates, and a reading
 * without candidates opens a one-line word registration.  The text is read back
 * as a byte string in EUC-JP, UTF-8 or Shift_JIS, or drawn into SDL surfaces with
 * an SDL_ttf font.
 *
 * Every call runs on the caller's thread; nothing is locked.  Objects that
 * share nothing may be used on different threads at once; a dictionary and
 * the contexts over it on one thread at a time, since even a lookup brings
 * the reading into the dictionary's own table.  That rule is checked: a
 * call on a dictionary, one of its items or a context over it, made while
 * another thread is inside such a call, is refused.  It does nothing (a
 * refused ZAMOKU_Dict_delete leaves the dictionary as it was) and returns
 * NULL or 0, -1 from the functions whose "none" is -1 and 1 from
 * ZAMOKU_DictItem_is_end and _is_begin, with "dictionary in use on another
 * thread" for ZAMOKU_GetError.  The check finds the mistake, it does not
 * make sharing work: text the library returned may change with another
 * thread's next call.  Not checked are a context made without a
 * dictionary, and ZAMOKU_Context_delete and ZAMOKU_DictItem_delete, which
 * free only their own object and never read the dictionary.  Memory
 * handed to the caller is released with free() unless a function says
 * otherwise.
 *
 * Some state is the process's, not an object's: the encoding of
 * ZAMOKU_set_encoding and the error handler of ZAMOKU_set_error_func (set
 * each before other threads call the library: a change while another
 * thread is inside a call is a data race), and the Unicode tables the
 * rendering fills once on first use and only reads after, from any thread.
 * The message of ZAMOKU_GetError and the converter the rendering opens for
 * rare EUC-JP and Shift_JIS codes are each thread's own.
 *
 * The Japanese words in the names:
 *   yomi       the reading: the kana typed for a word, looked up in the
 *              dictionaries
 *   henkan     conversion of a reading to its candidates (the kanji and
 *              other spellings offered for it); the henkan key is the
 *              reading under conversion
 *   okurigana  the kana ending that follows a word's kanji (the "ku" of
 *              書く); its reading ends in the ending's first romaji letter
 *   kakutei    fixing: the mode with nothing pending, and the command that
 *              commits what is pending into the line without a newline
 *   kettei     deciding: committing the pending text and then the line
 *              itself (RET)
 */
#ifndef ZAMOKU_H
#define ZAMOKU_H

#include <stddef.h>
#include <stdint.h>

#include <SDL.h>

/* The version of this header; the build reads it from here. */
#define ZAMOKU_MAJOR_VERSION 0
#define ZAMOKU_MINOR_VERSION 1
#define ZAMOKU_PATCHLEVEL    0

/* Fills the SDL_version at x with the version of the header compiled
 * against; compare with ZAMOKU_Linked_Version() for the library run with. */
#define ZAMOKU_VERSION(x)                   \
    do {                                    \
        (x)->major = ZAMOKU_MAJOR_VERSION;  \
        (x)->minor = ZAMOKU_MINOR_VERSION;  \
        (x)->patch = ZAMOKU_PATCHLEVEL;     \
    } while (0)

/* On Windows the functions come from zamoku.dll through its import
 * library; a program linking the static library defines ZAMOKU_STATIC. */
#if defined(_WIN32) && defined(ZAMOKU_BUILDING_DLL)
#define ZAMOKU_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(ZAMOKU_STATIC)
#define ZAMOKU_API __declspec(dllimport)
#elif defined(__GNUC__)
#define ZAMOKU_API __attribute__((visibility("default")))
#else
#define ZAMOKU_API
#endif

/* From C++11 on the enumerations have int as their underlying type, so that
 * any int a C caller stores in one (an unknown encoding, say) is a valid
 * value; C++98 has no way to say so. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define ZAMOKU_ENUM_INT : int
#else
#define ZAMOKU_ENUM_INT
#endif

/* SDL_ttf's font, by the name SDL_ttf gives its structure: an application
 * that does not render needs no SDL_ttf headers, and one that does may
 * include SDL_ttf.h before or after this header. */
struct _TTF_Font;

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library linked at run time: a static structure, never
 * NULL. */
ZAMOKU_API const SDL_version *ZAMOKU_Linked_Version(void);

/* ---------------------------------------------------------------------------
 * Shared types
 * ------------------------------------------------------------------------- */

/* One character: ASCII is its own code; in EUC-JP and Shift_JIS the bytes of a
 * character packed with the first byte highest; in UTF-8 the code point.
 * 0 ends a Str and is never a character. */
typedef uint32_t ZAMOKU_Char;

/* Marks a byte that cannot start a character in the current encoding. */
#define ZAMOKU_BAD_CHAR ((ZAMOKU_Char)0xFFFFFFFFu)
/* Marks an ASCII code without a full-width counterpart. */
#define ZAMOKU_NO_JISX0208 ((ZAMOKU_Char)0xFFFFFFFEu)

typedef enum ZAMOKU_ENUM_INT {
    ZAMOKU_J_KAKUTEI_MODE = 0,      /* kana straight into the line */
    ZAMOKU_J_HENKAN_ON_MODE = 1,    /* a reading is being typed */
    ZAMOKU_J_HENKAN_OKURI_MODE = 2, /* the okurigana of the reading is being typed */
    ZAMOKU_J_HENKAN_ACTIVE_MODE = 3,/* candidates are on show */
    ZAMOKU_LATIN_MODE = 4,          /* ASCII as typed */
    ZAMOKU_JISX0208_LATIN_MODE = 5, /* full-width latin */
    ZAMOKU_ABBREV_MODE = 6          /* a latin abbreviation for lookup */
} ZAMOKU_Mode;

typedef enum ZAMOKU_ENUM_INT {
    ZAMOKU_EUCJP = 0,
    ZAMOKU_UTF8 = 1,
    ZAMOKU_SJIS = 2
} ZAMOKU_Encoding;

typedef enum ZAMOKU_ENUM_INT {
    ZAMOKU_NOERROR = 0,
    ZAMOKU_MEMERROR = 1
} ZAMOKU_Error;

typedef void (*ZAMOKU_ErrorHandler)(ZAMOKU_Error err);

/* Outcome of a romaji lookup in a rule table. */
typedef enum ZAMOKU_ENUM_INT {
    ZAMOKU_RomKana_NoCandidate = 0,        /* no rule begins with the text */
    ZAMOKU_RomKana_SomeCandidates = 1,     /* longer rules begin with it, none equals it */
    ZAMOKU_RomKana_OneCandidate = 2,       /* one rule equals it, none is longer */
    ZAMOKU_RomKana_UnresolvedCandidate = 3 /* one rule equals it, longer ones exist */
} ZAMOKU_RomKanaSolveState;

typedef struct ZAMOKU_XStr ZAMOKU_XStr;
typedef struct ZAMOKU_ListElement ZAMOKU_ListElement;
typedef struct ZAMOKU_StrList ZAMOKU_StrList;
typedef struct ZAMOKU_Map ZAMOKU_Map;
typedef struct ZAMOKU_RomKanaElement ZAMOKU_RomKanaElement;
typedef struct ZAMOKU_RomKanaRuleTable ZAMOKU_RomKanaRuleTable;
typedef struct ZAMOKU_Dictionary ZAMOKU_Dictionary;
typedef struct ZAMOKU_DictionaryItem ZAMOKU_DictionaryItem;
typedef struct ZAMOKU_Keybind ZAMOKU_Keybind;
typedef struct ZAMOKU_Context ZAMOKU_Context;

/* A command handler: runs for one key in one mode with the key's character. */
typedef void (*ZAMOKU_Command)(ZAMOKU_Context *context, int c);

/* ---------------------------------------------------------------------------
 * Memory and errors
 * ------------------------------------------------------------------------- */

/* Allocates size bytes.  On exhaustion the error handler runs once with
 * ZAMOKU_MEMERROR; if it returns, the result is NULL.  Release with free(). */
ZAMOKU_API void *ZAMOKU_malloc(size_t size);
/* Resizes ptr like realloc().  On exhaustion the handler runs once; if it
 * returns, the result is NULL and ptr is still valid and unchanged. */
ZAMOKU_API void *ZAMOKU_realloc(void *ptr, size_t size);
/* Installs the process-wide error handler; NULL restores the default, which
 * prints the error's message on stderr and exits with the error code.  A
 * handler that leaves by longjmp leaves a dictionary the failed call was
 * inside held by its thread: other threads' calls on it are refused. */
ZAMOKU_API void ZAMOKU_set_error_func(ZAMOKU_ErrorHandler handler);
/* The message of the last call on this thread that failed and said why,
 * such as a save that timed out waiting for another program; "" when none
 * has.  Every call that fails says why, naming the file and the system's
 * reason where there is one, and "out of memory" after a returning error
 * handler; the functions below do not repeat it.  One kind of success
 * leaves a message too: a dictionary or rule file some of whose lines were
 * skipped as no entries says how many (clear the message first to tell).  Failing calls also pass it to SDL_SetError, except one refused for
 * another thread's use (see the top): SDL 1.2 keeps one message for all
 * the threads it did not start.  The string is the library's and stays
 * valid until the next failing call on this thread. */
ZAMOKU_API const char *ZAMOKU_GetError(void);
/* Empties the message of ZAMOKU_GetError. */
ZAMOKU_API void ZAMOKU_ClearError(void);

/* ---------------------------------------------------------------------------
 * Encodings and characters
 * ------------------------------------------------------------------------- */

/* Makes encoding current for every later read, write and conversion.  Data
 * already loaded keeps the codes it was read with. */
ZAMOKU_API void ZAMOKU_set_encoding(ZAMOKU_Encoding encoding);
/* The encoding last set, as it was given; ZAMOKU_EUCJP until one is set.  A
 * value other than the three encodings reads and writes as EUC-JP. */
ZAMOKU_API ZAMOKU_Encoding ZAMOKU_get_encoding(void);

/* Reads the character at byte offset *pos of line and advances *pos past it.
 * Returns 0 at the terminating zero byte (offset unchanged), ZAMOKU_BAD_CHAR for
 * a byte that cannot start a character (offset unchanged) or for a sequence cut
 * short by the terminator (offset moved onto the terminator).  ZAMOKU_get_sc
 * reads the current encoding; the _eucjp, _utf8 and _sjis forms read theirs
 * whatever is current. */
ZAMOKU_API ZAMOKU_Char ZAMOKU_get_sc(const char *line, int *pos);
ZAMOKU_API ZAMOKU_Char ZAMOKU_get_sc_eucjp(const unsigned char *line, int *pos);
ZAMOKU_API ZAMOKU_Char ZAMOKU_get_sc_utf8(const unsigned char *line, int *pos);
ZAMOKU_API ZAMOKU_Char ZAMOKU_get_sc_sjis(const unsigned char *line, int *pos);

/* Writes str into cstr as a zero-terminated byte string of at most size bytes,
 * in the current encoding or, for the _eucjp, _utf8 and _sjis forms, in
 * theirs.  Returns cstr, or NULL when it does not fit (the buffer then holds
 * no string). */
ZAMOKU_API char *ZAMOKU_Str_to_cstr(const ZAMOKU_Char *str, char *cstr, size_t size);
ZAMOKU_API unsigned char *ZAMOKU_Str_to_cstr_eucjp(const ZAMOKU_Char *str, unsigned char *cstr, size_t size);
ZAMOKU_API unsigned char *ZAMOKU_Str_to_cstr_utf8(const ZAMOKU_Char *str, unsigned char *cstr, size_t size);
ZAMOKU_API unsigned char *ZAMOKU_Str_to_cstr_sjis(const ZAMOKU_Char *str, unsigned char *cstr, size_t size);
/* Stores the non-zero bytes of c, highest first, and a zero byte into result
 * (at least 5 bytes). */
ZAMOKU_API void ZAMOKU_Char_to_char(ZAMOKU_Char c, char *result);

/* ---------------------------------------------------------------------------
 * Strs (zero-terminated ZAMOKU_Char arrays) and growable strings
 * ------------------------------------------------------------------------- */

/* The number of characters before the terminating 0; str must not be NULL. */
ZAMOKU_API int ZAMOKU_Str_len(const ZAMOKU_Char *str);
/* 1 when both are non-NULL with the same characters, else 0. */
ZAMOKU_API int ZAMOKU_str_equal(const ZAMOKU_Char *str1, const ZAMOKU_Char *str2);
/* New exact-size copy, or NULL after a returning error handler.  Release it
 * with free(), as every Str the library returns as new. */
ZAMOKU_API ZAMOKU_Char *ZAMOKU_Str_new(const ZAMOKU_Char *str);
/* New Str decoded from a byte string in the current encoding; bytes that do not
 * form a character are left out.  NULL after a returning error handler. */
ZAMOKU_API ZAMOKU_Char *ZAMOKU_Str_new2(const char *str);
/* In-place edits of a Str held in an array of max_buf elements; nothing is
 * allocated.  Each returns str, or NULL when refused, and str is then
 * unchanged.  An insertion is refused when pos is outside 0..length or the
 * result and its terminator would not fit: _insert_Char needs length + 2
 * elements, _insert_Str one spare element beyond its result's terminator. */
ZAMOKU_API ZAMOKU_Char *ZAMOKU_Str_insert_Char(ZAMOKU_Char *str, int pos, ZAMOKU_Char c, int max_buf);
ZAMOKU_API ZAMOKU_Char *ZAMOKU_Str_insert_Str(ZAMOKU_Char *str, int pos, const ZAMOKU_Char *istr, int max_buf);
/* Removes the character at pos; refused when pos is outside 0..length-1. */
ZAMOKU_API ZAMOKU_Char *ZAMOKU_Str_delete_Char(ZAMOKU_Char *str, int pos);
/* Makes str empty. */
ZAMOKU_API void ZAMOKU_Str_clear(ZAMOKU_Char *str);
/* Removes the last character, if any. */
ZAMOKU_API void ZAMOKU_Str_chop(ZAMOKU_Char *str);
/* The next field of line from byte offset *pos, ended by delimiter, a newline
 * or the end; *pos moves past the field and its delimiter.  A new Str, or
 * NULL after a returning error handler; an offset outside the line gives
 * the empty Str and leaves *pos as it is. */
ZAMOKU_API ZAMOKU_Char *ZAMOKU_cstr_tokenize(const char *line, char delimiter, int *pos);

/* Growable strings: created by a _new function, released by ZAMOKU_XStr_delete.
 * The _new functions return NULL only after a returning error handler. */
/* A copy of the Str str, with room for its text alone. */
ZAMOKU_API ZAMOKU_XStr *ZAMOKU_XStr_new1(const ZAMOKU_Char *str);
/* A copy of str with room for at least maxlen elements, terminator included. */
ZAMOKU_API ZAMOKU_XStr *ZAMOKU_XStr_new2(const ZAMOKU_Char *str, int maxlen);
/* The byte string str decoded in the current encoding, as ZAMOKU_Str_new2
 * does; _new4 with room for at least maxlen elements. */
ZAMOKU_API ZAMOKU_XStr *ZAMOKU_XStr_new3(const char *str);
ZAMOKU_API ZAMOKU_XStr *ZAMOKU_XStr_new4(const char *str, int maxlen);
/* A copy of another growable string, with the same room. */
ZAMOKU_API ZAMOKU_XStr *ZAMOKU_XStr_new5(const ZAMOKU_XStr *str);
/* Frees str and its text; NULL is ignored. */
ZAMOKU_API void ZAMOKU_XStr_delete(ZAMOKU_XStr *str);
/* The edits below grow str as they need.  A position outside the text, or
 * exhausted memory after a returning error handler, leaves str unchanged.
 * istr and str2 may point into str itself. */
/* Inserts c, or the Str istr, before the character at pos (0..length). */
ZAMOKU_API void ZAMOKU_XStr_insert_Char(ZAMOKU_XStr *str, int pos, ZAMOKU_Char c);
ZAMOKU_API void ZAMOKU_XStr_insert_Str(ZAMOKU_XStr *str, int pos, const ZAMOKU_Char *istr);
/* Removes the character at pos (0..length-1). */
ZAMOKU_API void ZAMOKU_XStr_delete_Char(ZAMOKU_XStr *str, int pos);
/* Makes str empty; its room stays. */
ZAMOKU_API void ZAMOKU_XStr_clear(ZAMOKU_XStr *str);
/* Appends str2 to str1. */
ZAMOKU_API void ZAMOKU_XStr_concat_Str(ZAMOKU_XStr *str1, const ZAMOKU_Char *str2);
/* Replaces the text of str1 with str2. */
ZAMOKU_API void ZAMOKU_XStr_copy_Str(ZAMOKU_XStr *str1, const ZAMOKU_Char *str2);
/* dest becomes src[start..end], both included; bad bounds leave dest as it is. */
ZAMOKU_API void ZAMOKU_XStr_slice_Str(ZAMOKU_XStr *dest, const ZAMOKU_Char *src, int start, int end);
/* The characters of str, zero-terminated; owned by str and valid until its
 * next change.  NULL for a NULL str. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_XStr_get_Str(const ZAMOKU_XStr *str);
/* The number of characters in str; 0 for a NULL str. */
ZAMOKU_API int ZAMOKU_XStr_len(const ZAMOKU_XStr *str);

/* ---------------------------------------------------------------------------
 * Kana and full-width conversion
 * ------------------------------------------------------------------------- */

/* The full-width form of the ASCII code ch in the current encoding, or
 * ZAMOKU_NO_JISX0208 (also for any code above 127). */
ZAMOKU_API ZAMOKU_Char ZAMOKU_latin_to_jisx0208_Char(ZAMOKU_Char ch);
/* The katakana of a hiragana character, or the hiragana of a katakana one;
 * any other character comes back as it is.  The plain forms use the current
 * encoding's codes, the _eucjp, _utf8 and _sjis forms theirs. */
ZAMOKU_API ZAMOKU_Char ZAMOKU_hiragana_to_katakana(ZAMOKU_Char ch);
ZAMOKU_API ZAMOKU_Char ZAMOKU_katakana_to_hiragana(ZAMOKU_Char ch);
ZAMOKU_API ZAMOKU_Char ZAMOKU_hiragana_to_katakana_eucjp(ZAMOKU_Char ch);
ZAMOKU_API ZAMOKU_Char ZAMOKU_hiragana_to_katakana_utf8(ZAMOKU_Char ch);
ZAMOKU_API ZAMOKU_Char ZAMOKU_hiragana_to_katakana_sjis(ZAMOKU_Char ch);
ZAMOKU_API ZAMOKU_Char ZAMOKU_katakana_to_hiragana_eucjp(ZAMOKU_Char ch);
ZAMOKU_API ZAMOKU_Char ZAMOKU_katakana_to_hiragana_utf8(ZAMOKU_Char ch);
ZAMOKU_API ZAMOKU_Char ZAMOKU_katakana_to_hiragana_sjis(ZAMOKU_Char ch);
/* New Strs with every character converted in the current encoding; str is not
 * changed.  NULL after a returning error handler. */
ZAMOKU_API ZAMOKU_Char *ZAMOKU_Str_hiragana_to_katakana(const ZAMOKU_Char *str);
ZAMOKU_API ZAMOKU_Char *ZAMOKU_Str_katakana_to_hiragana(const ZAMOKU_Char *str);

/* ---------------------------------------------------------------------------
 * String list and hash map
 * ------------------------------------------------------------------------- */

/* A new empty list, or NULL after a returning error handler.  A list holds
 * its values by reference; release it with _delete or _delete_all. */
ZAMOKU_API ZAMOKU_StrList *ZAMOKU_StrList_new(void);
/* The first element whose value equals str, or NULL. */
ZAMOKU_API ZAMOKU_ListElement *ZAMOKU_StrList_find(ZAMOKU_StrList *list, const ZAMOKU_Char *str);
/* Link val (by reference) with its save flag in: before the element locate
 * of list, at the end, or at the front.  When memory runs out the error
 * handler runs; if it returns, the list is unchanged and val is still the
 * caller's, which the handler's call is the sign of. */
ZAMOKU_API void ZAMOKU_StrList_insert(ZAMOKU_StrList *list, ZAMOKU_ListElement *locate, ZAMOKU_Char *val, int save);
ZAMOKU_API void ZAMOKU_StrList_push(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save);
/* Adds at the front, as an array's "unshift" does, despite its name. */
ZAMOKU_API void ZAMOKU_StrList_shift(ZAMOKU_StrList *list, ZAMOKU_Char *val, int save);
/* Frees the list; _delete leaves the values, _delete_all frees them too.
 * NULL is ignored. */
ZAMOKU_API void ZAMOKU_StrList_delete(ZAMOKU_StrList *list);
ZAMOKU_API void ZAMOKU_StrList_delete_all(ZAMOKU_StrList *list);

/* A new map from Str keys to lists with size buckets (at least 1), or NULL
 * after a returning error handler.  It holds keys and lists by reference. */
ZAMOKU_API ZAMOKU_Map *ZAMOKU_Map_new(int size);
/* Binds key to list; an existing key keeps its own key Str and drops its old
 * list's elements.  When memory runs out for a new key the error handler
 * runs; if it returns, key and list are still the caller's. */
ZAMOKU_API void ZAMOKU_Map_set(ZAMOKU_Map *map, ZAMOKU_Char *key, ZAMOKU_StrList *list);
/* The list bound to key (the map's, not a copy), or NULL. */
ZAMOKU_API ZAMOKU_StrList *ZAMOKU_Map_get(ZAMOKU_Map *map, const ZAMOKU_Char *key);
/* Frees the map and its lists; _delete leaves the keys and the lists' values
 * to the caller, _delete_all frees them too.  NULL is ignored. */
ZAMOKU_API void ZAMOKU_Map_delete(ZAMOKU_Map *map);
ZAMOKU_API void ZAMOKU_Map_delete_all(ZAMOKU_Map *map);

/* ---------------------------------------------------------------------------
 * Romaji-kana rules
 * ------------------------------------------------------------------------- */

/* Loads the rule file at path: one rule a line, four fields separated by
 * TABs (key, next state, katakana, hiragana; more are ignored), and lines
 * that are empty or begin with a space or ";;" are skipped.  Other lines
 * are skipped and counted in a message, and the call succeeds.  NULL when
 * the file cannot be opened or read whole, or holds no rule line but some
 * other lines (it is no rule file); an empty one gives an empty table. */
ZAMOKU_API ZAMOKU_RomKanaRuleTable *ZAMOKU_RomKanaRuleTable_new(const char *path);
/* Loads a rule file from src, from its position to its end, as
 * ZAMOKU_RomKanaRuleTable_new loads a file of those bytes.  With freesrc
 * nonzero src is closed with SDL_RWclose whatever the outcome; else it stays
 * the caller's, read to its end.  NULL with a message for ZAMOKU_GetError
 * when src is NULL, a read fails, it holds more than 4 GiB less 2 bytes or
 * memory runs out. */
ZAMOKU_API ZAMOKU_RomKanaRuleTable *ZAMOKU_RomKanaRuleTable_new_RW(SDL_RWops *src, int freesrc);
/* Adds a rule in front; the table takes ownership of the four Strs. */
ZAMOKU_API void ZAMOKU_RomKanaRuleTable_add(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_Char *key,
                                            ZAMOKU_Char *next_state, ZAMOKU_Char *hiragana,
                                            ZAMOKU_Char *katakana);
/* Classifies the pending romaji; *candidate receives the rule equal to it or NULL. */
ZAMOKU_API ZAMOKU_RomKanaSolveState ZAMOKU_RomKanaRuleTable_get(ZAMOKU_RomKanaRuleTable *table,
                                                                const ZAMOKU_Char *prefix,
                                                                ZAMOKU_RomKanaElement **candidate);
/* Frees the table and its rules; NULL is ignored. */
ZAMOKU_API void ZAMOKU_RomKanaRuleTable_delete(ZAMOKU_RomKanaRuleTable *table);

/* ---------------------------------------------------------------------------
 * Dictionary
 * ------------------------------------------------------------------------- */

/* A new empty dictionary, or NULL after a returning error handler. */
ZAMOKU_API ZAMOKU_Dictionary *ZAMOKU_Dict_new(void);
/* Adds the entries of a dictionary file; users is 1 for the user dictionary.
 * The file is a text dictionary or a dictionary image (zamoku-mkimage),
 * told apart by its first bytes.  A text line holds an entry when a reading
 * is followed by a space and "/" ("reading /word/word/"); lines that are
 * empty or begin with ";" or a space are skipped.  Other lines are skipped
 * and counted in a message, and the call succeeds; a file with some of
 * them but no entry is no dictionary and adds nothing (the call fails),
 * while an empty or comment-only file is an empty dictionary.  A system
 * text dictionary (users 0) is kept as its bytes; while nothing has been
 * looked up, registered or loaded from a user dictionary yet, its readings
 * are indexed by the first lookup after the load, once, else by the load.
 * A system image (users 0) is mapped
 * read-only and used in place for as long as the dictionary: copying over
 * it in place is like copying over a loaded shared library.  Write a new
 * file and rename it over the old one, as zamoku-mkimage does.  A user
 * image is read whole and not kept open.  Returns 1, or 0 when the file
 * cannot be opened, is not a regular file, is a damaged image, or could not
 * be read whole (a read error, exhausted memory), is an image for another
 * encoding or is no dictionary; ZAMOKU_GetError() then names the file and
 * the cause.  A user file that exists but was not read whole, or had lines
 * skipped, is never saved over by this dictionary. */
ZAMOKU_API int ZAMOKU_Dict_load(ZAMOKU_Dictionary *dict, const char *path, int users);
/* ZAMOKU_Dict_load for the bytes of src, from its position to its end: a
 * text dictionary or an image, loaded as a file of those bytes is.  src is
 * read whole before the dictionary changes, into memory the dictionary
 * keeps when it needs it (a system image, a system text dictionary) and
 * releases with itself; the stream is not used again.  So an image already
 * in memory loads through SDL_RWFromConstMem(image, size), copied.  With
 * freesrc nonzero src is closed with SDL_RWclose whatever the outcome; else
 * it stays the caller's, read to its end.  Returns 1, or 0 with a message
 * for ZAMOKU_GetError when src is NULL, a read fails (the dictionary is
 * then unchanged), it holds more than 4 GiB less 2 bytes, is a damaged
 * image or memory runs out.  A user dictionary from a stream is saved to a
 * path with ZAMOKU_Dict_save_user_dict, merged with that file as after
 * ZAMOKU_Dict_load; after a failed load of one (src not NULL) the
 * dictionary makes no save, since it cannot tell which file the stream
 * held. */
ZAMOKU_API int ZAMOKU_Dict_load_RW(ZAMOKU_Dictionary *dict, SDL_RWops *src, int freesrc, int users);
/* Writes the candidates marked for saving to path, merged with every word
 * the file holds now (another program's among them): nothing the file held
 * and nothing learnt here is lost, and a reading chosen in since the last
 * save leads with this dictionary's order.  The merge is written beside the
 * file and renamed over it, keeping the file's owner, group and mode, and
 * only if the file is still what was read; a file that changes meanwhile is
 * read and merged again, and one that changed in the last tenth of a second
 * (a program writing it in place) is given time to settle, two seconds when
 * it looks cut short (its last line has no newline).  Saves of one
 * file are serialised by a lock file beside it (path.lock), waited for five
 * seconds at the most.  Returns 1, or 0 on any failure, with a message for
 * ZAMOKU_GetError: the lock was held too long, the file could not be read
 * whole or kept changing, it holds lines that are no entries (a save would
 * drop them), its owner could not be kept, it is not a regular
 * file or the user cannot write it; the old file is then left as it was. */
ZAMOKU_API int ZAMOKU_Dict_save_user_dict(ZAMOKU_Dictionary *dict, const char *path);
/* A new item over the candidates of hiragana (held by reference, so it must
 * outlive the item), at the first candidate; NULL when the reading has no
 * entry or after a returning error handler.  Release it with
 * ZAMOKU_DictItem_delete before the dictionary. */
ZAMOKU_API ZAMOKU_DictionaryItem *ZAMOKU_Dict_get(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *hiragana);
/* Adds an empty entry for yomi if it has none; the dictionary then owns yomi.
 * When yomi already has an entry, or memory runs out and the error handler
 * returns, yomi stays the caller's. */
ZAMOKU_API void ZAMOKU_Dict_add_empty_yomi(ZAMOKU_Dictionary *dict, ZAMOKU_Char *yomi);
/* Frees the dictionary with every reading and candidate in it.
 * ZAMOKU_Dict_delete is ZAMOKU_Dict_delete_all: the two are one function.
 * NULL is ignored. */
ZAMOKU_API void ZAMOKU_Dict_delete(ZAMOKU_Dictionary *dict);
ZAMOKU_API void ZAMOKU_Dict_delete_all(ZAMOKU_Dictionary *dict);

/* The current candidate (the dictionary's own text, valid until the
 * dictionary is deleted; read it only: it may lie in a dictionary image
 * mapped read-only), or NULL for an empty list. */
ZAMOKU_API ZAMOKU_Char *ZAMOKU_DictItem_get_current(ZAMOKU_DictionaryItem *item);
/* Moves to the next or the previous candidate; at the last (first) one the
 * item stays where it is. */
ZAMOKU_API void ZAMOKU_DictItem_next(ZAMOKU_DictionaryItem *item);
ZAMOKU_API void ZAMOKU_DictItem_prev(ZAMOKU_DictionaryItem *item);
/* Moves back to the first candidate. */
ZAMOKU_API void ZAMOKU_DictItem_reset(ZAMOKU_DictionaryItem *item);
/* 1 at the last (first) candidate, or when there is none; else 0. */
ZAMOKU_API int ZAMOKU_DictItem_is_end(ZAMOKU_DictionaryItem *item);
ZAMOKU_API int ZAMOKU_DictItem_is_begin(ZAMOKU_DictionaryItem *item);
/* The current candidate's position: how many candidates stand before it
 * (0 at the first), not how many the reading has. */
ZAMOKU_API int ZAMOKU_DictItem_get_count(ZAMOKU_DictionaryItem *item);
/* Marks the current candidate for saving and moves it to the front. */
ZAMOKU_API void ZAMOKU_DictItem_commit(ZAMOKU_DictionaryItem *item);
/* Adds a copy of word as the first candidate, marked for saving, and
 * returns 1.  Returns 0 and changes nothing for a word the user dictionary
 * cannot keep: an empty one, one of only white space (spaces, TABs,
 * ideographic spaces), or one that cannot be written for the item's reading
 * in the current encoding (a "/", a newline, too long); and when memory
 * runs out and the error handler returns.  ZAMOKU_GetError then says why. */
ZAMOKU_API int ZAMOKU_DictItem_register_word(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word);
/* Moves to the candidate equal to word; a word not among the candidates
 * leaves the item where it was. */
ZAMOKU_API void ZAMOKU_DictItem_set_current(ZAMOKU_DictionaryItem *item, const ZAMOKU_Char *word);
/* Frees the item alone: the candidates stay the dictionary's.  NULL is
 * ignored. */
ZAMOKU_API void ZAMOKU_DictItem_delete(ZAMOKU_DictionaryItem *item);

/* ---------------------------------------------------------------------------
 * Keys and bindings
 * ------------------------------------------------------------------------- */

/* A key as the library sees it, whatever SDL it came from.
 *   sym  names the key: for a key that stands for a character (letters,
 *        digits, punctuation, SPC, BS, TAB, RET, ESC, DEL) that character's
 *        code, the unshifted one ('a' for Shift+A); for the other keys one
 *        of the ZAMOKU_KEY_ values below, all past the last Unicode
 *        character; 0 for a key the library has no name for.
 *   mod  the ZAMOKU_KMOD_ bits of the modifiers held.
 *   ch   the character the key typed, as a Unicode code point (a control
 *        code for Ctrl with a letter, 13 for RET), or 0 for none. */
typedef struct ZAMOKU_Key {
    uint32_t sym;
    uint32_t mod;
    uint32_t ch;
} ZAMOKU_Key;

/* The modifiers of a ZAMOKU_Key.  Only Ctrl and Meta (Alt, Meta and the
 * Windows or Command key alike) choose a binding; Shift is kept for the
 * application's own use. */
#define ZAMOKU_KMOD_SHIFT 0x1u
#define ZAMOKU_KMOD_CTRL  0x2u
#define ZAMOKU_KMOD_META  0x4u

/* The symbols of the keys that stand for a character are that character;
 * these name the others, by the names of their key descriptions. */
enum {
    ZAMOKU_KEY_BACKSPACE = 8,  /* "BS" */
    ZAMOKU_KEY_TAB = 9,        /* "TAB" */
    ZAMOKU_KEY_RETURN = 13,    /* "RET" */
    ZAMOKU_KEY_ESCAPE = 27,    /* "ESC" */
    ZAMOKU_KEY_SPACE = 32,     /* "SPC" */
    ZAMOKU_KEY_DELETE = 127,   /* "DEL" */
    ZAMOKU_KEY_UP = 0x110000,  /* the first symbol that is not a character */
    ZAMOKU_KEY_DOWN, ZAMOKU_KEY_RIGHT, ZAMOKU_KEY_LEFT, ZAMOKU_KEY_INSERT, ZAMOKU_KEY_HOME,
    ZAMOKU_KEY_END, ZAMOKU_KEY_PAGEUP, ZAMOKU_KEY_PAGEDOWN,
    ZAMOKU_KEY_F1, ZAMOKU_KEY_F2, ZAMOKU_KEY_F3, ZAMOKU_KEY_F4, ZAMOKU_KEY_F5, ZAMOKU_KEY_F6,
    ZAMOKU_KEY_F7, ZAMOKU_KEY_F8, ZAMOKU_KEY_F9, ZAMOKU_KEY_F10, ZAMOKU_KEY_F11, ZAMOKU_KEY_F12,
    ZAMOKU_KEY_F13, ZAMOKU_KEY_F14, ZAMOKU_KEY_F15,
    ZAMOKU_KEY_HELP, ZAMOKU_KEY_KP_ENTER /* "HELP", "KP_ENTER" */
};

/* Parses a key description: a printable ASCII character ("a" and "A" are
 * two keys, a character alone), a name ("SPC", "RET", "BS", "DEL", "TAB",
 * "ESC", "UP", "DOWN", "LEFT", "RIGHT", "INSERT", "HOME", "END", "PAGEUP",
 * "PAGEDOWN", "F1" to "F15", "HELP", "KP_ENTER"), either behind any number
 * of "C-" (Ctrl) and "M-" (Meta) prefixes, which make a letter lower case.
 * The empty key (all 0), with a message, when not understood. */
ZAMOKU_API ZAMOKU_Key ZAMOKU_Key_from_str(const char *key);
#if SDL_MAJOR_VERSION < 2
/* The same parse as an SDL 1.2 key record, for programs written before
 * ZAMOKU_Key: control is KMOD_LCTRL | KMOD_RCTRL, meta the four Alt and
 * Meta bits, and a named key has its SDLK_ symbol.  Not in the SDL2 build,
 * whose key records have no character. */
ZAMOKU_API SDL_keysym ZAMOKU_convert_key_str(const char *key);
#endif
/* The seven handler cells of the named command, or NULL. */
ZAMOKU_API const ZAMOKU_Command *ZAMOKU_convert_command_str(const char *command_str);

/* A new table with no key bound, or NULL after a returning error handler. */
ZAMOKU_API ZAMOKU_Keybind *ZAMOKU_Keybind_new(void);
/* Frees the table and its bindings; NULL is ignored.  The contexts that use
 * it must be deleted first. */
ZAMOKU_API void ZAMOKU_Keybind_delete(ZAMOKU_Keybind *keybind);
/* Binds a key description to a command name, replacing the key's binding if
 * it has one; bad input, or memory exhausted with a returning error handler,
 * changes nothing and leaves a message naming the key or the command. */
ZAMOKU_API void ZAMOKU_Keybind_set_key(ZAMOKU_Keybind *keybind, const char *key, const char *command);
/* Binds the key to nothing, "do-nothing": the key stays in the table and
 * runs no command in any mode, rather than falling back to a binding that
 * would match it otherwise. */
ZAMOKU_API void ZAMOKU_Keybind_unset_key(ZAMOKU_Keybind *keybind, const char *key);
/* Binds key, as ZAMOKU_Keybind_set_key binds the key a description names.
 * The key is kept as given and found as described for
 * ZAMOKU_Keybind_get_zcommand: give a key that types a character that
 * character in ch (C-b is {0, ZAMOKU_KMOD_CTRL, 'b'}), a named key its sym
 * alone.  A key with neither sym nor ch binds nothing. */
ZAMOKU_API void ZAMOKU_Keybind_set_zkey(ZAMOKU_Keybind *keybind, ZAMOKU_Key key, const char *command);
/* The handler bound to key in mode, or NULL.  A binding matches when Ctrl
 * and Meta are held or not alike, and either the key's character equals
 * the bound one or its sym equals the bound sym.  The key's character is
 * ch, or for a control code or none the character its sym stands for: so
 * Ctrl+B ({'b', ZAMOKU_KMOD_CTRL, 2}) finds "C-b", and a letter key that
 * typed nothing finds the letter's binding. */
ZAMOKU_API ZAMOKU_Command ZAMOKU_Keybind_get_zcommand(ZAMOKU_Keybind *keybind, ZAMOKU_Key key, ZAMOKU_Mode mode);
#if SDL_MAJOR_VERSION < 2
/* The same lookup for an SDL 1.2 key record (SDL 1.2 build only). */
ZAMOKU_API ZAMOKU_Command ZAMOKU_Keybind_get_command(ZAMOKU_Keybind *keybind, SDL_keysym key, ZAMOKU_Mode mode);
#endif
/* Adds the default bindings: every printable character as text (upper-case
 * letters begin a reading), space to convert, C-j (kakutei), C-m and RET
 * (kettei) to commit,
 * C-g to cancel, Emacs editing keys (C-b, C-f, C-a, C-e, C-h, C-d, BS, DEL,
 * the arrows, C-SPC, C-w, M-w, C-y), l and L for the latin modes, q for
 * katakana, / for an abbreviation and x for the previous candidate. */
ZAMOKU_API void ZAMOKU_Keybind_set_default_key(ZAMOKU_Keybind *keybind);

/* ---------------------------------------------------------------------------
 * Input context
 * ------------------------------------------------------------------------- */

/* A new context over objects the application owns and keeps alive longer,
 * or NULL after a returning error handler.  With use_minibuffer nonzero,
 * long candidate lists and word registrations show in the minibuffer text;
 * without it, in the line.  Set the encoding (ZAMOKU_set_encoding) first,
 * before loading the rules and dictionaries: they keep the codes they were
 * read with, and the context reads and writes in the encoding in force. */
ZAMOKU_API ZAMOKU_Context *ZAMOKU_Context_new(ZAMOKU_Dictionary *dict, ZAMOKU_RomKanaRuleTable *table,
                                              ZAMOKU_Keybind *keybind, int use_minibuffer);
/* Frees the context and the registrations open over it, not the dictionary,
 * rules or bindings it was made with.  NULL is ignored. */
ZAMOKU_API void ZAMOKU_Context_delete(ZAMOKU_Context *context);
/* Inserts c, or the Str s, into the committed line at the cursor, past the
 * romaji and conversion; the cursor moves past what went in (nothing when
 * memory ran out and the error handler returned). */
ZAMOKU_API void ZAMOKU_Context_insert_Char(ZAMOKU_Context *context, ZAMOKU_Char c);
ZAMOKU_API void ZAMOKU_Context_insert_Str(ZAMOKU_Context *context, const ZAMOKU_Char *s);
/* Whether the context is at rest: 1 when nothing is pending (no romaji,
 * reading, conversion or registration), else 0.  A yes or no, not a
 * ZAMOKU_Mode: ZAMOKU_Context_get_mode gives the mode. */
ZAMOKU_API int ZAMOKU_Context_get_basic_mode(ZAMOKU_Context *context);
/* Back to an empty line in kakutei mode: the line, the pending romaji and
 * conversion, the open registrations, the mark and the cut text all go. */
ZAMOKU_API void ZAMOKU_Context_clear(ZAMOKU_Context *context);
/* Empties the line when nothing is pending: 1, else 0 and nothing changes. */
ZAMOKU_API int ZAMOKU_Context_clear_text(ZAMOKU_Context *context);

/* Handles a key: runs the command it is bound to in the current mode, with
 * the key's character (its low byte, as a signed char: so only ASCII
 * reaches the default commands as text).  While a word registration is
 * open, its innermost context takes the key. */
ZAMOKU_API void ZAMOKU_Context_input_zkey(ZAMOKU_Context *context, ZAMOKU_Key key);
/* Handles an SDL event; it returns nothing and keeps nothing of the event.
 * While a word registration is open, its innermost context takes the keys.
 * Other events than those below are ignored.
 *
 * SDL 1.2: a key press runs the command its key is bound to in the current
 * mode, with the event's unicode character; key symbols beyond SDLK_LAST
 * are ignored.  SDL fills the character only after SDL_EnableUNICODE(1):
 * without it, letters, digits and punctuation silently type nothing, while
 * SPC, RET, the Ctrl keys and the arrows still work, which hides the
 * mistake.
 *
 * SDL2: text arrives as SDL_TEXTINPUT, after SDL_StartTextInput() (SDL2
 * starts it with the video subsystem on most platforms): each of its
 * characters runs the command bound to it.  An SDL_KEYDOWN runs its key's
 * command when the key types no text: RET, BS, DEL, TAB, ESC, the arrows and
 * other named keys, and any key with Ctrl or Meta (Alt, GUI) held.  A text
 * input that follows such a key press, as some platforms send for Alt with
 * a letter, is the same key again and is dropped, so that no character is
 * handled twice. */
ZAMOKU_API void ZAMOKU_Context_input_event(ZAMOKU_Context *context, const SDL_Event *event);
/* Handles an ASCII character as if its key were pressed: a control
 * character (below 0x20, and 0x7F) as Ctrl with its letter, so 8 is C-h.
 * Only the low byte of key counts; one of 0x80 or above is ignored. */
ZAMOKU_API void ZAMOKU_Context_input_key(ZAMOKU_Context *context, int key);

/* Fills xstr with the text that stands at the cursor for the current mode. */
ZAMOKU_API void ZAMOKU_Context_get_henkan_XStr(ZAMOKU_Context *context, ZAMOKU_XStr *xstr);
/* The line with the pending conversion inlined (without a minibuffer, the
 * innermost registration's line).  Owned by the library: valid until the
 * next call of any ZAMOKU_Context_ function, the rendering ones included,
 * on this context or another of its chain of registrations (those open
 * over it, the one it is open over), or until its deletion. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_Context_get_display_Str(ZAMOKU_Context *context);
/* The candidate list or registration line, or NULL when the minibuffer
 * shows nothing.  Owned by the library and valid as long as the result of
 * ZAMOKU_Context_get_display_Str. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_Context_get_minibuffer_Str(ZAMOKU_Context *context);
/* Writes the display string, or the committed line, into cstr as a
 * zero-terminated byte string in the current encoding of at most size
 * bytes.  Returns cstr, or NULL with a message when it does not fit (the
 * buffer then holds no string). */
ZAMOKU_API char *ZAMOKU_Context_get_display_str(ZAMOKU_Context *context, char *cstr, size_t size);
ZAMOKU_API char *ZAMOKU_Context_get_str(ZAMOKU_Context *context, char *cstr, size_t size);
/* The size ZAMOKU_Context_get_display_str, or ZAMOKU_Context_get_str, needs
 * now: the bytes of the text in the current encoding and its terminating
 * 0, so at least 1.  It holds until the context changes or the encoding
 * does.  0 when the text cannot be written at any size (a character beyond
 * UTF-8's range in UTF-8). */
ZAMOKU_API size_t ZAMOKU_Context_get_display_str_size(ZAMOKU_Context *context);
ZAMOKU_API size_t ZAMOKU_Context_get_str_size(ZAMOKU_Context *context);

/* ---------------------------------------------------------------------------
 * Context state, for an application that draws its own input UI
 *
 * Each of these reads the context it is given.  Keys go to the innermost
 * word registration open over a context: walk down with
 * ZAMOKU_Context_get_registration_context to find it.
 * ------------------------------------------------------------------------- */

/* The context's input mode. */
ZAMOKU_API ZAMOKU_Mode ZAMOKU_Context_get_mode(ZAMOKU_Context *context);
/* 1 when romaji becomes katakana in this context, 0 for hiragana. */
ZAMOKU_API int ZAMOKU_Context_get_katakana_on(ZAMOKU_Context *context);
/* Where the cursor stands in ZAMOKU_Context_get_display_Str, in characters:
 * on the first committed character after the pending conversion text. */
ZAMOKU_API int ZAMOKU_Context_get_display_cursor(ZAMOKU_Context *context);
/* Where the cursor stands in ZAMOKU_Context_get_minibuffer_Str while the
 * minibuffer shows a registration line; -1 when it shows none. */
ZAMOKU_API int ZAMOKU_Context_get_minibuffer_cursor(ZAMOKU_Context *context);
/* 1 when a word registration is open over the context, else 0. */
ZAMOKU_API int ZAMOKU_Context_is_in_word_register_mode(ZAMOKU_Context *context);
/* How many registrations are open over the context, one inside the other;
 * 0 when none is. */
ZAMOKU_API int ZAMOKU_Context_get_registration_depth(ZAMOKU_Context *context);
/* The registration open directly over the context, which takes its keys, or
 * NULL.  Owned by the context, never deleted by the caller: valid until a
 * call on the context ends the registration (a key that completes or
 * cancels it, ZAMOKU_Context_clear) or the context is deleted. */
ZAMOKU_API ZAMOKU_Context *ZAMOKU_Context_get_registration_context(ZAMOKU_Context *context);
/* The reading a word is being registered for, in the innermost registration
 * at or over the context (what a prompt shows), or NULL when the context is
 * not registering.  Owned by the library and valid as long as the result of
 * ZAMOKU_Context_get_display_Str. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_Context_get_registration_Str(ZAMOKU_Context *context);
/* The number of candidates of the reading on show; 0 outside candidate
 * selection. */
ZAMOKU_API int ZAMOKU_Context_get_candidate_count(ZAMOKU_Context *context);
/* The 0-based position of the current candidate; -1 outside candidate
 * selection. */
ZAMOKU_API int ZAMOKU_Context_get_candidate_index(ZAMOKU_Context *context);
/* 1 while the candidates are offered in pages in the minibuffer, else 0. */
ZAMOKU_API int ZAMOKU_Context_is_in_minibuffer_wordselect_mode(ZAMOKU_Context *context);
/* The page of candidates ZAMOKU_Context_get_minibuffer_Str lists, counted
 * from 1, and how many pages the reading's candidates fill, for an
 * indicator such as "3/5".  The pages begin with the fifth candidate and
 * hold seven each.  Both are 0 when the minibuffer lists no page: outside
 * the paged part of candidate selection, without a minibuffer, and while a
 * word registration takes the minibuffer. */
ZAMOKU_API int ZAMOKU_Context_get_candidate_page(ZAMOKU_Context *context);
ZAMOKU_API int ZAMOKU_Context_get_candidate_pages(ZAMOKU_Context *context);

/* ---------------------------------------------------------------------------
 * Input without a keyboard
 *
 * What an on-screen keyboard, a game pad or a touch screen needs: kana put
 * straight into a reading, without romaji; the reading, the candidates and
 * the completions read and chosen by number; commands run by name.  Each
 * call acts on the context that takes keys: the innermost word registration
 * open over the one given, or the context itself.  A call that cannot act
 * in the current mode returns 0 (or NULL) and changes nothing, with a
 * message for ZAMOKU_GetError.
 * ------------------------------------------------------------------------- */

/* Begins a reading to convert, as an upper-case letter does: what is
 * pending ends first (a reading is committed as kana, the candidate on show
 * or an abbreviation as shown) and latin input returns to kana.  1, or 0
 * while an okurigana or a page of candidates in the minibuffer waits. */
ZAMOKU_API int ZAMOKU_Context_begin_reading(ZAMOKU_Context *context);
/* Puts one kana (hiragana, katakana or the long-vowel mark, in the current
 * encoding) where the mode says: into the line in kakutei mode (in
 * katakana when given so or when the context writes katakana), into the
 * reading (as hiragana) while one is typed, into the okurigana after
 * ZAMOKU_Context_begin_okurigana (the first kana looks the word up, a small
 * tsu with the kana after it), into the line as given in the latin modes
 * and into an abbreviation.  Candidates on show are committed first, as a
 * typed key commits them.  1, or 0 for a character that is no kana, for
 * the long-vowel mark as an okurigana's first, and while a page of
 * candidates waits. */
ZAMOKU_API int ZAMOKU_Context_input_kana(ZAMOKU_Context *context, ZAMOKU_Char kana);
/* Starts the okurigana of the reading being typed, as an upper-case letter
 * within a reading does; the next kana is its first.  1, or 0 when no
 * reading with a kana is being typed. */
ZAMOKU_API int ZAMOKU_Context_begin_okurigana(ZAMOKU_Context *context);
/* The reading under conversion with its okurigana (hiragana, as the
 * dictionary files it), or the abbreviation; NULL when nothing is being
 * converted.  Owned by the library and valid as long as the result of
 * ZAMOKU_Context_get_display_Str. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_Context_get_reading_Str(ZAMOKU_Context *context);
/* Candidate i (from 0, in the order ZAMOKU_Context_get_candidate_index
 * counts) of the reading on show, without the okurigana a commit adds;
 * NULL outside candidate selection or past the last.  Owned by the
 * dictionary: valid until the next call on the context or the dictionary. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_Context_get_candidate_Str(ZAMOKU_Context *context, int i);
/* Commits candidate i with its okurigana, and the dictionary learns it as
 * it learns a candidate committed by keys.  1, or 0 when there is none. */
ZAMOKU_API int ZAMOKU_Context_choose_candidate(ZAMOKU_Context *context, int i);
/* Completion i (from 0) of the reading being typed: a word whose reading
 * begins with what was typed, the likeliest first.  Words of readings the
 * user chose or registered words of come first, then the others in the
 * dictionary's order (of the files as loaded, then of the words
 * registered); a reading's words in its candidates' order, and a word once.  NULL when no reading is being
 * typed or there are not so many.  The first call over a dictionary sorts
 * its readings (all of them brought in from its files), later ones reuse
 * that.  Owned by the dictionary, valid as ZAMOKU_Context_get_candidate_Str. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_Context_get_completion_Str(ZAMOKU_Context *context, int i);
/* Commits completion i as if its reading had been typed, converted and the
 * word chosen, learned as such.  1, or 0 when there is none. */
ZAMOKU_API int ZAMOKU_Context_choose_completion(ZAMOKU_Context *context, int i);
/* Runs the command of that name (the names ZAMOKU_Keybind_set_key takes,
 * such as "space", "kettei", "keyboard-quit") in the current mode, as its
 * key would, but with no key character: the commands that insert their key
 * insert nothing.  1 for a known command, whether or not it does anything
 * in this mode; 0 for an unknown or NULL name. */
ZAMOKU_API int ZAMOKU_Context_run_command(ZAMOKU_Context *context, const char *name);

/* ---------------------------------------------------------------------------
 * Rendering
 *
 * Each surface comes in SDL_ttf's three renderings.  The plain functions
 * draw solid text into a new 8-bit surface: colour 1 is fg, colour 0 the
 * transparent backdrop (colour-keyed).  The _shaded ones draw anti-aliased
 * text into an 8-bit surface whose palette runs from bg (colour 0, the
 * opaque backdrop) to fg (colour 255), as TTF_RenderUTF8_Shaded does.  The
 * _blended ones draw anti-aliased text into a 32-bit ARGB surface with an
 * alpha channel (SDL_SRCALPHA; in SDL2, blend mode SDL_BLENDMODE_BLEND):
 * every pixel has fg's colour and the text's coverage as its alpha, as
 * TTF_RenderUTF8_Blended does.  In all three the
 * cursor's underline is drawn in fg at full strength, opaque in a blended
 * surface.  The font's style is added to each piece and is as it was when
 * the call returns.  Text is converted from the encoding in force at each
 * call.  A surface is at most 16,383 pixels wide: a line wider than that is
 * drawn around its cursor, a candidate list from its start.  Every surface
 * returned belongs to the caller, who releases it with SDL_FreeSurface().
 * ------------------------------------------------------------------------- */

/* The input line as ZAMOKU_Context_get_display_Str shows it, with the
 * character under the cursor underlined (an underlined space at the end of
 * the line).  Without a minibuffer an open registration is drawn instead,
 * behind its prompt (the reading and ':').  NULL for a NULL font, when
 * SDL_ttf draws nothing or a surface cannot be made. */
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_display_str(ZAMOKU_Context *context, struct _TTF_Font *font,
                                                          SDL_Color fg);
/* The minibuffer: the registration line with its prompt and cursor, or the
 * page of candidates.  NULL when the minibuffer has nothing to show, and as
 * ZAMOKU_Context_render_display_str otherwise. */
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_minibuffer_str(ZAMOKU_Context *context, struct _TTF_Font *font,
                                                             SDL_Color fg);
/* The minibuffer text alone, without prompt or cursor; meant for the page of
 * candidates.  NULL when the minibuffer has nothing to show. */
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_minibuffer_wordselect_str(ZAMOKU_Context *context,
                                                                        struct _TTF_Font *font, SDL_Color fg);
/* The same function under its old name, the one exported name without the
 * ZAMOKU_ prefix: kept for compatibility with the programs that call it.
 * New code calls ZAMOKU_Context_render_minibuffer_wordselect_str. */
ZAMOKU_API SDL_Surface *Context_render_minibuffer_wordselect_str(ZAMOKU_Context *context, struct _TTF_Font *font,
                                                                 SDL_Color fg);

/* The same three surfaces anti-aliased on the opaque colour bg, and
 * returning NULL in the same cases. */
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_display_str_shaded(ZAMOKU_Context *context, struct _TTF_Font *font,
                                                                 SDL_Color fg, SDL_Color bg);
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_minibuffer_str_shaded(ZAMOKU_Context *context,
                                                                    struct _TTF_Font *font, SDL_Color fg,
                                                                    SDL_Color bg);
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_minibuffer_wordselect_str_shaded(ZAMOKU_Context *context,
                                                                               struct _TTF_Font *font,
                                                                               SDL_Color fg, SDL_Color bg);
/* The same three surfaces anti-aliased with alpha, for drawing over
 * artwork, and returning NULL in the same cases. */
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_display_str_blended(ZAMOKU_Context *context, struct _TTF_Font *font,
                                                                  SDL_Color fg);
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_minibuffer_str_blended(ZAMOKU_Context *context,
                                                                     struct _TTF_Font *font, SDL_Color fg);
ZAMOKU_API SDL_Surface *ZAMOKU_Context_render_minibuffer_wordselect_str_blended(ZAMOKU_Context *context,
                                                                                struct _TTF_Font *font,
                                                                                SDL_Color fg);

/* ---------------------------------------------------------------------------
 * The kana board: an on-screen keyboard for game pads, mice and touch
 *
 * A grid of the gojuon (a to n by columns of consonants, rows of vowels),
 * with toggles for the voiced, half-voiced and small kana, a katakana page
 * and a latin and digit page, and an extra row under the grid with the
 * candidates while a reading is converted and the completions while one
 * is typed.  A press on a hiragana adds it to a reading to convert; on a
 * katakana or a latin character it goes straight into the line.  The board
 * keeps its own focus and page; it feeds its context only through the
 * public calls above.  Cell geometry comes from the font the board is
 * made with, which must outlive it.
 *
 * Layout of the kana pages, columns 0 to 11 over rows 0 to 4: the ten
 * consonant columns (the y column holds ya, yu, yo in rows 0, 2, 4; the w
 * column wa, wo, n and the long-vowel mark), column 10 the toggles (voiced,
 * half-voiced, small) and the two stops, column 11 the actions (convert,
 * commit, delete, okurigana, next page).  Row 5, when shown, holds six
 * candidates or completions, each two columns wide.
 * ------------------------------------------------------------------------- */

typedef struct ZAMOKU_KanaBoard ZAMOKU_KanaBoard;

/* What a pad, a key or a tap asks of the board. */
typedef enum ZAMOKU_ENUM_INT {
    ZAMOKU_BOARD_UP = 0,
    ZAMOKU_BOARD_DOWN = 1,
    ZAMOKU_BOARD_LEFT = 2,
    ZAMOKU_BOARD_RIGHT = 3,
    ZAMOKU_BOARD_PRESS = 4,     /* the focused cell */
    ZAMOKU_BOARD_BACK = 5,      /* delete the character before the cursor, or back out */
    ZAMOKU_BOARD_CONVERT = 6,   /* convert the reading, or the next candidate */
    ZAMOKU_BOARD_COMMIT = 7,    /* commit the reading or candidate; register a word */
    ZAMOKU_BOARD_NEXT_PAGE = 8  /* hiragana, katakana, latin, hiragana... */
} ZAMOKU_BoardMove;

typedef enum ZAMOKU_ENUM_INT {
    ZAMOKU_BOARD_HIRAGANA = 0,
    ZAMOKU_BOARD_KATAKANA = 1,
    ZAMOKU_BOARD_LATIN = 2
} ZAMOKU_BoardPage;

/* The columns of the grid and the rows of the kana (without the extra row),
 * and how long a held direction waits before it repeats, and then between
 * repeats, in milliseconds. */
#define ZAMOKU_BOARD_COLUMNS 12
#define ZAMOKU_BOARD_ROWS 5
#define ZAMOKU_BOARD_REPEAT_DELAY 400
#define ZAMOKU_BOARD_REPEAT_INTERVAL 100

/* A new board over context, its cells sized for font; NULL for a NULL
 * context or font, or after a returning error handler.  The focus starts
 * on a, the page on hiragana. */
ZAMOKU_API ZAMOKU_KanaBoard *ZAMOKU_KanaBoard_new(ZAMOKU_Context *context, struct _TTF_Font *font);
/* Frees the board, not its context or font.  NULL is ignored. */
ZAMOKU_API void ZAMOKU_KanaBoard_delete(ZAMOKU_KanaBoard *board);
/* Makes one move.  Directions wrap around the grid's edges; the extra row
 * is part of the grid while it shows, and moving past its end shows the
 * next six candidates (after the last, the first six). */
ZAMOKU_API void ZAMOKU_KanaBoard_move(ZAMOKU_KanaBoard *board, ZAMOKU_BoardMove move);
/* Handles an SDL event; 1 when it was the board's, else 0.  Joystick hats
 * and the first two axes move the focus (held, they repeat from the next
 * ZAMOKU_KanaBoard_tick on); buttons 0 to 4 press, delete (repeating
 * while held), convert, commit and turn the page, and 6 and 7 commit.  The
 * arrow keys move, RET presses, BS deletes, SPC converts and TAB turns the
 * page.  A left mouse button (a tap on a touch screen) on a cell focuses
 * and presses it; x and y are taken less the board's position. */
ZAMOKU_API int ZAMOKU_KanaBoard_input_event(ZAMOKU_KanaBoard *board, const SDL_Event *event);
/* Tells the board the time (SDL_GetTicks()) so that held directions and
 * the held delete repeat; call it once a frame. */
ZAMOKU_API void ZAMOKU_KanaBoard_tick(ZAMOKU_KanaBoard *board, Uint32 ticks);
/* Where the application draws the board, for the mouse: the top left
 * corner of the rendered surface on its screen. */
ZAMOKU_API void ZAMOKU_KanaBoard_set_position(ZAMOKU_KanaBoard *board, int x, int y);

/* With on 0 the extra row offers no completions, only the candidates of a
 * conversion; on by default. */
ZAMOKU_API void ZAMOKU_KanaBoard_set_completion(ZAMOKU_KanaBoard *board, int on);
/* The page on show. */
ZAMOKU_API ZAMOKU_BoardPage ZAMOKU_KanaBoard_get_page(ZAMOKU_KanaBoard *board);
/* The focused cell's column and row. */
ZAMOKU_API void ZAMOKU_KanaBoard_get_focus(ZAMOKU_KanaBoard *board, int *column, int *row);
/* Rows the grid has now: ZAMOKU_BOARD_ROWS, or one more while the extra
 * row of candidates or completions shows. */
ZAMOKU_API int ZAMOKU_KanaBoard_get_rows(ZAMOKU_KanaBoard *board);
/* The text a cell shows, or NULL for an empty cell or one outside the
 * grid.  Owned by the board or the dictionary: valid until the next call
 * on the board or its context. */
ZAMOKU_API const ZAMOKU_Char *ZAMOKU_KanaBoard_get_cell_Str(ZAMOKU_KanaBoard *board, int column, int row);
/* The rectangle of a cell in the rendered surface: 1, or 0 outside the
 * grid.  Under the reading's strip, one cell high, at the top. */
ZAMOKU_API int ZAMOKU_KanaBoard_get_cell_rect(ZAMOKU_KanaBoard *board, int column, int row, SDL_Rect *rect);
/* The cell at x, y of the rendered surface: 1 with its column and row, or
 * 0 where there is none. */
ZAMOKU_API int ZAMOKU_KanaBoard_cell_at(ZAMOKU_KanaBoard *board, int x, int y, int *column, int *row);
/* The board drawn with its font: the reading under conversion in the strip
 * at the top, every cell's text centred in it, and a frame one pixel wide
 * inside the focused cell.  The plain form is solid (8-bit, colour 1 fg,
 * colour 0 transparent), the _blended one anti-aliased with alpha, as the
 * rendering functions above.  NULL when a surface cannot be made; the
 * caller frees it with SDL_FreeSurface(). */
ZAMOKU_API SDL_Surface *ZAMOKU_KanaBoard_render(ZAMOKU_KanaBoard *board, SDL_Color fg);
ZAMOKU_API SDL_Surface *ZAMOKU_KanaBoard_render_blended(ZAMOKU_KanaBoard *board, SDL_Color fg);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_H */
