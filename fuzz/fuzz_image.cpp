// SPDX-License-Identifier: Zlib
// Arbitrary dictionary images: the load must refuse or take them, never read
// outside the file, and what it took must look up (a record read in place
// walked both ways), commit and save; the whole check must pass only images
// without a damaged record; through a stream the same bytes are refused or
// taken alike.
//
// Input: byte 0 picks the encoding (bits 0-1), the user flag (bit 2), a text
// dictionary loaded before (bit 3), and whether the header's checksum is made
// to fit the mutated header and index (bit 4), so that the checks behind it
// are reached too; the rest is the file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "dictionary.h"

namespace {

void reseal(std::vector<uint32_t> &words, size_t size)
{
    if (size < sizeof(ZAMOKU_ImageHeader)) return;
    ZAMOKU_ImageHeader h;
    std::memcpy(&h, words.data(), sizeof h);
    h.checksum = 0;
    uint32_t head[sizeof h / 4];
    std::memcpy(head, &h, sizeof h);
    size_t index = (size - sizeof h) / 4;
    if (uint64_t(h.slots) * 2 < index) index = size_t(h.slots) * 2;
    h.checksum = zamoku_image_checksum(words.data() + sizeof h / 4, index, zamoku_image_checksum(head, sizeof h / 4, 0));
    std::memcpy(words.data(), &h, sizeof h);
}

// An item that reads its record in place offers the record's candidates,
// in its order, forward and back, counted from 0; set_current finds the
// first equal one.
void walk_view(ZAMOKU_DictionaryItem *item, const ZAMOKU_Image *img)
{
    ZAMOKU_ImageEntry e;
    CHECK(zamoku_image_find(img, item->reading, &e));  // what the lookup read
    std::vector<const ZAMOKU_Char *> texts;
    const uint32_t *c = e.candidates;
    for (uint32_t i = 0; i < e.count; i++, c += *c + 2) texts.push_back(c + 1);
    if (texts.empty()) {
        CHECK(ZAMOKU_DictItem_get_current(item) == nullptr && ZAMOKU_DictItem_is_end(item));
        return;
    }
    for (size_t i = 0; i < texts.size(); i++) {
        CHECK(ZAMOKU_DictItem_get_current(item) == texts[i] && ZAMOKU_DictItem_get_count(item) == int(i));
        CHECK(ZAMOKU_DictItem_is_end(item) == (i + 1 == texts.size()));
        ZAMOKU_DictItem_next(item);
    }
    for (size_t i = texts.size(); i-- > 0;) {
        CHECK(ZAMOKU_DictItem_get_current(item) == texts[i] && ZAMOKU_DictItem_is_begin(item) == (i == 0));
        ZAMOKU_DictItem_prev(item);
    }
    ZAMOKU_DictItem_set_current(item, texts.back());
    size_t first_equal = 0;
    while (!ZAMOKU_str_equal(texts[first_equal], texts.back())) first_equal++;
    CHECK(ZAMOKU_DictItem_get_count(item) == int(first_equal));
    CHECK(item->kanji == nullptr);  // walking made no list
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(data[0] % 4 == 3 ? 0 : data[0] % 4));
    int users = data[0] >> 2 & 1;
    size--;
    std::vector<uint32_t> words(size / 4 + 1);
    std::memcpy(words.data(), data + 1, size);
    if (data[0] & 16) reseal(words, size);

    // The reader over memory: a refusal, or an image whose every slot reads
    // as a whole record or as a damaged one.  One the whole check passes
    // has no damaged record.
    ZAMOKU_Image img;
    if (zamoku_image_open(&img, words.data(), size)) {
        bool sound = zamoku_image_verify(&img) == nullptr;
        for (uint32_t i = 0; i <= img.slot_mask; i++) {
            ZAMOKU_ImageEntry e;
            if (!zamoku_image_slot_entry(&img, i, &e)) {
                CHECK(!sound || img.slots[i].record == 0);
                continue;
            }
            CHECK(e.number < img.entries);
            ZAMOKU_ImageEntry found;
            if (zamoku_image_find(&img, e.reading, &found)) CHECK(ZAMOKU_str_equal(found.reading, e.reading));
        }
    }

    // Through the dictionary, from a file.
    static const std::string path = scratch_path(".img"), text = scratch_path(".dict"), saved = scratch_path(".save");
    unlink(path.c_str());  // a new file: the old one may still be mapped
    write_file(path, words.data(), size);
    zamoku_settle_ms = 0;  // no other program writes these files
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    if (data[0] & 8) {
        static const char before[] = "ka /k0/\nki /x/\n";
        write_file(text, before, sizeof before - 1);
        CHECK(ZAMOKU_Dict_load(d, text.c_str(), 1) == 1);
    }
    // Through a stream the same bytes are refused or taken as from the file.
    ZAMOKU_Dictionary *streamed = ZAMOKU_Dict_new();
    if (data[0] & 8) CHECK(ZAMOKU_Dict_load(streamed, text.c_str(), 1) == 1);
    int from_stream = ZAMOKU_Dict_load_RW(streamed, SDL_RWFromConstMem(words.data(), static_cast<int>(size)), 1, users);
    int from_path = ZAMOKU_Dict_load(d, path.c_str(), users);
    CHECK(from_stream == from_path && streamed->image_count == d->image_count &&
          streamed->map->count == d->map->count);
    ZAMOKU_Dict_delete(streamed);
    if (from_path == 1 && d->image_count == 1 && !d->images[0].text) {
        const ZAMOKU_Image &loaded = d->images[0];
        for (uint32_t i = 0; i <= loaded.slot_mask; i++) {
            ZAMOKU_ImageEntry e, found;
            if (!zamoku_image_slot_entry(&loaded, i, &e)) continue;
            ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, e.reading);
            if (item == nullptr) {
                CHECK(!zamoku_image_find(&loaded, e.reading, &found));  // a record found by its reading is used
                continue;
            }
            if (item->kanji == nullptr) walk_view(item, &loaded);
            while (!ZAMOKU_DictItem_is_end(item)) ZAMOKU_DictItem_next(item);
            const ZAMOKU_Char *last = ZAMOKU_DictItem_get_current(item);
            ZAMOKU_DictItem_commit(item);
            CHECK(ZAMOKU_DictItem_get_current(item) == last);  // the same text, now first
            ZAMOKU_DictItem_delete(item);
        }
        std::remove(saved.c_str());  // a save merges with what the file holds: no earlier input's words
        CHECK(ZAMOKU_Dict_save_user_dict(d, saved.c_str()) == 1);
    }
    ZAMOKU_Dict_delete(d);
    return 0;
}
