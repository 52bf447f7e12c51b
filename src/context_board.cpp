// SPDX-License-Identifier: Zlib
// context_board.cpp: input without a keyboard: kana put straight into a
// reading, its okurigana or the line, the reading and the candidates read
// and chosen by number, completions of a reading, and commands run by
// name.  Each call acts on the context that takes keys: the innermost
// registration open over the one given.
#include <cstdlib>

#include "context.h"

namespace {

ZAMOKU_Context *key_taker(ZAMOKU_Context *c)
{
    while (c->child_context != nullptr) c = c->child_context;
    return c;
}

// The first hiragana of each encoding; hiragana run in one order from it
// in all three, from small a (0) to n (82).
constexpr ZAMOKU_Char first_hiragana[] = {0xA4A1, 0x3041, 0x829F};
constexpr int hiragana_count = 83;

// The long-vowel mark, which katakana words and their readings use.
constexpr ZAMOKU_Char long_vowel[] = {0xA1BC, 0x30FC, 0x815B};

// The letters an okurigana beginning with each hiragana is filed under in
// a dictionary, the usual first; a letter each of the 83 hiragana, with a
// second where words are filed under either (じ as j or z).
constexpr const char *okuri_letters[] = {
    "a", "a", "i", "i", "u", "u", "e", "e", "o", "o",                                  // ぁ..お
    "k", "g", "k", "g", "k", "g", "k", "g", "k", "g",                                  // か..ご
    "s", "z", "s", "jz", "s", "z", "s", "z", "s", "z",                                 // さ..ぞ
    "t", "d", "tc", "d", "t", "t", "d", "t", "d", "t", "d",                            // た..ど
    "n", "n", "n", "n", "n",                                                           // な..の
    "h", "b", "p", "h", "b", "p", "hf", "b", "p", "h", "b", "p", "h", "b", "p",         // は..ぽ
    "m", "m", "m", "m", "m",                                                           // ま..も
    "y", "y", "y", "y", "y", "y",                                                      // ゃ..よ
    "r", "r", "r", "r", "r",                                                           // ら..ろ
    "w", "w", "w", "w", "w", "n",                                                      // ゎ..ん
};
static_assert(sizeof okuri_letters / sizeof *okuri_letters == hiragana_count, "a letter for every hiragana");
constexpr int small_tsu = 0x3063 - 0x3041;

int encoding() { return zamoku_encoding_index(); }

// The place of a hiragana among the 83, or -1.
int hiragana_index(ZAMOKU_Char c)
{
    ZAMOKU_Char first = first_hiragana[encoding()];
    return c >= first && c < first + hiragana_count ? static_cast<int>(c - first) : -1;
}

// What kana is: its hiragana form (the long-vowel mark as itself), and
// whether it was given in katakana; 0 for no kana.
ZAMOKU_Char as_hiragana(ZAMOKU_Char kana, bool *katakana)
{
    *katakana = false;
    if (kana == long_vowel[encoding()] || hiragana_index(kana) >= 0) return kana;
    ZAMOKU_Char h = ZAMOKU_katakana_to_hiragana(kana);
    if (h == kana || hiragana_index(h) < 0) return 0;
    *katakana = true;
    return h;
}

void insert_into(ZAMOKU_XStr *target, int *pos, ZAMOKU_Char c)
{
    int before = target->len;
    ZAMOKU_XStr_insert_Char(target, *pos, c);
    *pos += target->len - before;
}

// Pending romaji are closed before kana go in after them.
void finish_romaji_into_reading(ZAMOKU_Context *c)
{
    zamoku::resolve_finish(c->rule_table, c->prefix, c->reading, &c->reading_cursor);
}

bool in_minibuffer_phase(ZAMOKU_Context *c) { return zamoku::Context_is_in_minibuffer_wordselect_mode(c) != 0; }

// Ends what the context holds pending, so that a new reading can begin:
// a reading is committed as kana, a candidate or an abbreviation as it is
// shown, and latin input ends.  False where that cannot be done for it:
// an okurigana half typed, candidates on a page waiting for a choice.
bool end_pending(ZAMOKU_Context *c)
{
    switch (c->mode) {
    case ZAMOKU_J_KAKUTEI_MODE:
        zamoku::resolve_finish(c->rule_table, c->prefix, c->str, &c->cursor_pos);
        return true;
    case ZAMOKU_J_HENKAN_ON_MODE: zamoku::kakutei_on_j_henkan_on_mode(c, 0); return true;
    case ZAMOKU_J_HENKAN_OKURI_MODE: return false;
    case ZAMOKU_J_HENKAN_ACTIVE_MODE:
        if (in_minibuffer_phase(c)) return false;
        zamoku::Context_henkan_kakutei(c);
        return true;
    case ZAMOKU_LATIN_MODE:
    case ZAMOKU_JISX0208_LATIN_MODE: c->mode = ZAMOKU_J_KAKUTEI_MODE; return true;
    case ZAMOKU_ABBREV_MODE: zamoku::kakutei_on_abbrev_mode(c, 0); return true;
    }
    return false;
}

// Looks the reading up with the okurigana's letter, trying each letter
// its first kana is filed under.  Not found: the okurigana joins the
// reading, as it does when typed.
void look_up_okurigana(ZAMOKU_Context *c, int first)
{
    for (const char *letter = okuri_letters[first]; *letter != 0; letter++) {
        int before = c->reading->len;
        ZAMOKU_XStr_insert_Char(c->reading, before, static_cast<ZAMOKU_Char>(*letter));
        bool found = c->reading->len > before && zamoku::look_up(c, c->reading->buf);
        if (c->reading->len > before) ZAMOKU_XStr_chop(c->reading);
        if (found) {
            c->okuri_char = static_cast<ZAMOKU_Char>(*letter);
            return;
        }
    }
    int grown = c->reading->len;
    ZAMOKU_XStr_insert_Str(c->reading, c->reading_cursor, c->okurigana->buf);
    c->reading_cursor += c->reading->len - grown;
    ZAMOKU_XStr_clear(c->okurigana);
    c->mode = ZAMOKU_J_HENKAN_ON_MODE;
}

// An okurigana is looked up once its first kana is known; a small tsu
// waits for the kana it doubles.
bool okurigana_kana(ZAMOKU_Context *c, ZAMOKU_Char hira)
{
    int first = hiragana_index(c->okurigana->len > 0 ? c->okurigana->buf[0] : hira);
    if (first < 0) return false;  // the long-vowel mark begins no okurigana
    ZAMOKU_XStr_clear(c->prefix);
    ZAMOKU_XStr_insert_Char(c->okurigana, c->okurigana->len, hira);
    if (c->okurigana->len == 1 && first == small_tsu) return true;
    look_up_okurigana(c, first);
    return true;
}

// Candidate i of the context's conversion, counted from the first: a copy
// of its item moved there, and true; false when there is none.
bool candidate_at(ZAMOKU_Context *c, int i, ZAMOKU_DictionaryItem *at)
{
    if (c->mode != ZAMOKU_J_HENKAN_ACTIVE_MODE || c->dict_item == nullptr || i < 0) return false;
    *at = *c->dict_item;
    ZAMOKU_DictItem_reset(at);
    if (ZAMOKU_DictItem_get_current(at) == nullptr) return false;
    for (; i > 0; i--) {
        if (ZAMOKU_DictItem_is_end(at)) return false;
        ZAMOKU_DictItem_next(at);
    }
    return true;
}

// The reading a completion completes: one being typed (or an
// abbreviation), not yet converted.
const ZAMOKU_Char *completed_reading(ZAMOKU_Context *c)
{
    if (c->mode != ZAMOKU_J_HENKAN_ON_MODE && c->mode != ZAMOKU_ABBREV_MODE) return nullptr;
    return c->reading->len > 0 ? c->reading->buf : nullptr;
}

} // namespace

