/* SPDX-License-Identifier: Zlib */
/* An application with functions of its own under names the library's
 * internal functions once had, linked with the static library as a game
 * would be: the link succeeds, the library's keys run the library's code,
 * and the application's calls reach its own functions.
 *   own_names_check RULES */
#include <stdio.h>
#include <string.h>

#include "zamoku.h"

static int failures;

#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            failures++;                                                    \
        }                                                                  \
    } while (0)

/* The application's own functions, of other signatures than the library's
 * were: each counts its calls. */
static int own_calls;
void XStr_backspace(void) { own_calls++; }
int cancel_on_latin_mode(const char *why) { own_calls++; return why != NULL; }
void resolve_romkana(void) { own_calls++; }
void Context_unset_mark(void) { own_calls++; }

static void type(ZAMOKU_Context *c, const char *keys)
{
    for (; *keys; keys++) ZAMOKU_Context_input_key(c, *keys);
}

static int line_is(ZAMOKU_Context *c, const char *utf8)
{
    char buf[256];
    return ZAMOKU_Context_get_str(c, buf, sizeof buf) != NULL && strcmp(buf, utf8) == 0;
}

int main(int argc, char **argv)
{
    ZAMOKU_Dictionary *dict;
    ZAMOKU_RomKanaRuleTable *rules;
    ZAMOKU_Keybind *keys;
    ZAMOKU_Context *c;

    if (argc != 2) return 2;
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    rules = ZAMOKU_RomKanaRuleTable_new(argv[1]);
    dict = ZAMOKU_Dict_new();
    keys = ZAMOKU_Keybind_new();
    if (rules == NULL || dict == NULL || keys == NULL) return 2;
    ZAMOKU_Keybind_set_default_key(keys);
    c = ZAMOKU_Context_new(dict, rules, keys, 0);
    if (c == NULL) return 2;

    /* romaji resolved, a character rubbed out (C-h), latin mode entered and
     * left alone by C-g: the library's handlers, none of the application's */
    type(c, "kaki\010");
    CHECK(line_is(c, "\xE3\x81\x8B")); /* か */
    type(c, "lab\007");
    CHECK(ZAMOKU_Context_get_mode(c) == ZAMOKU_LATIN_MODE);
    CHECK(line_is(c, "\xE3\x81\x8B" "ab"));
    CHECK(own_calls == 0);

    XStr_backspace();
    CHECK(cancel_on_latin_mode("quit") == 1);
    resolve_romkana();
    Context_unset_mark();
    CHECK(own_calls == 4);

    ZAMOKU_Context_delete(c);
    ZAMOKU_Keybind_delete(keys);
    ZAMOKU_Dict_delete(dict);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    if (failures == 0) puts("the application's own names and the library's linked side by side");
    return failures == 0 ? 0 : 1;
}
