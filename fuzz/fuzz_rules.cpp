// SPDX-License-Identifier: Zlib
// Arbitrary rule-file contents, in each encoding: loading must end, and the
// table it gives must answer its own keys consistently; loaded through a
// stream, the same bytes give the same rules; a file refused holds no rule
// line, and says so.
//
// Input: byte 0 picks the encoding; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_stream.h"
#include "context.h"

namespace {

bool has(const ZAMOKU_Char *s, ZAMOKU_Char c)
{
    for (; *s != 0; s++)
        if (*s == c) return true;
    return false;
}

// Whether some line of the file, as its documented form reads it (ended at
// a newline, its text cut at a NUL; a CR at its end changes no count of
// TABs), is neither skipped nor short of the four TAB-separated fields.
bool has_rule_line(const std::string &file)
{
    for (size_t at = 0; at < file.size();) {
        size_t nl = file.find('\n', at), end = nl == std::string::npos ? file.size() : nl;
        std::string line = file.substr(at, end - at);
        line = line.substr(0, line.find('\0'));
        bool skipped = line.empty() || line[0] == ' ' || line.rfind(";;", 0) == 0;
        if (!skipped && std::count(line.begin(), line.end(), '\t') >= 3) return true;
        at = end + 1;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(data[0] % 3));
    static const std::string path = scratch_path(".rules");
    write_file(path, data + 1, size - 1);

    ZAMOKU_RomKanaRuleTable *table = ZAMOKU_RomKanaRuleTable_new(path.c_str());
    if (table == nullptr) {
        CHECK(std::strstr(ZAMOKU_GetError(), ": not a rule file: line ") != nullptr);
        CHECK(!has_rule_line(std::string(reinterpret_cast<const char *>(data + 1), size - 1)));
        return 0;
    }
    int rules = 0;
    for (ZAMOKU_RomKanaElement *r = table->top; r != nullptr && rules < 2000; r = r->next, rules++) {
        for (const ZAMOKU_Char *text : {r->key, r->next_state, r->hiragana, r->katakana})
            CHECK(!has(text, '\t') && !has(text, '\n') && !has(text, ZAMOKU_BAD_CHAR));
        // A rule's own key is a complete rule, and its first equal rule is a
        // rule with that key.
        ZAMOKU_RomKanaElement *cand = nullptr;
        ZAMOKU_RomKanaSolveState st = ZAMOKU_RomKanaRuleTable_get(table, r->key, &cand);
        CHECK(st == ZAMOKU_RomKana_OneCandidate || st == ZAMOKU_RomKana_UnresolvedCandidate);
        CHECK(cand != nullptr && ZAMOKU_str_equal(cand->key, r->key));
        // Every proper prefix of a key leads somewhere.
        int len = ZAMOKU_Str_len(r->key);
        if (len > 0) {
            std::vector<ZAMOKU_Char> prefix(r->key, r->key + len - 1);
            prefix.push_back(0);
            CHECK(ZAMOKU_RomKanaRuleTable_get(table, prefix.data(), &cand) != ZAMOKU_RomKana_NoCandidate);
        }
    }
    // Through a stream, of known size or read in pieces until its end, the
    // same bytes give the same rules in the same order.
    for (SDL_RWops *rw : {SDL_RWFromConstMem(data + 1, static_cast<int>(size - 1)),
                          piece_stream(data + 1, size - 1, 1 + data[0] % 61)}) {
        ZAMOKU_RomKanaRuleTable *streamed = ZAMOKU_RomKanaRuleTable_new_RW(rw, 1);
        CHECK(streamed != nullptr);
        const ZAMOKU_RomKanaElement *a = table->top, *b = streamed->top;
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
            CHECK(ZAMOKU_str_equal(a->key, b->key) && ZAMOKU_str_equal(a->next_state, b->next_state) &&
                  ZAMOKU_str_equal(a->hiragana, b->hiragana) && ZAMOKU_str_equal(a->katakana, b->katakana));
        CHECK(a == nullptr && b == nullptr);
        ZAMOKU_RomKanaRuleTable_delete(streamed);
    }
    ZAMOKU_RomKanaRuleTable_delete(table);
    return 0;
}
