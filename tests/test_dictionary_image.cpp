// SPDX-License-Identifier: Zlib
// Dictionary images: damaged images are refused whole or lose only the
// damaged reading, and a dictionary loaded from images behaves as the same
// dictionary loaded from the text files: the same candidates, and after the
// same commits and registrations the same saved user dictionary.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image_writer.h"
#include "platform.h"
#include "test_util.h"

namespace {

// A reading's candidates with their flags, "none" without an entry.
std::string candidates(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading)
{
    ItemPtr item(ZAMOKU_Dict_get(dict, reading));
    if (item == nullptr) return "none";
    const ZAMOKU_StrList *list = zamoku_dict_item_list(item.get());
    std::string out;
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) {
        for (const ZAMOKU_Char *c = e->val; *c != 0; c++) out += std::to_string(*c) + ".";
        out += e->save ? "/+" : "/";
    }
    return out;
}

// Whether the reading has the same candidates, flags included, in both.
bool same_candidates(ZAMOKU_Dictionary *a, ZAMOKU_Dictionary *b, const ZAMOKU_Char *reading)
{
    ItemPtr x(ZAMOKU_Dict_get(a, reading)), y(ZAMOKU_Dict_get(b, reading));
    if (x == nullptr || y == nullptr) return x == y;
    const ZAMOKU_StrList *xs = zamoku_dict_item_list(x.get()), *ys = zamoku_dict_item_list(y.get());
    const ZAMOKU_ListElement *e = xs->begin->next, *f = ys->begin->next;
    for (; e != xs->end && f != ys->end; e = e->next, f = f->next)
        if (!ZAMOKU_str_equal(e->val, f->val) || e->save != f->save) return false;
    return e == xs->end && f == ys->end;
}

// The images mapped from image files, not made from text ones.
int mapped_images(const ZAMOKU_Dictionary *dict)
{
    int n = 0;
    for (int i = 0; i < dict->image_count; i++) n += !dict->images[i].text;
    return n;
}

// The image of the text files, loaded in turn, in the current encoding.
std::string image_of(const std::vector<std::string> &texts)
{
    DictPtr d(ZAMOKU_Dict_new());
    for (const std::string &t : texts) EXPECT_EQ(ZAMOKU_Dict_load(d.get(), t.c_str(), 0), 1) << t;
    return zamoku_image_bytes(d.get());
}

ZAMOKU_ImageHeader header_of(const std::string &img)
{
    ZAMOKU_ImageHeader h;
    std::memcpy(&h, img.data(), sizeof h);
    return h;
}

// Gives img a checksum that fits its header and index again, so that the
// checks behind the checksum are reached.
void reseal(std::string &img)
{
    ZAMOKU_ImageHeader h = header_of(img);
    h.checksum = 0;
    uint32_t head[16];
    std::memcpy(head, &h, sizeof h);
    size_t slots = std::min<size_t>(uint64_t(h.slots) * 2, (img.size() - sizeof h) / 4);
    std::vector<uint32_t> index(slots);
    std::memcpy(index.data(), img.data() + sizeof h, slots * 4);
    h.checksum = zamoku_image_checksum(index.data(), slots, zamoku_image_checksum(head, 16, 0));
    // The reading order, the last words of the file, as the header names it.
    size_t order_at = sizeof h + slots * 4 + size_t(h.words) * 4;
    if (h.ordered != 0 && order_at + size_t(h.ordered) * 4 <= img.size()) {
        std::vector<uint32_t> order(h.ordered);
        std::memcpy(order.data(), img.data() + order_at, order.size() * 4);
        h.checksum = zamoku_image_checksum(order.data(), order.size(), h.checksum);
    }
    std::memcpy(img.data(), &h, sizeof h);
}

template <typename T>
void poke(std::string &img, size_t offset, T value)
{
    std::memcpy(img.data() + offset, &value, sizeof value);
}

class Image : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }

    // A name not used before: a file once loaded stays mapped, and is
    // never written over in place.
    std::string fresh_name() { return "image" + std::to_string(names_++) + ".img"; }

    std::string file(const std::string &name, const std::string &bytes)
    {
        std::string p = tmp_.path(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }

    TempDir tmp_{"zamoku_image"};
    int names_ = 0;
    EncodingScope enc_{ZAMOKU_EUCJP};
};

const char small_dict[] = "ka /k1/k2/\nki /x/\nku /\nke /y1/y2/y3/\nko /z/\n";

// Whether the whole check, which zamoku-mkimage --check runs, refuses img.
bool verify_refuses(const std::string &img)
{
    std::vector<uint64_t> aligned(img.size() / 8 + 1);
    std::memcpy(aligned.data(), img.data(), img.size());
    ZAMOKU_Image opened;
    return !zamoku_image_open(&opened, aligned.data(), img.size()) || zamoku_image_verify(&opened) != nullptr;
}

