/* SPDX-License-Identifier: Zlib */
/* minimal.c: load the shipped rules and starter dictionary, type romaji
 * with a conversion, and print the line.
 *
 *   cc minimal.c $(pkg-config --cflags --libs zamoku) -o minimal
 *   ./minimal "$(pkg-config --variable=datadir zamoku)"
 */
#include <stdio.h>
#include <string.h>
#include <zamoku.h>

int main(int argc, char **argv)
{
    const char *keys = "nihongodeKanji \rwokaku"; /* K starts a reading, SPC converts, RET commits */
    char path[1024], line[1024];
    const char *dir = argc > 1 ? argv[1] : ".";
    ZAMOKU_Dictionary *dict;
    ZAMOKU_RomKanaRuleTable *rules;
    ZAMOKU_Keybind *keybind;
    ZAMOKU_Context *context;
    size_t i;

    ZAMOKU_set_encoding(ZAMOKU_UTF8); /* first: files are read in it */
    dict = ZAMOKU_Dict_new();
    sprintf(path, "%.1000s/starter.dict.utf8", dir);
    if (!ZAMOKU_Dict_load(dict, path, 0)) return fprintf(stderr, "cannot read %s\n", path), 1;
    sprintf(path, "%.1000s/romkana.utf8", dir);
    if ((rules = ZAMOKU_RomKanaRuleTable_new(path)) == NULL) return fprintf(stderr, "cannot read %s\n", path), 1;
    keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(keybind);
    context = ZAMOKU_Context_new(dict, rules, keybind, 1);

    for (i = 0; i < strlen(keys); i++) ZAMOKU_Context_input_key(context, keys[i]);
    if (ZAMOKU_Context_get_str(context, line, sizeof line) != NULL) puts(line);

    ZAMOKU_Context_delete(context); /* before what it uses */
    ZAMOKU_Keybind_delete(keybind);
    ZAMOKU_RomKanaRuleTable_delete(rules);
    ZAMOKU_Dict_delete(dict);
    return 0;
}
