// SPDX-License-Identifier: Zlib
// Feeds arbitrary bytes, in each encoding, through the readers, the decoder,
// the tokenizer, the writers and the growable-string edits, and checks that
// each agrees with a plain model of what it should do.
//
// Input: byte 0 picks the encoding, byte 1 the delimiter, byte 2 splits the
// rest into the text to decode and a script of edits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "text.h"

namespace {

using Chars = std::vector<ZAMOKU_Char>;

Chars to_vec(const ZAMOKU_Char *s)
{
    Chars v;
    for (; *s != 0; s++) v.push_back(*s);
    return v;
}

// What the decoder must produce, computed with the public one-character
// reader: characters up to the first that reads as 0, rejected bytes skipped.
Chars reference_decode(const char *text)
{
    Chars v;
    int pos = 0;
    while (text[pos] != 0) {
        int before = pos;
        ZAMOKU_Char c = ZAMOKU_get_sc(text, &pos);
        CHECK(pos >= before && pos <= static_cast<int>(std::strlen(text)));
        if (c == ZAMOKU_BAD_CHAR) {
            if (pos == before) pos++;
            continue;
        }
        if (c == 0) break;
        v.push_back(c);
    }
    return v;
}

void check_decode_and_write(const char *text)
{
    ZAMOKU_Char *s = ZAMOKU_Str_new2(text);
    Chars decoded = to_vec(s);
    CHECK(decoded == reference_decode(text));
    for (ZAMOKU_Char c : decoded) CHECK(c != ZAMOKU_BAD_CHAR);

    // Written back and read again, the text is the same.
    size_t size = 6 * decoded.size() + 1;
    std::vector<char> out(size + 8, '\x7E');
    CHECK(ZAMOKU_Str_to_cstr(s, out.data(), size) != nullptr);
    size_t n = std::strlen(out.data());
    ZAMOKU_Char *again = ZAMOKU_Str_new2(out.data());
    CHECK(to_vec(again) == decoded);

    // Exactly n + 1 bytes fit; n bytes do not, and nothing is written past them.
    std::vector<char> exact(n + 9, '\x7E');
    CHECK(ZAMOKU_Str_to_cstr(s, exact.data(), n + 1) != nullptr);
    CHECK(std::memcmp(exact.data(), out.data(), n + 1) == 0);
    std::fill(exact.begin(), exact.end(), '\x7E');
    if (n > 0) CHECK(ZAMOKU_Str_to_cstr(s, exact.data(), n) == nullptr);
    for (size_t i = n; i < exact.size(); i++) CHECK(exact[i] == '\x7E');
    std::free(again);
    std::free(s);
}

// Rejoining the fields with the characters that ended them gives the whole
// decoded line; a character read as 0 also ends a field.
void check_tokenize(const char *text, char delim)
{
    constexpr ZAMOKU_Char SEP = 0xFFFFFFF0;  // stands for whatever ended a field
    const ZAMOKU_Char d = static_cast<ZAMOKU_Char>(static_cast<int>(static_cast<signed char>(delim)));
    const int len = static_cast<int>(std::strlen(text));

    // Every character in turn, from the public one-character reader.
    Chars expected;
    for (int pos = 0; text[pos] != 0;) {
        int before = pos;
        ZAMOKU_Char c = ZAMOKU_get_sc(text, &pos);
        if (c == ZAMOKU_BAD_CHAR) {
            if (pos == before) pos++;
            if (text[pos] != 0) continue;
            c = 0;  // left out at the very end: the field ends at the terminator
        }
        expected.push_back(c == d || c == '\n' || c == 0 ? SEP : c);
    }
    if (!expected.empty() && expected.back() != SEP) expected.push_back(SEP);  // ended by the terminator

    Chars joined;
    int pos = 0;
    while (text[pos] != 0) {
        int before = pos;
        ZAMOKU_Char *f = ZAMOKU_cstr_tokenize(text, delim, &pos);
        CHECK(pos > before && pos <= len);
        for (ZAMOKU_Char *c = f; *c != 0; c++) {
            CHECK(*c != d && *c != '\n' && *c != ZAMOKU_BAD_CHAR);
            joined.push_back(*c);
        }
        joined.push_back(SEP);
        std::free(f);
    }
    CHECK(joined == expected);
    ZAMOKU_Char *tail = ZAMOKU_cstr_tokenize(text, delim, &pos);  // at the end: empty, no move
    CHECK(tail[0] == 0 && pos == len);
    std::free(tail);
}

// Applies a script of edits to a growable string and to a vector model.
void check_xstr(const Chars &start, const uint8_t *ops, size_t n)
{
    Chars init = start;
    init.push_back(0);
    ZAMOKU_XStr *x = ZAMOKU_XStr_new2(init.data(), n > 0 ? ops[0] % 8 : 0);
    Chars model = start;
    for (size_t i = 1; i + 2 < n; i += 3) {
        int op = ops[i] % 7;
        int pos = static_cast<int>(ops[i + 1]) - 8;  // reaches a little outside the text
        ZAMOKU_Char c = 0x3000u + ops[i + 2] + 1;
        int len = static_cast<int>(model.size());
        switch (op) {
        case 0:
            ZAMOKU_XStr_insert_Char(x, pos, c);
            if (pos >= 0 && pos <= len) model.insert(model.begin() + pos, c);
            break;
        case 1: {
            Chars ins(ops[i + 2] % 5, c);
            Chars z = ins;
            z.push_back(0);
            ZAMOKU_XStr_insert_Str(x, pos, z.data());
            if (pos >= 0 && pos <= len) model.insert(model.begin() + pos, ins.begin(), ins.end());
            break;
        }
        case 2:
            ZAMOKU_XStr_delete_Char(x, pos);
            if (pos >= 0 && pos < len) model.erase(model.begin() + pos);
            break;
        case 3: {
            int end = pos + ops[i + 2] % 6 - 1;
            Chars src = model;  // slicing its own copy
            src.push_back(0);
            ZAMOKU_XStr_slice_Str(x, src.data(), pos, end);
            if (pos >= 0 && pos <= end && end < len) model.assign(model.begin() + pos, model.begin() + end + 1);
            break;
        }
        case 4:
            ZAMOKU_XStr_concat_Str(x, x->buf + (len > 0 ? (ops[i + 2] % (len + 1)) : 0));  // its own text
            {
                Chars tail(model.begin() + (len > 0 ? ops[i + 2] % (len + 1) : 0), model.end());
                model.insert(model.end(), tail.begin(), tail.end());
            }
            break;
        case 5:
            ZAMOKU_XStr_clear(x);
            model.clear();
            break;
        case 6: {
            ZAMOKU_XStr *copy = ZAMOKU_XStr_new5(x);
            CHECK(copy->max == x->max && to_vec(copy->buf) == model);
            ZAMOKU_XStr_copy_Str(x, copy->buf);
            ZAMOKU_XStr_delete(copy);
            break;
        }
        }
        CHECK(x->len == ZAMOKU_Str_len(x->buf));
        CHECK(x->len + 1 <= x->max);
        CHECK(to_vec(x->buf) == model);
        if (model.size() > 4096) {  // keep each run small
            ZAMOKU_XStr_clear(x);
            model.clear();
        }
    }
    ZAMOKU_XStr_delete(x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(data[0] % 3));
    char delim = static_cast<char>(data[1]);
    size_t split = 3 + (size - 3) * data[2] / 256;
    std::string text(reinterpret_cast<const char *>(data) + 3, split - 3);
    text = text.c_str();  // a byte string ends at its first zero byte

    check_decode_and_write(text.c_str());
    check_tokenize(text.c_str(), delim);
    ZAMOKU_Char *s = ZAMOKU_Str_new2(text.c_str());
    check_xstr(to_vec(s), data + split, size - split);
    std::free(s);
    return 0;
}