// A load reads the header alone: a header that does not fit the file, this
// library or the encoding is refused and changes nothing.  Damage behind it
// (the checksum, the index, the entry count) is met by the lookups instead:
// each reading is then found whole or left out, never read outside the
// file.  The whole check refuses every one of these images.
TEST_F(Image, DamageToTheHeaderOrIndexIsRefusedAtLoadOrLosesReadings)
{
    const std::string good = image_of({file("small.dict", small_dict)});
    const ZAMOKU_ImageHeader h = header_of(good);
    const size_t index_end = sizeof h + size_t(h.slots) * sizeof(ZAMOKU_ImageSlot);
    const size_t slot0 = sizeof h;  // the offset of the index's first slot
    size_t used_slot = 0;           // and of one that names a record
    size_t home_slot = 0, free_slot = 0;  // one at its hash's first slot, and one free
    for (size_t o = slot0; o < index_end; o += 8) {
        uint32_t hash, record;
        std::memcpy(&hash, good.data() + o, 4);
        std::memcpy(&record, good.data() + o + 4, 4);
        if (record == 0) free_slot = o;
        else used_slot = o;
        if (record != 0 && zamoku_image_first_slot(hash, h.slots - 1) == (o - slot0) / 8) home_slot = o;
    }
    ASSERT_NE(used_slot, 0u);
    ASSERT_NE(home_slot, 0u);
    ASSERT_NE(free_slot, 0u);

    enum Load { refused, looked_up };
    struct Case {
        const char *what;
        Load load;
        std::function<void(std::string &)> damage;
    };
    std::vector<Case> cases = {
        {"truncated to the magic", refused, [](std::string &i) { i.resize(8); }},
        {"truncated inside the header", refused, [](std::string &i) { i.resize(40); }},
        {"truncated to the header", refused, [](std::string &i) { i.resize(64); }},
        {"truncated inside the index", refused, [&](std::string &i) { i.resize(index_end - 4); }},
        {"truncated by one byte", refused, [](std::string &i) { i.pop_back(); }},
        {"one byte more", refused, [](std::string &i) { i.push_back(0); }},
        {"the checksum changed", looked_up, [](std::string &i) { i[offsetof(ZAMOKU_ImageHeader, checksum)] ^= 1; }},
        {"a later version", refused,
         [](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, version), 3), reseal(i); }},
        {"version 1, which has no reading order", refused,
         [](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, version), 1), reseal(i); }},
        {"version 0", refused,
         [](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, version), 0), reseal(i); }},
        {"a reading order shorter than the entries", refused,
         [&](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, ordered), h.entries - 1), reseal(i); }},
        {"no reading order, its words left in the file", refused,
         [&](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, ordered), 0), reseal(i); }},
        {"another byte order", refused,
         [](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, byte_order), 0x04030201), reseal(i); }},
        {"another encoding", refused,
         [](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, encoding), 1), reseal(i); }},
        {"no such encoding", refused,
         [](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, encoding), 7), reseal(i); }},
        {"more entries than slots name", looked_up,
         [&](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, entries), h.entries + 1), reseal(i); }},
        {"fewer entries than slots name", looked_up,
         [&](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, entries), h.entries - 1), reseal(i); }},
        {"slots not a power of two", refused,
         [&](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, slots), h.slots + 2), reseal(i); }},
        {"slots past the end of the file", refused,
         [&](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, slots), 1u << 30), reseal(i); }},
        {"records past the end of the file", refused,
         [&](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, words), h.words + 1), reseal(i); }},
        {"a file size that is not the file's", refused,
         [&](std::string &i) { poke<uint64_t>(i, offsetof(ZAMOKU_ImageHeader, file_size), h.file_size + 8), reseal(i); }},
        {"a reserved word set", refused,
         [](std::string &i) { poke<uint32_t>(i, offsetof(ZAMOKU_ImageHeader, reserved), 1), reseal(i); }},
        {"a slot naming a record past the end", looked_up,
         [&](std::string &i) { poke<uint32_t>(i, used_slot + 4, h.words + 1), reseal(i); }},
        {"a record moved where no lookup reaches it", looked_up,
         [&](std::string &i) {
             std::memcpy(i.data() + free_slot, good.data() + home_slot, 8);
             std::memset(i.data() + home_slot, 0, 8);
             reseal(i);
         }},
    };
    // Any one byte of the header or the index changed, after the magic: a
    // file without the magic is taken for a text dictionary.  Some are
    // refused at load, the rest met by lookups.
    for (size_t o = sizeof h.magic; o < index_end; o++)
        for (unsigned char bit : {0x01, 0x80})
            cases.push_back({"a changed byte", looked_up, [o, bit](std::string &i) { i[o] = static_cast<char>(i[o] ^ bit); }});

    const std::string before = file("before.dict", "ka /k0/\nsa /s/\n");
    const Chars ka = ascii("ka"), ki = ascii("ki"), sa = ascii("sa");
    const std::vector<Chars> readings = {ka, ki, sa, ascii("ku"), ascii("ke"), ascii("ko")};
    DictPtr without(ZAMOKU_Dict_new()), with(ZAMOKU_Dict_new());  // the image missing, and whole
    ASSERT_EQ(ZAMOKU_Dict_load(without.get(), before.c_str(), 0), 1);
    ASSERT_EQ(ZAMOKU_Dict_load(with.get(), before.c_str(), 0), 1);
    ASSERT_EQ(ZAMOKU_Dict_load(with.get(), file("good.img", good).c_str(), 0), 1);
    EXPECT_EQ(candidates(with.get(), ka.data()), "107.48./107.49./107.50./");  // the control
    EXPECT_EQ(candidates(with.get(), ki.data()), "120./");
    EXPECT_FALSE(verify_refuses(good));

    int taken = 0;
    for (const Case &c : cases) {
        std::string bad = good;
        c.damage(bad);
        if (bad == good) continue;  // a flip that undid itself cannot be told apart
        EXPECT_TRUE(verify_refuses(bad)) << c.what;
        DictPtr d(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(d.get(), before.c_str(), 0), 1);
        int loaded = ZAMOKU_Dict_load(d.get(), file(fresh_name(), bad).c_str(), 0);
        if (c.load == refused) {
            EXPECT_EQ(loaded, 0) << c.what;
        }
        if (loaded == 0) {
            EXPECT_EQ(mapped_images(d.get()), 0) << c.what;
            for (const Chars &r : readings)
                EXPECT_EQ(candidates(d.get(), r.data()), candidates(without.get(), r.data())) << c.what;
            continue;
        }
        ASSERT_EQ(loaded, 1) << c.what;
        taken++;
        for (const Chars &r : readings) {
            std::string got = candidates(d.get(), r.data());
            if (got != candidates(with.get(), r.data())) {
                EXPECT_EQ(got, candidates(without.get(), r.data())) << c.what << ": a reading neither whole nor left out";
            }
        }
    }
    EXPECT_GT(taken, 100);  // the index's bytes, which a load no longer reads
}

// A slot that names no whole record is met by the lookup of its reading
// alone: that reading is left out, with a message saying so, and the
// readings of the other slots are whole.
TEST_F(Image, ADamagedSlotFoundOnLookupLeavesItsReadingOut)
{
    const std::string good = image_of({file("small.dict", small_dict)});
    const ZAMOKU_ImageHeader h = header_of(good);
    const size_t index_end = sizeof h + size_t(h.slots) * sizeof(ZAMOKU_ImageSlot);
    DictPtr ref(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(ref.get(), file("ref.img", good).c_str(), 0), 1);
    const std::vector<Chars> readings = {ascii("ka"), ascii("ki"), ascii("ku"), ascii("ke"), ascii("ko")};
    struct Case {
        const char *what;
        std::function<uint32_t(uint32_t record)> record;  // what the slot names instead
    };
    const Case cases[] = {
        {"past the end of the records", [&](uint32_t) { return h.words + 1; }},
        {"at the records' last word", [&](uint32_t) { return h.words; }},
        {"inside its own record", [](uint32_t r) { return r + 1; }},
    };
    int slots_seen = 0;
    for (const Case &c : cases)
        for (size_t o = sizeof h; o < index_end; o += sizeof(ZAMOKU_ImageSlot)) {
            uint32_t record;
            std::memcpy(&record, good.data() + o + 4, 4);
            if (record == 0) continue;
            slots_seen++;
            std::string bad = good;
            poke<uint32_t>(bad, o + 4, c.record(record));
            DictPtr d(ZAMOKU_Dict_new());
            ASSERT_EQ(ZAMOKU_Dict_load(d.get(), file(fresh_name(), bad).c_str(), 0), 1) << c.what;
            int missing = 0;
            for (const Chars &r : readings) {
                zamoku_set_error("%s", "");
                std::string got = candidates(d.get(), r.data());
                if (got == candidates(ref.get(), r.data())) continue;
                missing++;
                EXPECT_EQ(got, "none") << c.what;
                EXPECT_NE(std::string(ZAMOKU_GetError()).find("a damaged record"), std::string::npos)
                    << c.what << ": " << ZAMOKU_GetError();
            }
            EXPECT_EQ(missing, 1) << c.what << ", slot at " << o;
        }
    EXPECT_EQ(slots_seen, 15);
}

TEST_F(Image, FilesThatAreNoImage)
{
    DictPtr d(ZAMOKU_Dict_new());
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), tmp_.path("absent.img").c_str(), 0), 0) << "a missing file";
    std::string dir = tmp_.path("sub.img");
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), dir.c_str(), 0), 0) << "a directory";
    // An empty file is an empty text dictionary, as a user dictionary saved
    // with nothing in it is.
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), file("empty", "").c_str(), 0), 1);
    EXPECT_EQ(mapped_images(d.get()), 0);
    EXPECT_TRUE(zamoku_dict_bring_in_all(d.get()));
    EXPECT_EQ(d->map->count, 0);
}

TEST_F(Image, AnImageOfAnotherEncodingIsRefused)
{
    std::string img;
    {
        EncodingScope utf8(ZAMOKU_UTF8);
        img = image_of({std::string(ZAMOKU_DATA_DIR) + "/starter.dict.utf8"});
    }
    DictPtr d(ZAMOKU_Dict_new());
    std::string path = file("utf8.img", img);
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), 0), 0);
    EncodingScope utf8(ZAMOKU_UTF8);
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), 0), 1);
}

