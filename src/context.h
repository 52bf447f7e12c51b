// SPDX-License-Identifier: Zlib
/* context.h: the input context: its line, its pending romaji and
 * conversion, the registrations open over it, and the operations the
 * command table's mode handlers share. */
#ifndef ZAMOKU_CONTEXT_H
#define ZAMOKU_CONTEXT_H

#include "dictionary.h"
#include "keys.h"
#include "rules.h"

/* The keys that choose a candidate of a minibuffer page, in page order;
 * the minibuffer labels the candidates with them in upper case. */
#define ZAMOKU_SELECTION_KEYS "asdfjkl"

#ifdef __cplusplus
extern "C" {
#endif

/* What a context's display string was last built from, so that the next
 * build rewrites only what changed since: the line at both ends keeps what
 * no edit touched, and only the part between moves or is written. */
typedef struct ZAMOKU_DisplayCache {
    const ZAMOKU_XStr *line;  /* the line it shows; null: build it afresh */
    int built_len;            /* that line's length then */
    int line_len;             /* and now, as the edits since leave it */
    int same_head, same_tail; /* characters at the line's start and end no edit touched */
    int cursor;               /* cursor_pos it was built for */
    int conversion_len;       /* the conversion text's length at that cursor */
} ZAMOKU_DisplayCache;

struct ZAMOKU_Context {
    ZAMOKU_Dictionary *dict;              /* the application's; looked up, learned into */
    ZAMOKU_RomKanaRuleTable *rule_table;  /* the application's romaji rules */
    ZAMOKU_XStr *str;                     /* the committed line */
    int cursor_pos;                       /* the cursor in str, in characters */
    ZAMOKU_XStr *prefix;                  /* romaji typed that makes no kana yet */
    ZAMOKU_XStr *reading;                 /* the reading being typed or converted */
    int reading_cursor;                   /* the cursor inside the reading */
    ZAMOKU_Char okuri_char;               /* the okurigana's letter, typed or from its first kana; 0: none yet */
    ZAMOKU_XStr *okurigana;               /* the okurigana's kana, typed after okuri_char */
    ZAMOKU_DictionaryItem *dict_item;     /* the candidates while converting, else null */
    int katakana_on;                      /* typed kana come out as katakana */
    ZAMOKU_XStr *display_str;             /* the display string last made, kept for reuse */
    ZAMOKU_DisplayCache display_cache;    /* what display_str was made from */
    ZAMOKU_XStr *minibuffer_str;          /* the minibuffer text last made */
    ZAMOKU_Mode mode;                     /* what the next key does */
    int use_minibuffer;                   /* candidate pages and registrations go there */
    ZAMOKU_Context *child_context;        /* the registration open over this one, or null */
    ZAMOKU_Context *parent_context;       /* the context this one registers a word for */
    ZAMOKU_XStr *cut_buffer;              /* the text last cut or copied, for C-y */
    int marked_point;                     /* the mark in str, or -1 when unset */
    ZAMOKU_Keybind *keybind;              /* the application's bindings */
    int key_text_pending;                 /* SDL2: the key press just handled may repeat as text */
    ZAMOKU_XStr *reading_str;             /* the reading handed out by ZAMOKU_Context_get_reading_Str */
};

/* context_display: the context whose line the display string shows (the
 * innermost registration when there is no minibuffer), and where the cursor
 * stands in that context's display string. */
ZAMOKU_HIDDEN ZAMOKU_Context *zamoku_shown_context(ZAMOKU_Context *context);
ZAMOKU_HIDDEN int zamoku_display_cursor(const ZAMOKU_Context *shown, const ZAMOKU_Char *display);

/* context_display: every change of a context's line is told here once made:
 * the characters [pos, pos + removed) of the line as it was became
 * `inserted` new ones.  zamoku_line_replaced says the line may have changed
 * anywhere. */
ZAMOKU_HIDDEN void zamoku_line_changed(ZAMOKU_Context *context, int pos, int removed, int inserted);
ZAMOKU_HIDDEN void zamoku_line_replaced(ZAMOKU_Context *context);

/* context: whether a key character is text the handlers insert: printable
 * ASCII.  Others (0, controls, negative bytes from application bindings)
 * are ignored by every handler that inserts. */
ZAMOKU_HIDDEN bool zamoku_is_text_key(int key);

#ifdef __cplusplus
}
#endif

/* The handlers' own names are in the library's namespace, so that they can
 * never meet a name an application defines. */
namespace zamoku {

/* context: operations the mode handlers share. */
ZAMOKU_HIDDEN void Context_insert_XStr(ZAMOKU_Context *context, const ZAMOKU_XStr *xstr);
ZAMOKU_HIDDEN void Context_unset_mark(ZAMOKU_Context *context);
ZAMOKU_HIDDEN void Context_henkan_kakutei(ZAMOKU_Context *context);
ZAMOKU_HIDDEN void change_to_word_register_mode(ZAMOKU_Context *context);
ZAMOKU_HIDDEN int Context_is_in_word_register_mode(const ZAMOKU_Context *context);
ZAMOKU_HIDDEN int Context_is_in_minibuffer_wordselect_mode(ZAMOKU_Context *context);

/* context_convert: looks key up for conversion: true, with its candidates
 * on show in candidate selection, or false when it has none. */
ZAMOKU_HIDDEN bool look_up(ZAMOKU_Context *c, const ZAMOKU_Char *key);

/* context_input: the romaji resolver and its closing step for a reading. */
ZAMOKU_HIDDEN void resolve_romkana(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_XStr *prefix, ZAMOKU_XStr *inserted_str,
                                   int *pos, int katakana_on);
ZAMOKU_HIDDEN void resolve_finish(ZAMOKU_RomKanaRuleTable *table, ZAMOKU_XStr *prefix, ZAMOKU_XStr *inserted_str,
                                  int *pos);

/* The mode handlers of the command table. */
#include "command_handlers"

} // namespace zamoku

#endif /* ZAMOKU_CONTEXT_H */
