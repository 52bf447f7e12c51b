// SPDX-License-Identifier: Zlib
// What the fuzz targets that drive a context start from: the project's rule
// file and starter dictionary in each encoding, and the default bindings.
#ifndef ZAMOKU_FUZZ_CONTEXT_H
#define ZAMOKU_FUZZ_CONTEXT_H

#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "zamoku.h"

struct ContextParts {
    ZAMOKU_RomKanaRuleTable *table[3];  // by ZAMOKU_Encoding
    std::string dict_path[3];
    ZAMOKU_Keybind *keybind;
};

// Read once a process.
inline const ContextParts &context_parts()
{
    static const ContextParts parts = [] {
        ContextParts p{};
        static const char *const names[] = {"eucjp", "utf8", "sjis"};
        for (int e = 0; e < 3; e++) {
            ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(e));
            p.table[e] = ZAMOKU_RomKanaRuleTable_new((std::string(ZAMOKU_DATA_DIR) + "/romkana." + names[e]).c_str());
            CHECK(p.table[e] != nullptr);
            p.dict_path[e] = std::string(ZAMOKU_DATA_DIR) + "/starter.dict." + names[e];
        }
        p.keybind = ZAMOKU_Keybind_new();
        CHECK(p.keybind != nullptr);
        ZAMOKU_Keybind_set_default_key(p.keybind);
        return p;
    }();
    return parts;
}

// A context over a dictionary of its own, loaded from the starter in the
// encoding byte picks (its low bits mod 3, made the current one), with the
// minibuffer when its bit 2 is set: commits and registrations change the
// dictionary, and a run must not depend on the runs before it.  The caller
// deletes the context, then the dictionary.
struct FreshContext {
    ZAMOKU_Dictionary *dict;
    ZAMOKU_Context *ctx;
    int enc;
};

inline FreshContext fresh_context(uint8_t byte)
{
    const ContextParts &parts = context_parts();
    const int enc = byte % 3;
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(enc));
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    CHECK(dict != nullptr && ZAMOKU_Dict_load(dict, parts.dict_path[enc].c_str(), 0) == 1);
    ZAMOKU_Context *ctx = ZAMOKU_Context_new(dict, parts.table[enc], parts.keybind, (byte >> 2) & 1);
    CHECK(ctx != nullptr);
    return {dict, ctx, enc};
}

#endif