// A changed byte among the records passes the load, which does not read
// them; the record it falls in is refused when it is read, and that reading
// alone is missing.  Records the load reads at once (the readings the
// dictionary holds already) make the load fail instead.
TEST_F(Image, DamageToARecordLosesThatReadingAlone)
{
    const std::string text = file("small.dict", small_dict);
    const std::string good = image_of({text});
    const ZAMOKU_ImageHeader h = header_of(good);
    const size_t records = sizeof h + size_t(h.slots) * sizeof(ZAMOKU_ImageSlot);
    DictPtr ref(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(ref.get(), text.c_str(), 0), 1);
    const std::vector<Chars> readings = readings_of(ref.get());
    ASSERT_EQ(readings.size(), 5u);

    for (size_t o = records; o < records + size_t(h.words) * 4; o++) {
        std::string bad = good;
        bad[o] = static_cast<char>(bad[o] ^ 0x10);
        std::string path = file(fresh_name(), bad);
        DictPtr d(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), 0), 1) << o;
        int missing = 0;
        for (const Chars &r : readings) {
            std::string got = candidates(d.get(), r.data());
            if (got == "none") missing++;
            else EXPECT_EQ(got, candidates(ref.get(), r.data())) << "byte " << o;
        }
        EXPECT_EQ(missing, 1) << "byte " << o;

        // Loaded over a dictionary that holds every reading, the damaged
        // record is read at once: the load fails, unless the damage hid the
        // record from its reading, and then the load adds nothing.
        DictPtr over(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(over.get(), text.c_str(), 0), 1);
        if (ZAMOKU_Dict_load(over.get(), path.c_str(), 0) == 1) {
            for (const Chars &r : readings)
                EXPECT_EQ(candidates(over.get(), r.data()), candidates(ref.get(), r.data())) << "byte " << o;
        }
    }

    // A record whose lengths point past the end, with its check made to fit.
    std::string bad = good;
    uint32_t first_record = 0;
    for (size_t o = sizeof h; o < records; o += 8)
        if (uint32_t r; std::memcpy(&r, good.data() + o + 4, 4), r != 0 && (first_record == 0 || r < first_record))
            first_record = r;
    ASSERT_EQ(first_record, 1u);  // entry 0 is the first record
    poke<uint32_t>(bad, records + 8, 0xFFFFFFF0u);  // the reading's length
    DictPtr d(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(d.get(), file(fresh_name(), bad).c_str(), 0), 1);
    for (const Chars &r : readings) candidates(d.get(), r.data());  // reads nothing outside the file
}

// A text load leaves its index, and the readings it gave twice, to the
// first use; an image loaded after it is checked against the map as that
// use leaves it, so that a damaged record of such a reading refuses the load
// before anything changes.
TEST_F(Image, ADamagedImageOverATextLoadNotYetIndexedChangesNothing)
{
    const std::string text = file("twice.dict", "ka /k1/\nki /x/\nka /k3/\n");
    std::string bad = image_of({file("ka.dict", "ka /i1/\n")});
    const size_t record_end = bad.size() - 1 - 4;  // the reading order's one word follows ka's record
    bad[record_end] = static_cast<char>(bad[record_end] ^ 0x10);
    DictPtr ref(ZAMOKU_Dict_new()), d(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(ref.get(), text.c_str(), 0), 1);
    ASSERT_EQ(ZAMOKU_Dict_load(d.get(), text.c_str(), 0), 1);
    EXPECT_EQ(ZAMOKU_Dict_load(d.get(), file(fresh_name(), bad).c_str(), 0), 0);
    EXPECT_NE(std::string(ZAMOKU_GetError()).find("a damaged dictionary image"), std::string::npos) << ZAMOKU_GetError();
    EXPECT_EQ(d->image_count, 1);
    for (const char *r : {"ka", "ki"}) EXPECT_EQ(candidates(d.get(), ascii(r).data()), candidates(ref.get(), ascii(r).data())) << r;
}

// A user dictionary may be an image too: saving over it writes the text of
// what it held (merged as what the file holds now), the same as over its text.
TEST_F(Image, SavingOverAUserImageWritesItsWordsAsText)
{
    const std::string user = file("user.dict", "ka /k1/k2/\nki /x/\n"), other = file("other.dict", "sa /s/\n");
    const std::string img = image_of({user});
    struct {
        const char *what;
        bool load_target;  // the target itself loaded as the user dictionary
        std::vector<std::string> others;
    } cases[] = {
        {"the image loaded and saved over", true, {}},
        {"another dictionary saved over the image", false, {other}},
    };
    for (const auto &c : cases) {
        auto run = [&](const std::string &target) {
            DictPtr d(ZAMOKU_Dict_new());
            if (c.load_target) {
                EXPECT_EQ(ZAMOKU_Dict_load(d.get(), target.c_str(), 1), 1);
            }
            for (const std::string &o : c.others) EXPECT_EQ(ZAMOKU_Dict_load(d.get(), o.c_str(), 1), 1);
            EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), target.c_str()), 1) << c.what;
            return read_file(target);
        };
        std::string a = run(file(fresh_name(), img)), b = run(file(fresh_name(), read_file(user)));
        EXPECT_EQ(a, b) << c.what;
        EXPECT_NE(a.find("ka /k1/k2/\n"), std::string::npos) << c.what;
        EXPECT_EQ(a.find('\0'), std::string::npos) << c.what << ": image bytes written as text";
    }
}

// A user image is read whole and let go: the file the user may rewrite in
// place (an editor, cp) holds nothing the dictionary reads later.  A mapped
// file cut short under the dictionary would stop it with SIGBUS at the next
// lookup that probes it; one rewritten in place would change its words.
// The words offered to complete prefix, each as reading:word, in order.
std::string completions(ZAMOKU_Dictionary *d, const ZAMOKU_Char *prefix)
{
    std::string out;
    const ZAMOKU_Char *r, *w;
    char a[200], b[200];
    for (int i = 0; i < 100 && zamoku_dict_completion(d, prefix, i, &r, &w); i++)
        out += std::string(ZAMOKU_Str_to_cstr(r, a, sizeof a)) + ":" + ZAMOKU_Str_to_cstr(w, b, sizeof b) + " ";
    return out;
}

// A reading order that names no whole record is met by the completion
// that reads it: the order is given up, with a message, and the image's
// readings are sorted instead, so that the words offered are those of a
// sound image.  One that names whole records out of order is given up so
// when a completion meets the disorder; until then it reads nothing outside
// the file and offers only readings that begin with the prefix.  The whole
// check refuses each.
TEST_F(Image, ADamagedReadingOrderIsGivenUpOrOffersOnlyMatches)
{
    const std::string text = file("small.dict", small_dict);
    const std::string good = image_of({text});
    const ZAMOKU_ImageHeader h = header_of(good);
    ASSERT_EQ(h.version, 2u);
    ASSERT_EQ(h.ordered, 5u);
    const size_t order = sizeof h + size_t(h.slots) * sizeof(ZAMOKU_ImageSlot) + size_t(h.words) * 4;
    ASSERT_EQ(order + 5 * 4, good.size());
    auto place = [&](int k) {
        uint32_t p;
        std::memcpy(&p, good.data() + order + 4 * k, 4);
        return p;
    };
    DictPtr ref(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(ref.get(), text.c_str(), 0), 1);
    const std::vector<Chars> prefixes = {ascii("k"), ascii("ka"), ascii("ke"), ascii("ki"), ascii("ko"), ascii("kz")};
    ASSERT_EQ(completions(ref.get(), prefixes[0].data()), "ka:k1 ka:k2 ki:x ke:y1 ke:y2 ke:y3 ko:z ");

    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        bool given_up;      // the completions surely find it and sort the readings instead
        const char *check;  // what the whole check says
    };
    const Case cases[] = {
        {"a place past the records", [&](std::string &i) { poke<uint32_t>(i, order + 8, h.words + 4); }, true,
         "names a damaged record"},
        {"a place at the records' last word", [&](std::string &i) { poke<uint32_t>(i, order + 16, h.words - 1); }, true,
         "names a damaged record"},
        {"a place inside a record", [&](std::string &i) { poke<uint32_t>(i, order, place(0) + 2); }, true,
         "names a damaged record"},
        {"the first and last places swapped",
         [&](std::string &i) { poke<uint32_t>(i, order, place(4)), poke<uint32_t>(i, order + 16, place(0)); }, false,
         "not in the order of the readings"},
        {"a record named twice", [&](std::string &i) { poke<uint32_t>(i, order + 4, place(2)); }, false,
         "not in the order of the readings"},
    };
    for (const Case &c : cases) {
        std::string bad = good;
        c.damage(bad);
        reseal(bad);  // so that the check behind the checksum is reached
        std::vector<uint64_t> aligned(bad.size() / 8 + 1);
        std::memcpy(aligned.data(), bad.data(), bad.size());
        ZAMOKU_Image opened;
        ASSERT_TRUE(zamoku_image_open(&opened, aligned.data(), bad.size())) << c.what;
        const char *wrong = zamoku_image_verify(&opened);
        ASSERT_NE(wrong, nullptr) << c.what;
        EXPECT_NE(std::string(wrong).find(c.check), std::string::npos) << c.what << ": " << wrong;

        DictPtr d(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(d.get(), file(fresh_name(), bad).c_str(), 0), 1) << c.what;
        zamoku_set_error("%s", "");
        for (const Chars &p : prefixes) {
            std::string got = completions(d.get(), p.data());
            if (d->images[0].order == nullptr) {
                EXPECT_EQ(got, completions(ref.get(), p.data())) << c.what;
                continue;
            }
            std::istringstream offered(got);
            for (std::string pair; offered >> pair;)
                EXPECT_EQ(pair.rfind(std::string(p.begin(), p.end() - 1), 0), 0u) << c.what << ": " << got;
        }
        if (c.given_up) {
            EXPECT_EQ(d->images[0].order, nullptr) << c.what;
        }
        if (d->images[0].order == nullptr) {
            EXPECT_NE(std::string(ZAMOKU_GetError()).find("a damaged reading order"), std::string::npos)
                << c.what << ": " << ZAMOKU_GetError();
        }
    }
}

