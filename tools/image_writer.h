// SPDX-License-Identifier: Zlib
// The dictionary image writer: a dictionary loaded from text files, compiled
// into the image that ZAMOKU_Dict_load maps and reads in place.
#ifndef ZAMOKU_IMAGE_WRITER_H
#define ZAMOKU_IMAGE_WRITER_H

#include <string>

#include "dictionary.h"

// The image of dict, loaded from text files alone, for the current encoding:
// its entries numbered in the order the loads added them.  Every reading is
// brought into the dictionary's map for it.  Empty when memory ran out.
std::string zamoku_image_bytes(ZAMOKU_Dictionary *dict);

// Writes bytes to a new temporary file beside path, syncs it and renames it
// over path, so that a program with the old file mapped keeps a whole one;
// interrupted calls are made again.  False with errno set when a step failed
// or path is no regular file: the old file is then untouched, and the
// temporary removed.
bool zamoku_write_atomically(const std::string &path, const std::string &bytes);

#endif
