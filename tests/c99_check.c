/* Compiled as strict C99 against the public header and linked with the shared
 * library: the header must be usable from plain C. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zamoku.h"

int main(void)
{
    char out[16];
    ZAMOKU_Char *s;
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    s = ZAMOKU_Str_new2("\xE3\x81\x8B" "a");
    if (s == NULL || ZAMOKU_Str_len(s) != 2 || s[0] != 0x304B) return 1;
    if (ZAMOKU_Str_to_cstr(s, out, sizeof out) == NULL || strcmp(out, "\xE3\x81\x8B" "a") != 0) return 1;
    free(s);
    puts("zamoku.h is clean C99");
    return 0;
}
