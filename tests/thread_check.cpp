// SPDX-License-Identifier: Zlib
// Two threads, first with two dictionaries: one thread loads dictionaries
// (text and image) and deletes them again while the other types, converts
// and commits in contexts over dictionaries of its own, whose readings come
// from an image as they are converted.  Then with one dictionary, which is
// misuse: one thread looks readings up, commits and saves through it while
// the other types into a context over it.  Every call must work or be
// refused, and the dictionary must come out whole.  Built with
// ThreadSanitizer, a race between the threads fails the run; in every build
// the typed lines and the shared dictionary are checked.
//   thread_check ROMKANA.utf8 STARTER.dict.utf8 STARTER.dict.utf8.img
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "dictionary.h"

namespace {

std::atomic<int> failures{0}, ready{0}, ready_shared{0};

// Both threads start their work together.
void wait_for_both(std::atomic<int> &ready)
{
    ready++;
    while (ready.load() < 2) std::this_thread::yield();
}

void loader(const char *text, const char *image)
{
    wait_for_both(ready);
    for (int round = 0; round < 60; round++) {
        ZAMOKU_Dictionary *d = ZAMOKU_Dict_new();
        if (ZAMOKU_Dict_load(d, text, 1) != 1 || ZAMOKU_Dict_load(d, image, 0) != 1) failures++;
        static const ZAMOKU_Char reading[] = {0x304B, 0x3093, 0x3058, 0};  // かんじ
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(d, reading);
        if (item == nullptr) failures++;
        else ZAMOKU_DictItem_commit(item), ZAMOKU_DictItem_delete(item);
        ZAMOKU_Dict_delete(d);
    }
}

// Types words that convert, each committed with its first candidate.
void typist(ZAMOKU_RomKanaRuleTable *rules, ZAMOKU_Keybind *keys, const char *image)
{
    const char *expected = "\xE6\xBC\xA2\xE5\xAD\x97\xE5\x8D\x83\xE4\xB8\x87\xE5\x84\x84"  // 漢字千万億
                           "\xE7\x99\xBE\xE5\x8D\x81\xE4\xB8\x80\xE3\x81\xA4";            // 百十一つ
    wait_for_both(ready);
    for (int round = 0; round < 60; round++) {
        ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
        if (ZAMOKU_Dict_load(dict, image, 0) != 1) failures++;
        ZAMOKU_Context *c = ZAMOKU_Context_new(dict, rules, keys, 1);
        for (const char *k = "Kanji \rSen \rMan \rOku \rHyaku \rJuu \rHitotsu \r"; *k != 0; k++)
            ZAMOKU_Context_input_key(c, *k);
        char line[256];
        ZAMOKU_Context_get_str(c, line, sizeof line);
        if (std::strcmp(line, expected) != 0) {
            std::fprintf(stderr, "thread_check: typed \"%s\"\n", line);
            failures++;
        }
        ZAMOKU_Context_delete(c);
        ZAMOKU_Dict_delete(dict);
    }
}


// --- one dictionary on two threads ---------------------------------------------

constexpr const char *refused_message = "dictionary in use on another thread";
constexpr int max_tries = 1000000;  // refusals in a row before a call counts as stuck
constexpr int looker_rounds = 150;
constexpr int typist_rounds = 25;

// How the calls of one thread ended.
struct Outcomes {
    long worked = 0, refused = 0;
};

// Makes one call: true when it worked, false when it was refused.  A
// message other than the refusal is a failure.
template <class Call>
bool attempt(Outcomes &o, Call call)
{
    ZAMOKU_ClearError();
    call();
    const char *message = ZAMOKU_GetError();
    if (message[0] == 0) {
        o.worked++;
        return true;
    }
    o.refused++;
    if (std::strcmp(message, refused_message) != 0) {
        std::fprintf(stderr, "thread_check: a call failed with \"%s\"\n", message);
        failures++;
    }
    return false;
}

// Makes a call until it is let through, as a release must be.
template <class Call>
void until_done(Outcomes &o, Call call)
{
    for (int tries = 0; tries < max_tries; tries++) {
        if (attempt(o, call)) return;
        std::this_thread::yield();
    }
    std::fprintf(stderr, "thread_check: a call was refused %d times running\n", max_tries);
    failures++;
}

// Looks up readings the typist never types, commits their second candidate,
// registers a word now and then and saves.
void looker(ZAMOKU_Dictionary *dict, const char *save_path, Outcomes &o)
{
    static const ZAMOKU_Char readings[][3] = {
        {0x304D, 0},          // き
        {0x306F, 0x306A, 0},  // はな
        {0x3044, 0x3057, 0},  // いし
        {0x306F, 0x3057, 0},  // はし
        {0x3042, 0x3081, 0},  // あめ
    };
    wait_for_both(ready_shared);
    for (int round = 0; round < looker_rounds; round++) {
        for (const ZAMOKU_Char *reading : readings) {
            ZAMOKU_DictionaryItem *item = nullptr;
            until_done(o, [&] { item = ZAMOKU_Dict_get(dict, reading); });
            if (item == nullptr) {
                std::fprintf(stderr, "thread_check: a reading of the dictionary was not found\n");
                failures++;
                continue;
            }
            attempt(o, [&] { ZAMOKU_DictItem_next(item); });
            const ZAMOKU_Char *current = nullptr;
            if (attempt(o, [&] { current = ZAMOKU_DictItem_get_current(item); }) && current == nullptr) failures++;
            if (round % 10 == 0) {
                const ZAMOKU_Char word[] = {0x8A9E, static_cast<ZAMOKU_Char>('A' + round / 10), 0};  // 語A, 語B, ...
                attempt(o, [&] { ZAMOKU_DictItem_register_word(item, word); });
            }
            attempt(o, [&] { ZAMOKU_DictItem_commit(item); });
            until_done(o, [&] { ZAMOKU_DictItem_delete(item); });
        }
        if (round % 30 == 0) {
            int saved = 0;
            if (attempt(o, [&] { saved = ZAMOKU_Dict_save_user_dict(dict, save_path); }) && saved != 1) {
                std::fprintf(stderr, "thread_check: a save was let through and failed\n");
                failures++;
            }
        }
    }
}

// Types words into a context over the shared dictionary, reading its state
// after every key; a word whose keys all went through must give its line.
void shared_typist(ZAMOKU_Dictionary *dict, ZAMOKU_RomKanaRuleTable *rules, ZAMOKU_Keybind *keys, Outcomes &o)
{
    static const struct {
        const char *keys, *line;
    } words[] = {
        {"Kanji \r", "\xE6\xBC\xA2\xE5\xAD\x97"}, {"Sen \r", "\xE5\x8D\x83"},   {"Man \r", "\xE4\xB8\x87"},
        {"Oku \r", "\xE5\x84\x84"},              {"Hyaku \r", "\xE7\x99\xBE"}, {"Juu \r", "\xE5\x8D\x81"},
        {"Hitotsu \r", "\xE4\xB8\x80\xE3\x81\xA4"},
    };
    wait_for_both(ready_shared);
    ZAMOKU_Context *c = nullptr;
    until_done(o, [&] { c = ZAMOKU_Context_new(dict, rules, keys, 1); });
    if (c == nullptr) {
        failures++;
        return;
    }
    for (int round = 0; round < typist_rounds; round++) {
        for (const auto &w : words) {
            for (int tries = 0;; tries++) {
                if (tries == max_tries) {
                    std::fprintf(stderr, "thread_check: \"%s\" was never typed whole\n", w.keys);
                    failures++;
                    break;
                }
                until_done(o, [&] { ZAMOKU_Context_clear(c); });
                bool whole = true;
                for (const char *k = w.keys; *k != 0; k++) {
                    whole = attempt(o, [&] { ZAMOKU_Context_input_key(c, *k); }) && whole;
                    attempt(o, [&] { ZAMOKU_Context_get_display_Str(c); });
                    attempt(o, [&] { ZAMOKU_Context_get_minibuffer_Str(c); });
                    attempt(o, [&] { ZAMOKU_Context_get_candidate_count(c); });
                }
                if (!whole) continue;  // a key was dropped: type the word again
                char line[64] = "";
                until_done(o, [&] { ZAMOKU_Context_get_str(c, line, sizeof line); });
                if (std::strcmp(line, w.line) != 0) {
                    std::fprintf(stderr, "thread_check: \"%s\" typed \"%s\"\n", w.keys, line);
                    failures++;
                }
                break;
            }
        }
    }
    until_done(o, [&] { ZAMOKU_Context_delete(c); });
}

// Every list walks the same forward and back and offers each candidate
// once, and the map's pools hold as many nodes as the map links.
bool is_whole(ZAMOKU_Dictionary *dict)
{
    const ZAMOKU_Map *map = dict->map;
    long entries = 0, elements = 0, in_place = 0;
    for (int b = 0; b < map->table_size; b++)
        for (const ZAMOKU_HashElement *e = map->table[b]; e != nullptr; e = e->next, entries++) {
            const ZAMOKU_StrList *list = e->vals;
            if (list == nullptr) {  // read in place from the image: it names its record instead
                if (e->record == nullptr) return false;
                in_place++;
                continue;
            }
            if (list->begin->prev != nullptr || list->end->next != nullptr) return false;
            for (const ZAMOKU_ListElement *x = list->begin->next; x != list->end; x = x->next, elements++) {
                if (x->prev->next != x || x->next->prev != x || x->val == nullptr) return false;
                for (const ZAMOKU_ListElement *y = list->begin->next; y != x; y = y->next)
                    if (ZAMOKU_str_equal(x->val, y->val)) return false;
            }
        }
    return entries == map->count && map->entries.live == entries && map->lists.blocks.live == entries - in_place &&
           map->lists.elements.live == elements;
}

// The candidates of list marked for saving, in order.
std::basic_string<ZAMOKU_Char> saved_of(const ZAMOKU_StrList *list)
{
    std::basic_string<ZAMOKU_Char> out;
    for (const ZAMOKU_ListElement *e = list->begin->next; e != list->end; e = e->next)
        if (e->save != 0) out.append(e->val).push_back('/');
    return out;
}

// A save of the dictionary, read back, holds what the dictionary marked
// for saving, entry by entry.
bool saves_whole(ZAMOKU_Dictionary *dict, const char *path)
{
    if (ZAMOKU_Dict_save_user_dict(dict, path) != 1) return false;
    ZAMOKU_Dictionary *back = ZAMOKU_Dict_new();
    bool ok = back != nullptr && ZAMOKU_Dict_load(back, path, 1) == 1;
    int with_saved = 0;
    for (int b = 0; ok && b < dict->map->table_size; b++)
        for (const ZAMOKU_HashElement *e = dict->map->table[b]; ok && e != nullptr; e = e->next) {
            const ZAMOKU_StrList *list = zamoku_dict_values(dict, const_cast<ZAMOKU_HashElement *>(e));
            ok = list != nullptr;
            std::basic_string<ZAMOKU_Char> ours = ok ? saved_of(list) : std::basic_string<ZAMOKU_Char>();
            if (ours.empty()) continue;
            with_saved++;
            const ZAMOKU_HashElement *theirs = zamoku_map_entry(back->map, e->key);
            ok = theirs != nullptr && saved_of(theirs->vals) == ours;
        }
    ok = ok && back->map->count == with_saved;
    ZAMOKU_Dict_delete(back);
    return ok;
}

// One dictionary used from two threads at once: every call works or is
// refused, and the dictionary is whole afterwards.
void shared_dictionary(ZAMOKU_RomKanaRuleTable *rules, ZAMOKU_Keybind *keys, const char *image)
{
    std::string dir = (std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp");
    dir += "/thread_check_XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        failures++;
        return;
    }
    std::string save_path = dir + "/user.dict";
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    if (dict == nullptr || ZAMOKU_Dict_load(dict, image, 0) != 1) {
        failures++;
        return;
    }
    Outcomes looked, typed;
    std::thread a(looker, dict, save_path.c_str(), std::ref(looked));
    std::thread b(shared_typist, dict, rules, keys, std::ref(typed));
    a.join();
    b.join();
    std::printf("thread_check: one dictionary: looker %ld calls worked, %ld refused; typist %ld worked, %ld refused\n",
                looked.worked, looked.refused, typed.worked, typed.refused);
    if (!is_whole(dict)) {
        std::fprintf(stderr, "thread_check: the shared dictionary's lists or pools are broken\n");
        failures++;
    } else if (!saves_whole(dict, save_path.c_str())) {
        std::fprintf(stderr, "thread_check: the shared dictionary does not save whole\n");
        failures++;
    }
    ZAMOKU_Dict_delete(dict);
    std::string lock = save_path + ".lock";
    unlink(lock.c_str());
    unlink(save_path.c_str());
    rmdir(dir.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) return 2;
    ZAMOKU_set_encoding(ZAMOKU_UTF8);  // the one setting the threads share, made before they start
    ZAMOKU_RomKanaRuleTable *rules = ZAMOKU_RomKanaRuleTable_new(argv[1]);
    ZAMOKU_Keybind *keys = ZAMOKU_Keybind_new();
    if (rules == nullptr || keys == nullptr) return 2;
    ZAMOKU_Keybind_set_default_key(keys);

    std::thread a(loader, argv[2], argv[3]);
    std::thread b(typist, rules, keys, argv[3]);
    a.join();
    b.join();
    shared_dictionary(rules, keys, argv[3]);

    ZAMOKU_Keybind_delete(keys);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    if (failures != 0) std::fprintf(stderr, "thread_check: %d failures\n", failures.load());
    return failures != 0;
}