TEST_F(Image, AUserImageIsNotHeldAfterItsLoad)
{
    const std::string system = file("system.dict", "sa /s1/\nki /sys/\n");
    const std::string img = image_of({file("user.dict", small_dict)});
    const Chars ka = ascii("ka"), ki = ascii("ki"), sa = ascii("sa"), zz = ascii("zz");
    struct {
        const char *what;
        std::string rewrite;  // the bytes written over the image in place
    } cases[] = {{"cut to nothing", ""}, {"rewritten with other words", image_of({file("other.dict", "ka /o/\n")})}};
    for (const auto &c : cases) {
        int code = exit_code_in_child([&] {
            DictPtr d(ZAMOKU_Dict_new());
            std::string path = file(fresh_name(), img);
            if (ZAMOKU_Dict_load(d.get(), system.c_str(), 0) != 1 || ZAMOKU_Dict_load(d.get(), path.c_str(), 1) != 1)
                return 1;
            if (d->image_count != 1) return 2;  // the system text image alone
            std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << c.rewrite;
            bool same = candidates(d.get(), ka.data()) == "107.49./+107.50./+" &&
                        candidates(d.get(), ki.data()) == "115.121.115./120./+" &&
                        candidates(d.get(), sa.data()) == "115.49./" && candidates(d.get(), zz.data()) == "none";
            return same ? 0 : 3;
        });
        EXPECT_EQ(code, 0) << c.what;
    }
}

// A file that begins as an image but is not a whole one is a failed load
// that says so, never a text dictionary with nothing in it.
TEST_F(Image, AnImageCutShortIsRefusedWithAMessage)
{
    const std::string good = image_of({file("small.dict", small_dict)});
    for (size_t keep : {size_t(8), size_t(40), sizeof(ZAMOKU_ImageHeader), good.size() - 4})
        for (int users : {0, 1}) {
            DictPtr d(ZAMOKU_Dict_new());
            std::string path = file(fresh_name(), good.substr(0, keep));
            ZAMOKU_ClearError();
            EXPECT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), users), 0) << keep << " bytes, users " << users;
            EXPECT_NE(std::string(ZAMOKU_GetError()).find(path), std::string::npos) << ZAMOKU_GetError();
            EXPECT_EQ(d->image_count, 0);
            EXPECT_EQ(d->map->count, 0);
        }
}

// The image written one reading at a time is the one laid out whole from
// the loaded map, byte for byte: readings repeated in a file, readings that
// a later file adds to, loose lines and the starter dictionary, in each
// encoding.  A write that cannot be made leaves the target as it was.
TEST_F(Image, TheStreamedImageIsTheWholeOne)
{
    const std::string starter = std::string(ZAMOKU_DATA_DIR) + "/starter.dict.";
    struct Case {
        const char *what;
        ZAMOKU_Encoding encoding;
        std::vector<std::string> texts;  // file contents, or a path after '@'
    };
    const Case cases[] = {
        {"one file", ZAMOKU_EUCJP, {small_dict}},
        {"a reading repeated", ZAMOKU_EUCJP, {"ka /a/\nki /b/\nka /c/a/\n;; note\nka /d/\n"}},
        {"a later file adds to readings", ZAMOKU_EUCJP, {small_dict, "ko /z2/z/\nna /n/\nka /k1/k9/\n", "na /n2/\n"}},
        {"loose lines after a full entry", ZAMOKU_EUCJP, {"ka /a/\nki/b/\nku c\n"}},
        {"an empty file among others", ZAMOKU_EUCJP, {"", small_dict}},
        {"the starter dictionary, EUC-JP", ZAMOKU_EUCJP, {"@" + starter + "eucjp"}},
        {"the starter dictionary, UTF-8", ZAMOKU_UTF8, {"@" + starter + "utf8"}},
        {"the starter dictionary, Shift_JIS", ZAMOKU_SJIS, {"@" + starter + "sjis"}},
    };
    TempDir dir("zamoku_stream");
    ASSERT_TRUE(dir.ok());
    for (const Case &c : cases) {
        EncodingScope enc(c.encoding);
        std::vector<std::string> paths;
        for (const std::string &t : c.texts)
            paths.push_back(t.starts_with('@') ? t.substr(1) : file(fresh_name() + ".dict", t));
        const std::string whole = image_of(paths);
        ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
        for (const std::string &p : paths) ASSERT_EQ(ZAMOKU_Dict_load(d, p.c_str(), 0), 1) << c.what;
        const char *why = nullptr;
        const std::string out = dir.path("streamed.img");
        ASSERT_TRUE(zamoku_write_image(d, out, &why)) << c.what << ": " << why;
        EXPECT_TRUE(read_file(out) == whole) << c.what;
        EXPECT_GT(header_of(whole).entries, 0u) << c.what;
    }

    // A target that is a directory: refused, and the dictionary let go.
    const std::string sub = dir.path("sub");
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(d, file("small.dict", small_dict).c_str(), 0), 1);
    const char *why = nullptr;
    EXPECT_FALSE(zamoku_write_image(d, sub, &why));
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, std::strerror(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(sub));
}

// The image tool replaces an image by renaming a new file over it: a
// dictionary that has the old one mapped keeps every word of it, and only
// the new file is left in the directory.  What is no regular file is
// refused, not replaced.
TEST_F(Image, TheWriterReplacesAnImageWithoutTouchingTheOldOne)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to replace a file while a program has it mapped";
#endif
    TempDir dir("zamoku_writer");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.path("system.img");
    const Chars ka = ascii("ka"), ko = ascii("ko"), sa = ascii("sa");
    ASSERT_TRUE(zamoku_write_atomically(path, image_of({file("small.dict", small_dict)})));
    ZAMOKU_FileInfo before, after;
    ASSERT_TRUE(zamoku_os_stat(path.c_str(), &before));
    DictPtr d(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), 0), 1);
    const std::string replacement = image_of({file("other.dict", "sa /s1/\n")});
    ASSERT_TRUE(zamoku_write_atomically(path, replacement));
    ASSERT_TRUE(zamoku_os_stat(path.c_str(), &after));
    EXPECT_NE(after.ino, before.ino) << "written in place";
    EXPECT_TRUE(read_file(path) == replacement);
    EXPECT_EQ(candidates(d.get(), ko.data()), "122./") << "first looked up after the rewrite";
    EXPECT_EQ(candidates(d.get(), ka.data()), "107.49./107.50./");
    EXPECT_EQ(candidates(d.get(), sa.data()), "none");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.dir())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"system.img"});

    const std::string sub = dir.path("sub");
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    errno = 0;
    EXPECT_FALSE(zamoku_write_atomically(sub, replacement));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(sub));
    EXPECT_FALSE(zamoku_write_atomically(dir.path("absent/x.img"), replacement));
    EXPECT_EQ(errno, ENOENT);
}

// --- candidates lent by an image --------------------------------------------

