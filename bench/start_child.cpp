// SPDX-License-Identifier: Zlib
// The child processes of the start-up benchmark, each a fresh process:
//   start_child none                 starts and exits: the floor of the others
//   start_child zamoku DICT          loads DICT (UTF-8, an image or a text file)
//                                    and prints the first candidate of かんじ
//   start_child anthy                the same reading converted by anthy
//   start_child rss DICT             prints the private memory (RssAnon, kB)
//                                    before and after the load and lookup
#include <anthy/anthy.h>

#include <cstdio>
#include <cstring>

#include "zamoku.h"

namespace {

const ZAMOKU_Char kanji_reading[] = {0x304B, 0x3093, 0x3058, 0};

long rss_anon_kb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f != nullptr && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
    if (f != nullptr) std::fclose(f);
    return kb;
}

// Loads dict and prints the first candidate (to stderr when asked); false
// when there is none.
bool zamoku_first_candidate(const char *dict_path, FILE *out = stdout)
{
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    if (ZAMOKU_Dict_load(dict, dict_path, 0) != 1) return false;
    ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, kanji_reading);
    char text[256];
    if (item == nullptr || ZAMOKU_Str_to_cstr(ZAMOKU_DictItem_get_current(item), text, sizeof text) == nullptr)
        return false;
    std::fprintf(out, "%s\n", text);
    return true;  // a program at its start goes on using the dictionary: nothing is freed
}

bool anthy_first_candidate()
{
    if (anthy_init() != 0) return false;
    anthy_context_t ac = anthy_create_context();
    if (ac == nullptr) return false;
    anthy_context_set_encoding(ac, ANTHY_UTF8_ENCODING);
    char text[256];
    if (anthy_set_string(ac, "\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98") != 0 ||
        anthy_get_segment(ac, 0, 0, text, sizeof text) < 0)
        return false;
    std::puts(text);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "none") == 0) return 0;
    if (argc == 3 && std::strcmp(argv[1], "zamoku") == 0) return zamoku_first_candidate(argv[2]) ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "anthy") == 0) return anthy_first_candidate() ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "rss") == 0) {
        long before = rss_anon_kb();
        if (!zamoku_first_candidate(argv[2], stderr)) return 1;
        std::printf("%ld %ld\n", before, rss_anon_kb());
        return 0;
    }
    return 2;
}
