// SPDX-License-Identifier: Zlib
// Prose out of the texts the word counter reads: HTML pages, manual pages
// (roff) and plain text, and the cutting of a paragraph into sentences for
// the analyser.  Apart from the word counter so that a fuzz target reaches
// the same code.
#ifndef ZAMOKU_TOOLS_PROSE_H
#define ZAMOKU_TOOLS_PROSE_H

#include <string>
#include <string_view>
#include <vector>

namespace prose_reader {

// A text's paragraphs, each on one line: where the source wrapped one, its
// lines are joined again, with a space unless both sides are Japanese.
using Paragraphs = std::vector<std::string>;

// The text of a page outside its tags and comments, entities decoded;
// scripts, styles, the head and navigation left out.
Paragraphs html_prose(std::string_view s);

// The text lines of a manual page and the headings and words that requests
// such as .SH and .B print, escapes left out.
Paragraphs roff_prose(std::string_view s);

// Paragraphs are separated by blank lines.
Paragraphs plain_prose(std::string_view s);

// Cuts a paragraph after each 。！？, and a run without one before it grows
// long enough to slow the analyser down; the pieces add up to the paragraph.
std::vector<std::string_view> sentences(std::string_view para);

}  // namespace prose_reader

#endif
