// SPDX-License-Identifier: Zlib
// romkana_table.cpp: the romaji-kana rules, loaded from a rule file, and the
// prefix lookup that tells whether pending romaji is a rule, the start of
// longer rules, both, or neither.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rules.h"

namespace {

using State = ZAMOKU_RomKanaSolveState;

// Whether the pending text p is a rule's key k, a proper prefix of it, or
// neither.
State RomKanaPrefixCheck(const ZAMOKU_Char *p, const ZAMOKU_Char *k)
{
    for (; *p != 0; p++, k++)
        if (*p != *k) return ZAMOKU_RomKana_NoCandidate;  // also a key shorter than p
    return *k == 0 ? ZAMOKU_RomKana_OneCandidate : ZAMOKU_RomKana_SomeCandidates;
}

// The lookup's state after one more rule: rows are the state so far,
// columns the comparison (not a prefix, proper prefix, equal).  A second rule
// with the same key keeps the state and the candidate of the first match,
// the rule that stands later in the file.
constexpr State transition[4][3] = {
    {ZAMOKU_RomKana_NoCandidate, ZAMOKU_RomKana_SomeCandidates, ZAMOKU_RomKana_OneCandidate},
    {ZAMOKU_RomKana_SomeCandidates, ZAMOKU_RomKana_SomeCandidates, ZAMOKU_RomKana_UnresolvedCandidate},
    {ZAMOKU_RomKana_OneCandidate, ZAMOKU_RomKana_UnresolvedCandidate, ZAMOKU_RomKana_OneCandidate},
    {ZAMOKU_RomKana_UnresolvedCandidate, ZAMOKU_RomKana_UnresolvedCandidate, ZAMOKU_RomKana_UnresolvedCandidate},
};

int column(State comparison)
{
    return comparison == ZAMOKU_RomKana_NoCandidate ? 0 : comparison == ZAMOKU_RomKana_SomeCandidates ? 1 : 2;
}

ZAMOKU_Char *tokenize_tab_separated_line(const char *line, int *pos)
{
    return zamoku_tokenize(line, '\t', pos);
}

bool skipped_line(const char *line)
{
    return line[0] == 0 || line[0] == ' ' || line[0] == '\n' || (line[0] == ';' && line[1] == ';');
}

// False when memory ran out part way: the rule is then left out whole.
bool add_rule_from_line(ZAMOKU_RomKanaRuleTable *table, const char *line)
{
    int pos = 0;
    ZAMOKU_Char *key = tokenize_tab_separated_line(line, &pos);
    ZAMOKU_Char *next_state = tokenize_tab_separated_line(line, &pos);
    ZAMOKU_Char *katakana = tokenize_tab_separated_line(line, &pos);
    ZAMOKU_Char *hiragana = tokenize_tab_separated_line(line, &pos);
    if (key && next_state && katakana && hiragana) {
        ZAMOKU_RomKanaElement *top = table->top;
        ZAMOKU_RomKanaRuleTable_add(table, key, next_state, hiragana, katakana);
        return table->top != top;
    }
    std::free(key);
    std::free(next_state);
    std::free(katakana);
    std::free(hiragana);
    return false;
}

// A full rule line holds the four fields, so three TABs at least (what
// follows a fourth is ignored); the key may be empty.  Bytes after a NUL in
// a line are not looked at.
bool rule_line(const char *line)
{
    int tabs = 0;
    for (const char *p = line; *p != 0 && tabs < 3; p++) tabs += *p == '\t';
    return tabs == 3;
}

// 1 when every rule of the file was read; a table missing some would turn
// romaji into the wrong kana without a word, so a fault fails the load.  A
// line of fewer fields is a rule whose missing texts are empty, but a file
// without one full rule line is no rule file (/etc/passwd would otherwise
// be one rule a line): it is refused.  The reader is closed.
int load_lines(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_LineReader *reader, const char *path)
{
    ZAMOKU_LineTally tally{};
    bool added = true;
    for (char *line; added && (line = zamoku_read_line(reader)) != nullptr;) {
        zamoku_tally_up_to(&tally, reader->number);
        if (skipped_line(line) || !(added = add_rule_from_line(table, line))) continue;
        if (rule_line(line)) tally.entries++;
        else zamoku_tally_loose(&tally, reader->number);
    }
    zamoku_tally_up_to(&tally, reader->number + 1);  // long lines at the end
    if (!zamoku_line_reader_close(reader)) {
        zamoku_set_error("cannot read %s: %s", path, std::strerror(errno));
        return 0;
    }
    if (!added) {
        zamoku_set_error("cannot load %s: out of memory", path);
        return 0;
    }
    return zamoku_tally_verdict(&tally, path, "rule");
}

int ZAMOKU_RomKanaRuleTable_load(ZAMOKU_RomKanaRuleTable *table, const char *path)
{
    int fd = zamoku_open_data_file(path);
    if (fd < 0) {
        zamoku_set_error("cannot open %s: %s", path, zamoku_open_failure(errno));
        return 0;
    }
    ZAMOKU_LineReader reader;
    zamoku_line_reader_init(&reader, fd);
    return load_lines(table, &reader, path);
}

int chain_of(ZAMOKU_Char first) { return first < 128 ? static_cast<int>(first) : 128; }

void free_rule(ZAMOKU_RomKanaElement *r)
{
    std::free(r->key);
    std::free(r->next_state);
    std::free(r->hiragana);
    std::free(r->katakana);
    std::free(r);
}

// A new table without rules, or null when memory ran out.
ZAMOKU_RomKanaRuleTable *new_table()
{
    auto *table = static_cast<ZAMOKU_RomKanaRuleTable *>(ZAMOKU_malloc(sizeof(ZAMOKU_RomKanaRuleTable)));
    if (table == nullptr) return nullptr;
    table->top = nullptr;
    for (ZAMOKU_RomKanaElement *&chain : table->by_first) chain = nullptr;
    return table;
}

// The table, or null when its load failed: the rules read before the fault
// go with it.
ZAMOKU_RomKanaRuleTable *loaded_or_null(ZAMOKU_RomKanaRuleTable *table, int loaded)
{
    if (loaded) return table;
    ZAMOKU_RomKanaRuleTable_delete(table);
    return nullptr;
}

} // namespace