int ZAMOKU_Context_begin_reading(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    ZAMOKU_Context *c = key_taker(context);
    if (c->mode == ZAMOKU_J_HENKAN_ON_MODE && c->reading->len == 0) {
        ZAMOKU_XStr_clear(c->prefix);
        return 1;  // one has just begun
    }
    if (!end_pending(c)) {
        zamoku_set_error("cannot begin a reading while an okurigana or a page of candidates waits");
        return 0;
    }
    zamoku::Context_unset_mark(c);
    ZAMOKU_XStr_clear(c->prefix);
    ZAMOKU_XStr_clear(c->reading);
    ZAMOKU_XStr_clear(c->okurigana);
    c->reading_cursor = 0;
    c->mode = ZAMOKU_J_HENKAN_ON_MODE;
    return 1;
}

int ZAMOKU_Context_begin_okurigana(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    ZAMOKU_Context *c = key_taker(context);
    if (c->mode != ZAMOKU_J_HENKAN_ON_MODE || c->reading->len + c->prefix->len == 0) {
        zamoku_set_error("an okurigana follows a reading being typed");
        return 0;
    }
    finish_romaji_into_reading(c);
    if (c->reading->len == 0) return 0;  // the romaji made no kana
    c->reading_cursor = c->reading->len;
    ZAMOKU_XStr_clear(c->okurigana);
    c->okuri_char = 0;  // known from its first kana, or its first key
    c->mode = ZAMOKU_J_HENKAN_OKURI_MODE;
    return 1;
}