// A reading's candidates, each with where its text lies: "lent" when the
// element marks it borrowed and it lies in one of the dictionary's images,
// "own" when the list owns it, "stray" for a borrowed text outside them.
std::string lenders(ZAMOKU_Dictionary *dict, const ZAMOKU_Char *reading)
{
    ItemPtr item(ZAMOKU_Dict_get(dict, reading));
    if (item == nullptr) return "none";
    const ZAMOKU_StrList *list = zamoku_dict_item_list(item.get());
    std::string out;
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next) {
        bool inside = false;
        for (int i = 0; i < dict->image_count; i++) {
            const auto *base = static_cast<const char *>(dict->images[i].base);
            const auto *at = reinterpret_cast<const char *>(e->val);
            inside = inside || (at >= base && at < base + dict->images[i].size);
        }
        for (const ZAMOKU_Char *c = e->val; *c != 0; c++) out += static_cast<char>(*c);
        out += e->borrowed ? (inside ? ":lent " : ":stray ") : ":own ";
    }
    return out;
}

// A compiled system image lends its candidate texts in place; what would
// not outlive the list (a user image, let go after its load) or is no
// 0-terminated text of characters (a text image's bytes) is copied.  Where
// loads merge, each candidate keeps its first holder's text.
TEST_F(Image, ASystemImageLendsItsCandidatesInPlace)
{
    const std::string img = image_of({file("system.dict", "ka /k1/k2/\n")});
    const Chars ka = ascii("ka");
    struct {
        const char *what;
        std::vector<std::pair<std::string, int>> loads;  // contents, users; "@stream" loads img from a stream
        const char *expected;
    } cases[] = {
        {"a mapped system image", {{img, 0}}, "k1:lent k2:lent "},
        {"a system image from a stream", {{"@stream", 0}}, "k1:lent k2:lent "},
        {"a user image, let go after its load", {{img, 1}}, "k1:own k2:own "},
        {"a text system dictionary", {{"ka /k1/k2/\n", 0}}, "k1:own k2:own "},
        {"merged after a user text's list", {{"ka /u/k1/\n", 1}, {img, 0}}, "u:own k1:own k2:lent "},
        {"merged after a text image", {{"ka /k2/t/\n", 0}, {img, 0}}, "k2:own t:own k1:lent "},
        {"a user image after a system image", {{img, 0}, {image_of({file("u.dict", "ka /k3/k1/\n")}), 1}},
         "k1:lent k2:lent k3:own "},
    };
    for (const auto &c : cases) {
        DictPtr d(ZAMOKU_Dict_new());
        for (const auto &[bytes, users] : c.loads) {
            if (bytes == "@stream") {
                SDL_RWops *rw = SDL_RWFromConstMem(img.data(), static_cast<int>(img.size()));
                ASSERT_EQ(ZAMOKU_Dict_load_RW(d.get(), rw, 1, users), 1) << c.what;
            } else {
                ASSERT_EQ(ZAMOKU_Dict_load(d.get(), file(fresh_name(), bytes).c_str(), users), 1) << c.what;
            }
        }
        EXPECT_EQ(lenders(d.get(), ka.data()), c.expected) << c.what;
    }
}

// A record longer than a chunk of list elements is lent whole and in order;
// when memory runs out at any allocation of its first lookup, the lookup
// finds nothing and frees what it made (or does without what it could not
// have, such as the map's index), and the next one gets it all.
TEST_F(Image, ALongRecordIsLentWholeOrNotAtAll)
{
    constexpr int n = 5000;  // more than one 64 kB chunk of elements
    std::string text, expected;
    for (int i = 0; i < n; i++) {
        text += (i % 200 == 0 ? std::string(i == 0 ? "" : "\n") + "ka /" : "") + "c" + std::to_string(i) + "/";
        expected += "c" + std::to_string(i) + ":lent ";
    }
    const std::string img = file(fresh_name(), image_of({file("long.dict", text + "\n")}));
    const Chars ka = ascii("ka");
    static int handler_calls;
    ZAMOKU_set_error_func([](ZAMOKU_Error) { handler_calls++; });
    bool whole = false;
    int refused = 0;
    for (long fail = 1; !whole; fail++) {
        DictPtr d(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(d.get(), img.c_str(), 0), 1);
        handler_calls = 0;
        zamoku_fail_alloc_countdown = fail;
        // The lookup, and the list a change would make of the record it reads.
        ItemPtr item(ZAMOKU_Dict_get(d.get(), ka.data()));
        const ZAMOKU_StrList *list = item != nullptr ? zamoku_dict_item_list(item.get()) : nullptr;
        zamoku_fail_alloc_countdown = 0;
        whole = handler_calls == 0;  // every allocation of the lookup has failed once
        refused += list == nullptr;
        EXPECT_TRUE(list != nullptr || !whole) << "allocation " << fail;
        item.reset();
        EXPECT_EQ(lenders(d.get(), ka.data()), expected) << "after allocation " << fail << " failed";
        ASSERT_LT(fail, 50) << "a lookup that never ends its allocations";
    }
    EXPECT_GE(refused, 4) << "the key, the list's block and its element chunks each refuse the lookup or the list";
    ZAMOKU_set_error_func(nullptr);
}

// Committing moves a lent candidate without copying it, registering adds a
// word of the list's own, and the save writes both; the dictionary frees
// its own texts and none of the image's (the sanitizer and valgrind builds
// would see a wrong free or a leak).
TEST_F(Image, LentCandidatesAreMovedNotCopiedAndSaved)
{
    const std::string system = file(fresh_name(), image_of({file("system.dict", "ka /k1/k2/k3/\n")}));
    const std::string user = tmp_.path("user.dict");
    const Chars ka = ascii("ka"), k9 = ascii("k9");
    {
        DictPtr d(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(d.get(), system.c_str(), 0), 1);
        ItemPtr item(ZAMOKU_Dict_get(d.get(), ka.data()));
        ASSERT_NE(item, nullptr);
        ZAMOKU_DictItem_next(item.get());
        ZAMOKU_DictItem_next(item.get());
        const ZAMOKU_Char *k3 = ZAMOKU_DictItem_get_current(item.get());
        ZAMOKU_DictItem_commit(item.get());
        EXPECT_EQ(ZAMOKU_DictItem_get_current(item.get()), k3) << "the same text, moved";
        ASSERT_EQ(ZAMOKU_DictItem_register_word(item.get(), k9.data()), 1);
        EXPECT_EQ(lenders(d.get(), ka.data()), "k9:own k3:lent k1:lent k2:lent ");
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), user.c_str()), 1);
    }
    EXPECT_EQ(read_file(user), "ka /k9/k3/\n");
    DictPtr again(ZAMOKU_Dict_new());
    ASSERT_EQ(ZAMOKU_Dict_load(again.get(), user.c_str(), 1), 1);
    ASSERT_EQ(ZAMOKU_Dict_load(again.get(), system.c_str(), 0), 1);
    EXPECT_EQ(lenders(again.get(), ka.data()), "k9:own k3:own k1:lent k2:lent ");
}

// --- the same dictionary from text and from images --------------------------

// One step of a script run on both dictionaries: commit the candidate at a
// position, register a word, or give a new reading an empty entry and a word.
struct Step {
    enum { commit, register_word, new_reading } kind;
    Chars reading;
    int position;
    Chars word;
};

void run(ZAMOKU_Dictionary *d, const Step &s)
{
    if (s.kind == Step::new_reading) {
        ZAMOKU_Char *copy = ZAMOKU_Str_new(s.reading.data());
        if (!zamoku_dict_add_empty_reading(d, copy)) std::free(copy);
    }
    ItemPtr item(ZAMOKU_Dict_get(d, s.reading.data()));
    if (item == nullptr) return;
    for (int i = 0; i < s.position; i++) ZAMOKU_DictItem_next(item.get());
    if (s.kind != Step::commit) {
        ZAMOKU_DictItem_register_word(item.get(), s.word.data());
        ZAMOKU_DictItem_set_current(item.get(), s.word.data());
    }
    ZAMOKU_DictItem_commit(item.get());
}