ZAMOKU_RomKanaRuleTable *ZAMOKU_RomKanaRuleTable_new(const char *path)
{
    ZAMOKU_RomKanaRuleTable *table = new_table();
    return table != nullptr ? loaded_or_null(table, ZAMOKU_RomKanaRuleTable_load(table, path)) : nullptr;
}

// The stream is read whole, then parsed as a rule file of its bytes.
ZAMOKU_RomKanaRuleTable *ZAMOKU_RomKanaRuleTable_new_RW(SDL_RWops *src, int freesrc)
{
    char *bytes = nullptr;
    size_t len = 0;
    bool read = src != nullptr && zamoku_stream_read_whole(src, ZAMOKU_MAX_STREAM_BYTES, &bytes, &len);
    if (src == nullptr) zamoku_set_error("cannot load rules: no " ZAMOKU_STREAM_NAME);
    zamoku_stream_done(src, freesrc);
    if (!read) return nullptr;
    ZAMOKU_LineReader reader;
    zamoku_line_reader_init_memory(&reader, bytes, len);
    ZAMOKU_RomKanaRuleTable *table = new_table();
    if (table == nullptr) {
        zamoku_line_reader_close(&reader);  // frees the bytes
        zamoku_set_error("cannot load " ZAMOKU_STREAM_NAME ": out of memory");
        return nullptr;
    }
    return loaded_or_null(table, load_lines(table, &reader, ZAMOKU_STREAM_NAME));
}

void ZAMOKU_RomKanaRuleTable_add(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_Char *key, ZAMOKU_Char *next_state,
                                 ZAMOKU_Char *hiragana, ZAMOKU_Char *katakana)
{
    auto *r = static_cast<ZAMOKU_RomKanaElement *>(ZAMOKU_malloc(sizeof(ZAMOKU_RomKanaElement)));
    if (r == nullptr) {  // the table took ownership: nothing may leak
        std::free(key);
        std::free(next_state);
        std::free(hiragana);
        std::free(katakana);
        return;
    }
    ZAMOKU_RomKanaElement *&chain = table->by_first[chain_of(key[0])];
    *r = {table->top, key, next_state, hiragana, katakana, chain};
    table->top = r;  // the newest rule first, in the table and in its chain
    chain = r;
}

ZAMOKU_RomKanaSolveState ZAMOKU_RomKanaRuleTable_get(ZAMOKU_RomKanaRuleTable *table, const ZAMOKU_Char *prefix,
                                                     ZAMOKU_RomKanaElement **candidate)
{
    State state = ZAMOKU_RomKana_NoCandidate;
    *candidate = nullptr;
    // A rule whose key starts otherwise than the pending text compares as
    // "not a prefix", which leaves the state as it is: only the rules of the
    // text's chain need walking, in the same order.  An empty text is a
    // prefix of every key, and walks them all.
    bool whole = prefix[0] == 0;
    for (ZAMOKU_RomKanaElement *r = whole ? table->top : table->by_first[chain_of(prefix[0])]; r != nullptr;
         r = whole ? r->next : r->next_same_first) {
        int col = column(RomKanaPrefixCheck(prefix, r->key));
        if (col == 2 && *candidate == nullptr) *candidate = r;  // the first equal rule only
        state = transition[state][col];
    }
    return state;
}

void ZAMOKU_RomKanaRuleTable_delete(ZAMOKU_RomKanaRuleTable *table)
{
    if (table == nullptr) return;
    for (ZAMOKU_RomKanaElement *r = table->top, *next; r != nullptr; r = next) {
        next = r->next;
        free_rule(r);
    }
    std::free(table);
}
