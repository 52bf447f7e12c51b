// SPDX-License-Identifier: Zlib
// What the typing benchmarks' contexts share: the UTF-8 rule file, an empty
// dictionary and the default bindings, opened once by main.
#ifndef ZAMOKU_TYPING_PARTS_H
#define ZAMOKU_TYPING_PARTS_H

#include <cstdio>
#include <string>

#include "zamoku.h"

struct TypingParts {
    ZAMOKU_RomKanaRuleTable *table = nullptr;
    ZAMOKU_Dictionary *dict = nullptr;
    ZAMOKU_Keybind *keybind = nullptr;

    // Makes UTF-8 current and opens them: false, with a message naming
    // who, when the rule file cannot be read.
    bool open(const char *who)
    {
        ZAMOKU_set_encoding(ZAMOKU_UTF8);
        std::string path = std::string(ZAMOKU_DATA_DIR) + "/romkana.utf8";
        table = ZAMOKU_RomKanaRuleTable_new(path.c_str());
        if (table == nullptr) {
            std::fprintf(stderr, "%s: cannot open %s\n", who, path.c_str());
            return false;
        }
        dict = ZAMOKU_Dict_new();
        keybind = ZAMOKU_Keybind_new();
        ZAMOKU_Keybind_set_default_key(keybind);
        return true;
    }

    void close()
    {
        ZAMOKU_Keybind_delete(keybind);
        ZAMOKU_Dict_delete(dict);
        ZAMOKU_RomKanaRuleTable_delete(table);
    }

    // A context over them, without the minibuffer.
    ZAMOKU_Context *context() const { return ZAMOKU_Context_new(dict, table, keybind, 0); }
};

#endif
