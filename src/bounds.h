// SPDX-License-Identifier: Zlib
/* bounds.h: the limits of the library in one place: how much a context
 * holds, how long a save waits, how large a file, line or picture may be.
 * Tuning constants that no caller can notice (chunk sizes, poll steps) stay
 * beside the code they tune. */
#ifndef ZAMOKU_BOUNDS_H
#define ZAMOKU_BOUNDS_H

#include <stdint.h>

/* A context's texts, in characters: the line (and its display, minibuffer
 * and cut text), the romaji and okurigana pending, a reading being typed. */
#define ZAMOKU_LINE_CAPACITY 2048
#define ZAMOKU_ROMAJI_CAPACITY 10
#define ZAMOKU_READING_CAPACITY 512

/* How deep word registrations may nest, and how often one key may be
 * handed back to its context by the handlers. */
#define ZAMOKU_MAX_REGISTRATION_DEPTH 8
#define ZAMOKU_MAX_REDISPATCH 8

/* Candidates are shown one at a time in the line until this many have been
 * passed over; from then on, with a minibuffer, they are offered there in
 * pages of ZAMOKU_PAGE_SIZE, each chosen by its selection key. */
#define ZAMOKU_INLINE_CANDIDATES 4
#define ZAMOKU_PAGE_SIZE 7

/* The dictionary's buckets. */
#define ZAMOKU_DICTIONARY_BUCKETS 10297

/* Lines longer than this are no line of a data file the library reads: they
 * are skipped without being held whole. */
#define ZAMOKU_MAX_LINE_BYTES (4L << 20)

/* The most bytes a load takes from an SDL_RWops stream, which it reads
 * whole: as much as a text image holds (4 GiB less 2 bytes). */
#define ZAMOKU_MAX_STREAM_BYTES ((size_t)(SIZE_MAX / 2 < 0xFFFFFFFEu ? SIZE_MAX / 2 : 0xFFFFFFFEu))

/* A save of the user dictionary: the symbolic links it follows to its
 * target, how long it waits for another program's save (ms), how often it
 * reads again a file that keeps changing, how long it waits for a file to
 * settle (ms), and how many times longer a file that looks cut short must
 * stand still than one that does not. */
#define ZAMOKU_MAX_LINK_HOPS 40
#define ZAMOKU_LOCK_WAIT_MS 5000
#define ZAMOKU_SAVE_ATTEMPTS 20
#define ZAMOKU_MAX_SETTLING_MS 5000
#define ZAMOKU_CUT_SHORT_FACTOR 20

/* The widest surface drawn, in pixels: its rows stay within SDL 1.2's
 * 16-bit pitch even when the application converts it to 32 bits a pixel.
 * A wider line is drawn around its cursor, a wider candidate list from its
 * start. */
#define ZAMOKU_MAX_SURFACE_WIDTH 16383

#endif /* ZAMOKU_BOUNDS_H */