// A script over one reading in n, taken in an order of their own, not the
// order in which the loads or the map hold them.
std::vector<Step> script_over(const std::vector<Chars> &readings, size_t n)
{
    std::vector<Step> steps;
    size_t size = readings.size();
    for (size_t k = 0; k < size / n + 1; k++) {
        size_t i = (k * 7919 + 13) % size;
        const Chars &r = readings[i];
        Chars word = r;
        word.insert(word.end() - 1, {'w', ZAMOKU_Char('0' + i % 10)});
        Chars fresh = r;
        fresh.insert(fresh.end() - 1, {'q', 'q'});
        switch (k % 3) {
        case 0: steps.push_back({Step::commit, r, static_cast<int>(i % 4), {}}); break;
        case 1: steps.push_back({Step::register_word, r, 1, word}); break;
        default: steps.push_back({Step::new_reading, fresh, 0, word}); break;
        }
    }
    return steps;
}

struct Source {
    std::string text;  // a dictionary file
    int users;
    bool as_image;     // loaded through its image
};

class Twins : public Image {
protected:
    // Loads the sources into a new dictionary, each as text or as its image.
    DictPtr load(const std::vector<Source> &sources, bool images)
    {
        DictPtr d(ZAMOKU_Dict_new());
        for (const Source &s : sources) {
            std::string path = s.text;
            if (images && s.as_image) {
                std::string &img = images_[s.text];
                if (img.empty()) img = image_of({s.text});
                path = file(fresh_name(), img);
            }
            EXPECT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), s.users), 1) << path;
        }
        EXPECT_EQ(mapped_images(d.get()) > 0, images);
        return d;
    }

    // Both ways of loading give the same candidates for every reading, and
    // after the script the same saved user dictionary.
    void expect_same(const std::vector<Source> &sources, size_t every, const char *what)
    {
        DictPtr text = load(sources, false), image = load(sources, true);
        std::vector<Chars> readings = readings_of(text.get());
        size_t differ = 0;
        for (const Chars &r : readings)
            if (!same_candidates(text.get(), image.get(), r.data()) && differ++ < 3)
                ADD_FAILURE() << what << ": reading " << r.size() - 1 << " chars: " << candidates(text.get(), r.data())
                              << " | " << candidates(image.get(), r.data());
        EXPECT_EQ(differ, 0u) << what;
        EXPECT_EQ(image->map->count, text->map->count) << what << ": the image has no reading the text lacks";

        // The script runs on dictionaries fresh from their loads, so that the
        // image's readings come into the map in the script's order.
        text = load(sources, false), image = load(sources, true);
        for (const Step &s : script_over(readings, every)) run(text.get(), s), run(image.get(), s);
        // Files of this encoding's own: one saved in another holds lines this
        // one cannot read, and no save replaces it.
        std::string enc = std::to_string(ZAMOKU_get_encoding());
        std::string a = tmp_.path("text.user." + enc), b = tmp_.path("image.user." + enc);
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(text.get(), a.c_str()), 1) << ZAMOKU_GetError();
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(image.get(), b.c_str()), 1) << ZAMOKU_GetError();
        std::string saved = read_file(a);
        EXPECT_GT(saved.size(), 0u) << what;
        EXPECT_TRUE(saved == read_file(b)) << what << ": the saved user dictionaries differ";
    }

    std::map<std::string, std::string> images_;
};

// Readings that share buckets, loaded from several files in turn: the saved
// file keeps the text loads' bucket order, newest first.
TEST_F(Twins, SmallDictionariesInEveryOrder)
{
    // Readings that crowd into a few buckets, some in every file and some
    // in one or two.
    std::map<uint32_t, std::vector<std::string>> by_bucket;
    for (char x = 'a'; x <= 'z'; x++)
        for (char y = 'a'; y <= 'z'; y++)
            for (char z = 'a'; z <= 'z'; z++) {
                std::string r{x, y, z};
                by_bucket[zamoku_hash_value(ascii(r).data()) % 10297].push_back(r);
            }
    std::string a, b, c;
    int n = 0, crowded = 0;
    for (const auto &[bucket, rs] : by_bucket) {
        if (rs.size() < 4) continue;
        if (crowded++ == 40) break;
        for (const std::string &r : rs) {
            n++;
            if (n % 3 != 0) a += r + " /" + r + "1/" + r + "2/\n";
            if (n % 4 != 1) b += r + " /" + r + "2/" + r + "3/\n";
            if (n % 5 != 2) c += r + " /" + r + "4/" + r + "1/\n";
        }
    }
    ASSERT_GE(n, 160);
    std::string fa = file("a.dict", a), fb = file("b.dict", b), fc = file("c.dict", c);
    struct {
        const char *what;
        std::vector<Source> sources;
    } cases[] = {
        {"one image", {{fa, 0, true}}},
        {"two images", {{fa, 0, true}, {fb, 0, true}}},
        {"text, image, text", {{fb, 1, false}, {fa, 0, true}, {fc, 0, false}}},
        {"image, text, image", {{fa, 0, true}, {fb, 0, false}, {fc, 0, true}}},
        {"a user image first", {{fc, 1, true}, {fa, 0, true}}},
        {"a user image last", {{fa, 0, true}, {fb, 1, true}}},
        {"the same image twice", {{fa, 0, true}, {fa, 0, true}}},
    };
    for (const auto &c : cases) expect_same(c.sources, 2, c.what);
}

// The characters of UTF-8 text, as a Str in UTF-8 mode.
Chars utf8_chars(const std::string &s)
{
    Chars out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ZAMOKU_Char v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; k++) v = v << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    out.push_back(0);
    return out;
}

// The image without its reading order, as version 1 was written.
std::string version_1(std::string img)
{
    ZAMOKU_ImageHeader h = header_of(img);
    img.resize(img.size() - size_t(h.ordered) * 4);
    h.version = 1;
    h.ordered = 0;
    h.file_size = img.size();
    std::memcpy(img.data(), &h, sizeof h);
    reseal(img);
    return img;
}