// The line takes the kana as given, or in katakana when the context
// writes katakana; a reading and an okurigana are kept in hiragana, as
// the dictionary's readings are.
int ZAMOKU_Context_input_kana(ZAMOKU_Context *context, ZAMOKU_Char kana)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    ZAMOKU_Context *c = key_taker(context);
    bool katakana = false;
    ZAMOKU_Char hira = as_hiragana(kana, &katakana);
    if (hira == 0) {
        zamoku_set_error("character 0x%lX is no kana", static_cast<unsigned long>(kana));
        return 0;
    }
    switch (c->mode) {
    case ZAMOKU_J_HENKAN_ACTIVE_MODE:
        if (in_minibuffer_phase(c)) {
            zamoku_set_error("a page of candidates waits for a choice");
            return 0;
        }
        zamoku::Context_henkan_kakutei(c);
        [[fallthrough]];
    case ZAMOKU_J_KAKUTEI_MODE: {
        zamoku::Context_unset_mark(c);
        zamoku::resolve_finish(c->rule_table, c->prefix, c->str, &c->cursor_pos);
        ZAMOKU_Char shown = katakana || c->katakana_on ? ZAMOKU_hiragana_to_katakana(hira) : hira;
        insert_into(c->str, &c->cursor_pos, shown);
        return 1;
    }
    case ZAMOKU_J_HENKAN_ON_MODE:
        finish_romaji_into_reading(c);
        insert_into(c->reading, &c->reading_cursor, hira);
        return 1;
    case ZAMOKU_J_HENKAN_OKURI_MODE:
        if (okurigana_kana(c, hira)) return 1;
        zamoku_set_error("character 0x%lX begins no okurigana", static_cast<unsigned long>(kana));
        return 0;
    case ZAMOKU_LATIN_MODE:
    case ZAMOKU_JISX0208_LATIN_MODE: insert_into(c->str, &c->cursor_pos, kana); return 1;
    case ZAMOKU_ABBREV_MODE: insert_into(c->reading, &c->reading_cursor, kana); return 1;
    }
    return 0;
}

const ZAMOKU_Char *ZAMOKU_Context_get_reading_Str(ZAMOKU_Context *context)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    ZAMOKU_Context *c = key_taker(context);
    switch (c->mode) {
    case ZAMOKU_J_HENKAN_ON_MODE:
    case ZAMOKU_J_HENKAN_OKURI_MODE:
    case ZAMOKU_J_HENKAN_ACTIVE_MODE:
    case ZAMOKU_ABBREV_MODE: break;
    default: return nullptr;
    }
    ZAMOKU_XStr_copy_Str(c->reading_str, c->reading->buf);
    ZAMOKU_XStr_concat_Str(c->reading_str, c->okurigana->buf);
    return c->reading_str->buf;
}

const ZAMOKU_Char *ZAMOKU_Context_get_candidate_Str(ZAMOKU_Context *context, int i)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return nullptr;
    ZAMOKU_DictionaryItem at;
    return candidate_at(key_taker(context), i, &at) ? ZAMOKU_DictItem_get_current(&at) : nullptr;
}

int ZAMOKU_Context_choose_candidate(ZAMOKU_Context *context, int i)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    ZAMOKU_Context *c = key_taker(context);
    ZAMOKU_DictionaryItem at;
    if (!candidate_at(c, i, &at)) {
        zamoku_set_error("no candidate %d to choose", i);
        return 0;
    }
    *c->dict_item = at;
    zamoku::Context_henkan_kakutei(c);
    return 1;
}

const ZAMOKU_Char *ZAMOKU_Context_get_completion_Str(ZAMOKU_Context *context, int i)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard || context->dict == nullptr) return nullptr;
    ZAMOKU_Context *c = key_taker(context);
    const ZAMOKU_Char *reading = nullptr, *word = nullptr;
    const ZAMOKU_Char *typed = completed_reading(c);
    if (typed == nullptr || !zamoku_dict_completion(c->dict, typed, i, &reading, &word)) return nullptr;
    return word;
}

// Committed as if its reading had been converted and the word chosen, so
// that the dictionary learns it the same way.
int ZAMOKU_Context_choose_completion(ZAMOKU_Context *context, int i)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard || context->dict == nullptr) return 0;
    ZAMOKU_Context *c = key_taker(context);
    const ZAMOKU_Char *reading = nullptr, *word = nullptr;
    const ZAMOKU_Char *typed = completed_reading(c);
    if (typed == nullptr || !zamoku_dict_completion(c->dict, typed, i, &reading, &word)) {
        zamoku_set_error("no completion %d to choose", i);
        return 0;
    }
    ZAMOKU_DictionaryItem *item = zamoku_dict_get_own(c->dict, reading);
    if (item == nullptr) return 0;
    ZAMOKU_DictItem_set_current(item, word);
    ZAMOKU_XStr_clear(c->prefix);
    ZAMOKU_XStr_clear(c->reading);
    c->reading_cursor = 0;
    ZAMOKU_XStr_clear(c->okurigana);
    ZAMOKU_DictItem_delete(c->dict_item);
    c->dict_item = item;
    zamoku::Context_henkan_kakutei(c);
    return 1;
}

// A command runs with no key character: the commands that insert their
// key insert nothing.
int ZAMOKU_Context_run_command(ZAMOKU_Context *context, const char *name)
{
    zamoku::DictGuard guard{context->dict};
    if (!guard) return 0;
    if (name == nullptr) {
        zamoku_set_error("no command is named by a null name");
        return 0;
    }
    const ZAMOKU_Command *commands = ZAMOKU_convert_command_str(name);
    if (commands == nullptr) return 0;
    ZAMOKU_Context *c = key_taker(context);
    if (ZAMOKU_Command handler = commands[c->mode]) handler(c, 0);
    return 1;
}
