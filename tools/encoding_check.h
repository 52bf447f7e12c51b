// SPDX-License-Identifier: Zlib
// Which of zamoku's three encodings a file's bytes are well formed in, so
// that a tool can take a file's encoding from the file or refuse a file
// that is not in the encoding it was told.
#ifndef ZAMOKU_TOOLS_ENCODING_CHECK_H
#define ZAMOKU_TOOLS_ENCODING_CHECK_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace encoding_check {

enum class Encoding { utf8, eucjp, sjis };
constexpr Encoding all_encodings[] = {Encoding::utf8, Encoding::eucjp, Encoding::sjis};

// A set of encodings, one bit each.
using Set = unsigned;
constexpr Set bit(Encoding e) { return 1u << static_cast<unsigned>(e); }
constexpr Set every_encoding = bit(Encoding::utf8) | bit(Encoding::eucjp) | bit(Encoding::sjis);

// The option value ("utf8") and the name for people ("UTF-8").
const char *option_name(Encoding e);
const char *display_name(Encoding e);
std::optional<Encoding> from_option(std::string_view name);

constexpr size_t well_formed = static_cast<size_t>(-1);

// The offset of the first byte of bytes that starts no character of e as
// the library reads it, or well_formed.  UTF-8 is the strict form (no
// overlong forms, surrogates or codes past U+10FFFF); EUC-JP is ASCII
// without DEL, JIS X 0208, half-width katakana and JIS X 0212; Shift_JIS
// is ASCII without DEL and the two-byte codes, without the half-width
// katakana the library does not read.
size_t first_malformed(std::string_view bytes, Encoding e);

// The encodings bytes is well formed in.
Set well_formed_in(std::string_view bytes);

// The encoding of files well formed in every encoding of set: UTF-8 when it
// is one, which every file valid in UTF-8 throughout is taken to be; else
// the one other encoding; nothing for an empty set, or one of both EUC-JP
// and Shift_JIS, which the bytes cannot tell apart.
std::optional<Encoding> choose(Set set);

// "UTF-8", "EUC-JP or Shift_JIS": the encodings of set for a message.
std::string describe(Set set);

// The line (from 1) and the column (the byte in the line, from 1) of offset.
struct Place {
    size_t line, column;
};
Place place_of(std::string_view bytes, size_t offset);

} // namespace encoding_check

#endif
