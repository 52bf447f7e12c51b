// SPDX-License-Identifier: Zlib
// Arbitrary dictionary-file contents, in each encoding: loading must end and
// give lists without repeated candidates, from a path as through a stream;
// saving what was loaded and loading that again must give the same entries,
// and saving those the same lines;
// saving over a file of those contents keeps every saved candidate first.
// Both loads skip the same lines, and a file refused as no dictionary adds
// nothing; no save replaces a file with lines it skipped.
//
// Input: byte 0 picks the encoding and the user flag; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_stream.h"
#include "context.h"

namespace {

using Chars = std::vector<ZAMOKU_Char>;
using Entries = std::map<Chars, std::vector<Chars>>;

Chars to_vec(const ZAMOKU_Char *s) { return Chars(s, s + ZAMOKU_Str_len(s)); }

// The dictionary's readings with their candidates in order; checks on the
// way that no list repeats a candidate and that the flags are as loaded.
Entries entries_of(ZAMOKU_Dictionary *dict, int users)
{
    Entries out;
    CHECK(zamoku_dict_bring_in_all(dict));  // a system dictionary's readings come in as they are used
    for (int i = 0; i < dict->map->table_size; i++)
        for (ZAMOKU_HashElement *e = dict->map->table[i]; e != nullptr; e = e->next) {
            Chars key = to_vec(e->key);
            CHECK(out.find(key) == out.end());  // a reading has one entry
            std::vector<Chars> &cands = out[key];
            for (ZAMOKU_ListElement *c = e->vals->begin->next; c != e->vals->end; c = c->next) {
                CHECK(c->next->prev == c && c->prev->next == c);
                Chars v = to_vec(c->val);
                CHECK(!v.empty());
                CHECK(std::find(cands.begin(), cands.end(), v) == cands.end());
                CHECK(c->save == users);
                cands.push_back(v);
            }
        }
    return out;
}

std::vector<std::string> sorted_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    zamoku_settle_ms = 0;  // no other program writes these files
    // A file that begins with the image magic is read as an image, which
    // fuzz_image covers.
    if (size - 1 >= 8 && std::memcmp(data + 1, ZAMOKU_IMAGE_MAGIC, 8) == 0) return 0;
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(data[0] % 3));
    int users = (data[0] >> 2) & 1;
    static const std::string in = scratch_path(".dict"), out1 = scratch_path(".save1"),
                             out2 = scratch_path(".save2");
    write_file(in, data + 1, size - 1);

    ZAMOKU_Dictionary *d1 = ZAMOKU_Dict_new();
    ZAMOKU_ClearError();
    int loaded = ZAMOKU_Dict_load(d1, in.c_str(), users);
    const std::string message = ZAMOKU_GetError();  // set on success only for skipped lines
    const bool skipped = !message.empty();
    // Loaded the other way (a system dictionary is indexed whole and its
    // lines read when used, a user's parsed line by line), the file gives
    // the same outcome, the same readings and candidates.
    ZAMOKU_Dictionary *other = ZAMOKU_Dict_new();
    ZAMOKU_ClearError();
    CHECK(ZAMOKU_Dict_load(other, in.c_str(), !users) == loaded);
    CHECK(message == ZAMOKU_GetError());
    if (!loaded) {  // no dictionary: nothing added, and no save replaces it
        CHECK(message.find(": not a dictionary file: line ") != std::string::npos);
        CHECK(d1->map->count == 0 && d1->image_count == 0 && other->map->count == 0 && other->image_count == 0);
        write_file(out2, data + 1, size - 1);
        CHECK(ZAMOKU_Dict_save_user_dict(d1, out2.c_str()) == 0);
        CHECK(read_file(out2) == std::string(reinterpret_cast<const char *>(data + 1), size - 1));
        ZAMOKU_Dict_delete(other);
        ZAMOKU_Dict_delete(d1);
        return 0;
    }
    Entries first = entries_of(d1, users);
    CHECK(entries_of(other, !users) == first);
    ZAMOKU_Dict_delete(other);

    // A system dictionary whose first use is a lookup rather than a walk of
    // every reading builds its index then, and gives each reading the same
    // candidates; a reading it has not is not found.
    ZAMOKU_Dictionary *looked = ZAMOKU_Dict_new();
    CHECK(ZAMOKU_Dict_load(looked, in.c_str(), 0) == 1);
    static const ZAMOKU_Char absent[] = {'/', '/', 0};  // no reading holds a slash
    CHECK(ZAMOKU_Dict_get(looked, absent) == nullptr);
    for (const auto &[reading, cands] : first) {
        Chars key = reading;
        key.push_back(0);
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(looked, key.data());
        CHECK(item != nullptr);
        std::vector<Chars> got;
        for (ZAMOKU_ListElement *c = item->kanji->begin->next; c != item->kanji->end; c = c->next) got.push_back(to_vec(c->val));
        CHECK(got == cands);
        ZAMOKU_DictItem_delete(item);
    }
    ZAMOKU_Dict_delete(looked);
    CHECK(ZAMOKU_Dict_load(d1, in.c_str(), users) == 1);  // a second load changes nothing
    CHECK(entries_of(d1, users) == first);
    // Through a stream, of known size or read in pieces until its end, the
    // same bytes give the same dictionary.
    for (SDL_RWops *rw : {SDL_RWFromConstMem(data + 1, static_cast<int>(size - 1)),
                          piece_stream(data + 1, size - 1, 1 + data[0] % 61)}) {
        ZAMOKU_Dictionary *streamed = ZAMOKU_Dict_new();
        CHECK(ZAMOKU_Dict_load_RW(streamed, rw, 1, users) == 1);
        CHECK(entries_of(streamed, users) == first);
        ZAMOKU_Dict_delete(streamed);
    }

    // Mark everything for saving, so that the round trip covers it all.
    for (int i = 0; i < d1->map->table_size; i++)
        for (ZAMOKU_HashElement *e = d1->map->table[i]; e != nullptr; e = e->next) {
            for (ZAMOKU_ListElement *c = e->vals->begin->next; c != e->vals->end; c = c->next) c->save = 1;
            zamoku_dict_note_saving(d1, e, 1);  // as a commit does
        }
    std::remove(out1.c_str());  // a save merges with what the file holds
    std::remove(out2.c_str());
    CHECK(ZAMOKU_Dict_save_user_dict(d1, out1.c_str()) == 1);

    ZAMOKU_Dictionary *d2 = ZAMOKU_Dict_new();
    CHECK(ZAMOKU_Dict_load(d2, out1.c_str(), 1) == 1);
    Entries second = entries_of(d2, 1);
    // What was written is what was loaded, less only what the format cannot
    // carry: each reading read back was a reading, with its candidates in order.
    for (auto &[reading, cands] : second) {
        auto it = first.find(reading);
        CHECK(it != first.end());
        CHECK(!cands.empty());
        auto pos = it->second.begin();
        for (const Chars &c : cands) {
            pos = std::find(pos, it->second.end(), c);
            CHECK(pos != it->second.end());
            ++pos;
        }
    }
    CHECK(ZAMOKU_Dict_save_user_dict(d2, out2.c_str()) == 1);
    CHECK(sorted_lines(read_file(out1)) == sorted_lines(read_file(out2)));

    // Saving d2 over a file of the input's contents, every entry chosen in
    // as a commit would: every entry of d2 comes back with its candidates
    // first and in order.
    // A file with lines skipped is left as it is instead.
    write_file(out2, data + 1, size - 1);
    for (int i = 0; i < d2->saving_count; i++) d2->saving[i].chosen = 1;
    if (skipped) {
        CHECK(ZAMOKU_Dict_save_user_dict(d2, out2.c_str()) == 0);
        CHECK(read_file(out2) == std::string(reinterpret_cast<const char *>(data + 1), size - 1));
        ZAMOKU_Dict_delete(d1);
        ZAMOKU_Dict_delete(d2);
        return 0;
    }
    CHECK(ZAMOKU_Dict_save_user_dict(d2, out2.c_str()) == 1);
    ZAMOKU_Dictionary *d3 = ZAMOKU_Dict_new();
    CHECK(ZAMOKU_Dict_load(d3, out2.c_str(), 1) == 1);
    Entries merged = entries_of(d3, 1);
    for (auto &[reading, cands] : second) {
        auto it = merged.find(reading);
        CHECK(it != merged.end() && it->second.size() >= cands.size());
        CHECK(std::equal(cands.begin(), cands.end(), it->second.begin()));
    }
    ZAMOKU_Dict_delete(d3);

    ZAMOKU_Dict_delete(d1);
    ZAMOKU_Dict_delete(d2);
    return 0;
}
