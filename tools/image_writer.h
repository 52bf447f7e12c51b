// SPDX-License-Identifier: Zlib
// The dictionary image writer: a dictionary loaded from text files, compiled
// into the image that ZAMOKU_Dict_load maps and reads in place.
#ifndef ZAMOKU_IMAGE_WRITER_H
#define ZAMOKU_IMAGE_WRITER_H

#include <functional>
#include <string>

#include "dictionary.h"

// The image of dict, loaded from text files alone, for the current encoding:
// its entries numbered in the order the loads added them.  Every reading is
// brought into the dictionary's map for it.  Empty when memory ran out.
std::string zamoku_image_bytes(ZAMOKU_Dictionary *dict);

// The image zamoku_image_bytes makes of dict, byte for byte, written to path
// as zamoku_write_atomically writes, and dict deleted.  The records are laid
// out one reading at a time, read from the images as a first lookup reads
// them, and go straight to the file; dict is deleted once they are written
// and before the index is made, so that beside the loaded text files little
// more than the index is ever held.  False with *why set (and errno, when a
// write failed) when memory ran out or a step failed: path is then as it was.
bool zamoku_write_image(ZAMOKU_Dictionary *dict, const std::string &path, const char **why);

// Writes bytes to a new temporary file beside path, syncs it and renames it
// over path, so that a program with the old file mapped keeps a whole one;
// interrupted calls are made again.  False with errno set when a step failed
// or path is no regular file: the old file is then untouched, and the
// temporary removed.
bool zamoku_write_atomically(const std::string &path, const std::string &bytes);

// The same with the file's bytes written by write(fd) to the temporary
// file, open for writing and at its start; false from it fails the write,
// errno saying why.
bool zamoku_write_atomically_with(const std::string &path, const std::function<bool(int fd)> &write);

#endif