// Completion by an image's reading order offers what completion by the
// readings sorted at the first completion offers, over the same
// dictionaries loaded as text, as images with the order and as images of
// version 1, in several orders and mixes, for every prefix of every
// reading, and again after the user's choices and registrations.  Only the
// readings it walks come into the map.
TEST_F(Twins, CompletionByTheReadingOrderOffersWhatTheSortedReadingsOffer)
{
    EncodingScope enc(ZAMOKU_UTF8);
    const std::string sys = file("sys.utf8",
                                 "かんじ /漢字/感じ/\n"
                                 "き /木/気/\n"
                                 "かんじょう /感情/勘定/\n"
                                 "かk /書/\n"  // an okurigana entry completes nothing
                                 "かい /会/貝/\n"
                                 "からっぽ /\n"  // no words
                                 "なん /何/南/\n"
                                 "かいしゃ /会社/\n"
                                 "なに /何/\n"  // 何 offered once
                                 "きかい /機械/機会/\n"
                                 "abc /ABC/\n");
    const std::string more = file("more.utf8",
                                  "かいぎ /会議/\n"
                                  "かんじ /幹事/漢字/\n"
                                  "からっぽ /空っぽ/\n"  // its words from this file alone
                                  "きかい /奇怪/\n"
                                  "かいしゃ /会社/\n");
    const std::string user = file("user.utf8", "かんさい /関西/\nかいぎ /会議/\n");
    const std::string sys_img = file("sys.img", image_of({sys})), more_img = file("more.img", image_of({more}));
    const std::string sys_v1 = file("sys.v1.img", version_1(read_file(sys_img)));
    const std::string more_v1 = file("more.v1.img", version_1(read_file(more_img)));
    ASSERT_FALSE(verify_refuses(read_file(sys_v1))) << "a sound version 1 image";

    auto load_all = [&](const std::vector<std::pair<std::string, int>> &files) {
        DictPtr d(ZAMOKU_Dict_new());
        for (const auto &[path, users] : files) EXPECT_EQ(ZAMOKU_Dict_load(d.get(), path.c_str(), users), 1) << path;
        return d;
    };
    struct Layout {
        const char *what;
        std::vector<std::pair<std::string, int>> files;  // the first of a group is the text the others match
    };
    const std::vector<std::vector<Layout>> groups = {
        {{"text", {{sys, 0}, {more, 0}, {user, 1}}},
         {"images with the order", {{sys_img, 0}, {more_img, 0}, {user, 1}}},
         {"images of version 1", {{sys_v1, 0}, {more_v1, 0}, {user, 1}}},
         {"an image with the order, then text", {{sys_img, 0}, {more, 0}, {user, 1}}},
         {"version 1, then the order", {{sys_v1, 0}, {more_img, 0}, {user, 1}}}},
        {{"text, the user's first", {{user, 1}, {more, 0}, {sys, 0}}},
         {"images, the user's first", {{user, 1}, {more_img, 0}, {sys_img, 0}}},
         {"the same image twice", {{user, 1}, {more_img, 0}, {sys_img, 0}, {more_img, 0}}}},
    };
    const std::vector<Step> learning = {
        {Step::commit, utf8_chars("かんじょう"), 1, {}},
        {Step::register_word, utf8_chars("きかい"), 0, utf8_chars("器械")},
        {Step::new_reading, utf8_chars("かんき"), 0, utf8_chars("換気")},
        {Step::commit, utf8_chars("かい"), 1, {}},
    };
    int compared = 0;
    for (const auto &group : groups) {
        std::vector<DictPtr> dicts;
        for (const Layout &l : group) dicts.push_back(load_all(l.files));
        if (&group == &groups[0] && dicts.size() == 5) {
            // A completion brings in the readings it walks, no more; the
            // version 1 images' readings all come in at the first.
            ZAMOKU_Dictionary *ordered = dicts[1].get();
            const int before = ordered->map->count;
            EXPECT_EQ(before, 2) << "the user's readings";
            EXPECT_EQ(completions(ordered, utf8_chars("きか").data()), "きかい:機械 きかい:機会 きかい:奇怪 ");
            EXPECT_EQ(ordered->map->count, before + 1);
            EXPECT_EQ(completions(dicts[2].get(), utf8_chars("きか").data()), "きかい:機械 きかい:機会 きかい:奇怪 ");
            EXPECT_EQ(dicts[2]->map->count, 13) << "every reading";
        }
        // Plain lookups first: an image's record then stands in the map
        // unchanged, its candidates read in place.
        for (DictPtr &d : dicts)
            for (const char *r : {"きかい", "かんじょう", "なに"}) ItemPtr(ZAMOKU_Dict_get(d.get(), utf8_chars(r).data()));
        for (size_t step = 0; step <= learning.size(); step++) {
            if (step > 0)
                for (DictPtr &d : dicts) run(d.get(), learning[step - 1]);
            std::vector<Chars> prefixes = {utf8_chars("ぬ"), utf8_chars("かんじょうき")};
            for (const Chars &r : readings_of(dicts[0].get()))
                for (size_t n = 1; n < r.size(); n++) {
                    Chars p(r.begin(), r.begin() + n);
                    p.push_back(0);
                    prefixes.push_back(p);
                }
            for (const Chars &p : prefixes) {
                std::string want = completions(dicts[0].get(), p.data());
                for (size_t k = 1; k < dicts.size(); k++, compared++)
                    EXPECT_EQ(completions(dicts[k].get(), p.data()), want)
                        << group[k].what << ", after " << step << " steps, prefix of " << p.size() - 1;
            }
        }
    }
    EXPECT_GT(compared, 300);
    // A user image loaded after a completion: its readings, let go with the
    // image once they are in the map, are offered as the text's are.
    {
        const std::string user_img = file("user.img", image_of({user}));
        DictPtr text = load_all({{sys, 0}}), image = load_all({{sys_img, 0}});
        const Chars ka = utf8_chars("か");
        EXPECT_EQ(completions(image.get(), ka.data()), completions(text.get(), ka.data()));
        ASSERT_EQ(ZAMOKU_Dict_load(text.get(), user.c_str(), 1), 1);
        ASSERT_EQ(ZAMOKU_Dict_load(image.get(), user_img.c_str(), 1), 1);
        EXPECT_EQ(completions(image.get(), ka.data()), completions(text.get(), ka.data()));
        EXPECT_NE(completions(image.get(), ka.data()).find("かんさい:関西"), std::string::npos);
    }
    // The order of the text: what the user chose first, then the files'.
    DictPtr d = load_all(groups[0][1].files);
    for (const Step &s : learning) run(d.get(), s);
    EXPECT_EQ(completions(d.get(), utf8_chars("かん").data()),
              "かんじょう:勘定 かんじょう:感情 かんさい:関西 かんき:換気 かんじ:漢字 かんじ:感じ かんじ:幹事 ");
}

TEST_F(Twins, LargeDictionaryInEachEncoding)
{
    struct {
        ZAMOKU_Encoding enc;
        const char *name;
    } encodings[] = {{ZAMOKU_EUCJP, "eucjp"}, {ZAMOKU_UTF8, "utf8"}, {ZAMOKU_SJIS, "sjis"}};
    for (const auto &e : encodings) {
        EncodingScope enc(e.enc);
        std::string ipadic = std::string(ZAMOKU_DATA_DIR) + "/ipadic." + e.name + ".dict";
        std::string starter = std::string(ZAMOKU_DATA_DIR) + "/starter.dict." + e.name;
        // A user dictionary of some of its readings, with words of its own
        // and words the large dictionary has too.
        std::string user;
        {
            DictPtr d(ZAMOKU_Dict_new());
            ASSERT_EQ(ZAMOKU_Dict_load(d.get(), ipadic.c_str(), 0), 1);
            char text[1000];
            size_t n = 0;
            for (int i = 0; i < d->map->table_size; i += 13)
                for (const ZAMOKU_HashElement *h = d->map->table[i]; h != nullptr; h = h->next, n++) {
                    const ZAMOKU_ListElement *last = h->vals->end->prev;
                    if (last == h->vals->begin || ZAMOKU_Str_to_cstr(h->key, text, sizeof text) == nullptr) continue;
                    user += std::string(text) + " /u" + std::to_string(n) + "/";
                    if (ZAMOKU_Str_to_cstr(last->val, text, sizeof text) != nullptr) user += std::string(text) + "/";
                    user += "\n";
                }
            user += "zzq /mine/\n";
        }
        std::string user_file = file(std::string("user.") + e.name, user);
        expect_same({{ipadic, 0, true}}, 997, e.name);
        expect_same({{user_file, 1, false}, {ipadic, 0, true}, {starter, 0, false}}, 499, e.name);
        expect_same({{user_file, 1, false}, {ipadic, 0, true}, {starter, 0, true}}, 499, e.name);
    }
}

// --- an item that reads its record in place ---------------------------------------

// The first lookup of a reading that a system image alone gives reads the
// image's record where it lies, and the entry's list is made only when
// something changes or adds to it.  Each row is a script on items over one
// reading, run on the image and on the same text loaded as text, whose items
// walk a list from the start: both must give the same trace, which must be
// the row's; and on the image the entry must have its list made or not, as
// the row says.  Steps: n next, p prev, r reset, s=W set_current, c commit,
// g=W register W; m, M and u load a text system dictionary, a second image
// and a user dictionary that add to the reading; B and A switch to a
// second item (got then) and back; save writes a user file and traces it.
// A step traces the current candidate, its count, ^ at the first and $ at
// the last.  The second candidate's text, a 1 then z, holds a character
// whose value is its distance from the text's end, which a walk back must
// not take for the text's length.
struct ViewCase {
    const char *name;
    const char *reading;
    const char *script;
    const char *trace;
    bool made;  // the entry has its list afterwards
};

