// SPDX-License-Identifier: Zlib
// Two threads, two dictionaries: one thread loads dictionaries (text and
// image) and deletes them again while the other types, converts and commits
// in contexts over dictionaries of its own, whose readings come from an image
// as they are converted.  Built with ThreadSanitizer, a race between them
// fails the run; in every build the typed lines are checked.
//   thread_check ROMKANA.utf8 STARTER.dict.utf8 STARTER.dict.utf8.img
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "zamoku.h"

namespace {

std::atomic<int> failures{0}, ready{0};

// Both threads start their work together.
void wait_for_both()
{
    ready++;
    while (ready.load() < 2) std::this_thread::yield();
}

void loader(const char *text, const char *image)
{
    wait_for_both();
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
    wait_for_both();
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

    ZAMOKU_Keybind_delete(keys);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    if (failures != 0) std::fprintf(stderr, "thread_check: %d failures\n", failures.load());
    return failures != 0;
}