const ViewCase view_cases[] = {
    {"walk forward", "ka", "n n n n", "k1@0^ ^Az@1 k3@2 k4@3$ k4@3$", false},
    {"walk back", "ka", "n n n p p p p", "k1@0^ ^Az@1 k3@2 k4@3$ k3@2 ^Az@1 k1@0^ k1@0^", false},
    {"reset and set current", "ka", "n n r s=k4 s=nope p", "k1@0^ ^Az@1 k3@2 k1@0^ k4@3$ k4@3$ k3@2", false},
    {"set current then commit", "ka", "s=k4 c n", "k1@0^ k4@3$ k4@0^ k1@1", true},
    {"commit then walk", "ka", "n n c n n n p", "k1@0^ ^Az@1 k3@2 k3@0^ k1@1 ^Az@2 k4@3$ ^Az@2", true},
    {"register then walk", "ka", "n g=k9 p p n n n n", "k1@0^ ^Az@1 ^Az@2 k1@1 k9@0^ k1@1 ^Az@2 k3@3 k4@4$", true},
    {"a text dictionary merges after the lookup", "ka", "n n m n n p", "k1@0^ ^Az@1 k3@2 k3@2 k4@3 k5@4$ k4@3", true},
    {"an image merges after the lookup", "ka", "n n M n n p", "k1@0^ ^Az@1 k3@2 k3@2 k4@3 k5@4$ k4@3", true},
    {"a user dictionary merges after the lookup", "ka", "n n u n n save",
     "k1@0^ ^Az@1 k3@2 k3@2 k4@3 k6@4$ file[ka /k3/k6/\n]", true},
    {"another item commits", "ka", "n n B n n n c A n p",
     "k1@0^ ^Az@1 k3@2 k1@0^ ^Az@1 k3@2 k4@3$ k4@0^ k3@3$ k3@3$ ^Az@2", true},
    {"save after a walk alone", "ka", "n n p save", "k1@0^ ^Az@1 k3@2 ^Az@1 file[]", false},
    {"save after a commit", "ka", "n n n c save", "k1@0^ ^Az@1 k3@2 k4@3$ k4@0^ file[ka /k4/\n]", true},
    {"no candidates", "ku", "n p c g=k9 n", "none@0^$ none@0^$ none@0^$ none@0^$ k9@0^$ k9@0^$", true},
};

void PrintTo(const ViewCase &c, std::ostream *os) { *os << c.name; }

class ItemView : public Image, public ::testing::WithParamInterface<ViewCase> {
protected:
    std::string where(ZAMOKU_DictionaryItem *item)
    {
        std::string out;
        const ZAMOKU_Char *c = ZAMOKU_DictItem_get_current(item);
        for (; c != nullptr && *c != 0; c++) out += *c < 0x20 ? std::string("^") + char('@' + *c) : std::string(1, char(*c));
        if (c == nullptr) out = "none";
        out += "@" + std::to_string(ZAMOKU_DictItem_get_count(item));
        if (ZAMOKU_DictItem_is_begin(item)) out += "^";
        if (ZAMOKU_DictItem_is_end(item)) out += "$";
        return out;
    }

    // The row's script on a dictionary of system (an image or a text file),
    // the others loaded as its steps say; the trace, and in *made whether
    // the reading's entry has its list at the end.
    std::string run(const ViewCase &c, const std::string &system, bool image, bool *made)
    {
        const std::string second = image ? second_image_ : second_text_;
        DictPtr d(ZAMOKU_Dict_new());
        EXPECT_EQ(ZAMOKU_Dict_load(d.get(), system.c_str(), 0), 1);
        const Chars reading = ascii(c.reading);
        ItemPtr a(ZAMOKU_Dict_get(d.get(), reading.data())), b;
        if (a == nullptr) return "no item";
        ZAMOKU_DictionaryItem *item = a.get();
        std::string trace = where(item);
        std::istringstream steps(c.script);
        for (std::string step; steps >> step;) {
            const Chars word = ascii(step.size() > 2 ? step.substr(2) : "");
            if (step == "n") ZAMOKU_DictItem_next(item);
            else if (step == "p") ZAMOKU_DictItem_prev(item);
            else if (step == "r") ZAMOKU_DictItem_reset(item);
            else if (step == "c") ZAMOKU_DictItem_commit(item);
            else if (step.rfind("s=", 0) == 0) ZAMOKU_DictItem_set_current(item, word.data());
            else if (step.rfind("g=", 0) == 0) EXPECT_EQ(ZAMOKU_DictItem_register_word(item, word.data()), 1);
            else if (step == "m") EXPECT_EQ(ZAMOKU_Dict_load(d.get(), second_text_.c_str(), 0), 1);
            else if (step == "M") EXPECT_EQ(ZAMOKU_Dict_load(d.get(), second.c_str(), 0), 1);
            else if (step == "u") EXPECT_EQ(ZAMOKU_Dict_load(d.get(), user_.c_str(), 1), 1);
            else if (step == "A") item = a.get();
            else if (step == "B") {
                if (b == nullptr) b.reset(ZAMOKU_Dict_get(d.get(), reading.data()));
                item = b.get();
            } else if (step == "save") {
                const std::string out = tmp_.path(std::string("saved.") + (image ? "image" : "text"));
                std::remove(out.c_str());
                EXPECT_EQ(ZAMOKU_Dict_save_user_dict(d.get(), out.c_str()), 1);
                trace += " file[" + read_file(out) + "]";
                continue;
            }
            trace += " " + where(item);
        }
        const ZAMOKU_HashElement *e = zamoku_map_entry(d->map, reading.data());
        *made = e != nullptr && e->vals != nullptr;
        return trace;
    }

    void SetUp() override
    {
        Image::SetUp();
        system_text_ = file("view.dict", "ka /k1/\x01z/k3/k4/\nki /x/\nku /\n");
        system_image_ = file(fresh_name(), image_of({system_text_}));
        second_text_ = file("second.dict", "ka /k5/k1/\n");
        second_image_ = file(fresh_name(), image_of({second_text_}));
        user_ = file("user.dict", "ka /k6/k3/\n");
    }

    std::string system_text_, system_image_, second_text_, second_image_, user_;
};

TEST_P(ItemView, WalksTheRecordAsTheListAndMakesTheListOnlyForAChange)
{
    const ViewCase &c = GetParam();
    bool made_from_image = false, made_from_text = false;
    EXPECT_EQ(run(c, system_image_, true, &made_from_image), c.trace) << "from the image";
    EXPECT_EQ(run(c, system_text_, false, &made_from_text), c.trace) << "from the text";
    EXPECT_EQ(made_from_image, c.made);
    EXPECT_TRUE(made_from_text) << "a text dictionary's entries always have their lists";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ItemView, ::testing::ValuesIn(view_cases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p != 0; p++) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A commit that needs the list made while memory runs out changes nothing:
// the item still reads the record at the same candidate, and a commit once
// memory is back moves it to the front.
TEST_F(Image, ACommitThatCannotMakeTheListLeavesTheItemInPlace)
{
    const std::string img = file(fresh_name(), image_of({file("small.dict", small_dict)}));
    const Chars ke = ascii("ke");
    static int handler_calls;
    ZAMOKU_set_error_func([](ZAMOKU_Error) { handler_calls++; });
    int refused = 0;
    for (long fail = 1, done = 0; !done; fail++) {
        DictPtr d(ZAMOKU_Dict_new());
        ASSERT_EQ(ZAMOKU_Dict_load(d.get(), img.c_str(), 0), 1);
        ItemPtr item(ZAMOKU_Dict_get(d.get(), ke.data()));
        ASSERT_NE(item, nullptr);
        ZAMOKU_DictItem_next(item.get());
        const ZAMOKU_Char *y2 = ZAMOKU_DictItem_get_current(item.get());
        handler_calls = 0;
        zamoku_fail_alloc_countdown = fail;
        ZAMOKU_DictItem_commit(item.get());
        zamoku_fail_alloc_countdown = 0;
        done = handler_calls == 0;  // every allocation of the commit has failed once
        const bool moved = ZAMOKU_DictItem_get_count(item.get()) == 0;
        EXPECT_EQ(ZAMOKU_DictItem_get_current(item.get()), y2) << "allocation " << fail;
        if (!moved) {
            refused++;
            EXPECT_EQ(item->kanji, nullptr) << "still a view after allocation " << fail << " failed";
            EXPECT_EQ(candidates(d.get(), ke.data()), "121.49./121.50./121.51./") << "allocation " << fail;
            ZAMOKU_DictItem_commit(item.get());
            EXPECT_EQ(ZAMOKU_DictItem_get_count(item.get()), 0);
        }
        EXPECT_EQ(candidates(d.get(), ke.data()), "121.50./+121.49./121.51./") << "allocation " << fail;
        ASSERT_LT(fail, 20);
    }
    EXPECT_GE(refused, 2) << "the list's block and its elements each refuse the commit";
    ZAMOKU_set_error_func(nullptr);
}

} // namespace
