// SPDX-License-Identifier: Zlib
// The display string is kept up to date by what each key changes rather
// than built anew.  After every key of long scripts of editing, conversion,
// registration and mode keys it must equal the display built from scratch:
// the line before the cursor, the conversion text, the line after it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

std::string data_file(const char *name) { return std::string(ZAMOKU_DATA_DIR) + "/" + name + ".utf8"; }

// The shipped rules, the starter dictionary and the default bindings.
struct Engine {
    EncodingScope scope{ZAMOKU_UTF8};
    RulesPtr rules{ZAMOKU_RomKanaRuleTable_new(data_file("romkana").c_str())};
    DictPtr dict{ZAMOKU_Dict_new()};
    KeybindPtr keys{ZAMOKU_Keybind_new()};

    Engine()
    {
        ZAMOKU_Dict_load(dict.get(), data_file("starter.dict").c_str(), 0);
        ZAMOKU_Keybind_set_default_key(keys.get());
    }
};

// The display from scratch, for the context the display shows.
std::vector<ZAMOKU_Char> display_from_scratch(ZAMOKU_Context *context)
{
    ZAMOKU_Context *shown = zamoku_shown_context(context);
    XStrPtr conversion(ZAMOKU_XStr_new4("", 16));
    ZAMOKU_Context_get_henkan_XStr(shown, conversion.get());
    const ZAMOKU_Char *line = shown->str->buf;
    std::vector<ZAMOKU_Char> d(line, line + shown->cursor_pos);
    d.insert(d.end(), conversion->buf, conversion->buf + conversion->len);
    d.insert(d.end(), line + shown->cursor_pos, line + shown->str->len);
    return d;
}

::testing::AssertionResult display_is_current(ZAMOKU_Context *context)
{
    std::vector<ZAMOKU_Char> want = display_from_scratch(context);
    const ZAMOKU_Char *got = ZAMOKU_Context_get_display_Str(context);
    std::vector<ZAMOKU_Char> have(got, got + ZAMOKU_Str_len(got));
    if (have != want)
        return ::testing::AssertionFailure() << "display of " << have.size() << " characters, " << want.size()
                                             << " from scratch";
    ZAMOKU_Context *shown = zamoku_shown_context(context);
    int cursor = ZAMOKU_Context_get_display_cursor(context);
    int want_cursor = static_cast<int>(want.size()) - (shown->str->len - shown->cursor_pos);
    if (cursor != want_cursor)
        return ::testing::AssertionFailure() << "display cursor " << cursor << ", " << want_cursor << " from scratch";
    return ::testing::AssertionSuccess();
}

SDL_Event key_event(SDLKey sym, SDLMod mod, Uint16 unicode)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.keysym.unicode = unicode;
    return e;
}

// One key of a script: a character, a control key, M-w or C-SPC, or a call
// that edits the line from outside.
enum class Outside { none, insert_char, insert_str, clear_text };

struct Key {
    int ch;
    bool meta_w = false, ctrl_space = false;
    Outside outside = Outside::none;
};

void press(ZAMOKU_Context *c, const Key &k)
{
    static const ZAMOKU_Char inserted[] = {0x6F22, 0x5B57, 'x', 0};
    if (k.meta_w || k.ctrl_space) {
        SDL_Event e = k.meta_w ? key_event(SDLK_w, KMOD_LALT, 'w') : key_event(SDLK_SPACE, KMOD_LCTRL, 0);
        ZAMOKU_Context_input_event(c, &e);
        return;
    }
    switch (k.outside) {
    case Outside::insert_char: ZAMOKU_Context_insert_Char(c, 0x3042); return;
    case Outside::insert_str: ZAMOKU_Context_insert_Str(c, inserted); return;
    case Outside::clear_text: ZAMOKU_Context_clear_text(c); return;
    case Outside::none: break;
    }
    ZAMOKU_Context_input_key(c, k.ch);
}

int ctrl(char c) { return c & 0x1F; }

// Keys drawn at random, weighted towards typing and moving, with readings
// that the starter dictionary knows (and some it does not: registrations).
std::vector<Key> random_script(unsigned seed, int n)
{
    const std::vector<Key> keys = {
        {'a'}, {'k'}, {'i'}, {'u'}, {'n'}, {'o'}, {'s'}, {'t'}, {'e'}, {'K'}, {'N'}, {'S'}, {'W'},
        {' '}, {' '}, {13}, {ctrl('g')}, {ctrl('j')}, {ctrl('a')}, {ctrl('e')}, {ctrl('f')}, {ctrl('f')},
        {ctrl('b')}, {ctrl('b')}, {ctrl('h')}, {ctrl('d')}, {ctrl('w')}, {ctrl('y')}, {'q'}, {'l'}, {'/'},
        {'x'}, {0, true}, {0, false, true}, {0, false, false, Outside::insert_char},
        {0, false, false, Outside::insert_str}, {0, false, false, Outside::clear_text},
    };
    std::mt19937 rng(seed);
    std::vector<Key> script;
    for (int i = 0; i < n; i++) script.push_back(keys[rng() % keys.size()]);
    return script;
}

// Long scripts from a long line, with and without a minibuffer: the
// display is read after every key, as an application reading it each
// frame does, and also only now and then, so that several edits come
// between two reads.
TEST(IncrementalDisplay, KeptUpToDateMatchesTheDisplayFromScratch)
{
    Engine e;
    std::vector<ZAMOKU_Char> start;
    for (int i = 0; i < 300; i++) start.push_back(i % 7 == 0 ? 'z' : 0x3042 + 2 * (i % 20));
    start.push_back(0);
    for (int use_minibuffer : {1, 0})
        for (int every : {1, 5}) {
            for (unsigned seed = 1; seed <= 6; seed++) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", minibuffer " + std::to_string(use_minibuffer) +
                             ", read every " + std::to_string(every) + " keys");
                ContextPtr ctx(ZAMOKU_Context_new(e.dict.get(), e.rules.get(), e.keys.get(), use_minibuffer));
                ZAMOKU_Context_insert_Str(ctx.get(), start.data());
                ctx->cursor_pos = 150;  // typing starts in the middle
                ASSERT_TRUE(display_is_current(ctx.get()));
                std::vector<Key> script = random_script(seed, 1500);
                for (size_t i = 0; i < script.size(); i++) {
                    press(ctx.get(), script[i]);
                    if (i % every == 0) {
                        ASSERT_TRUE(display_is_current(ctx.get())) << "after key " << i;
                    }
                }
            }
        }
}

// Each way the line changes, from a display already built: typing and
// committing at either end and in the middle, deleting, cutting a region
// and yanking it, moving with a conversion in view, clearing.
TEST(IncrementalDisplay, EachEditOfABuiltDisplay)
{
    struct Case {
        const char *what;
        int cursor;  // before the keys; -1 for the end
        std::vector<Key> keys;
    } cases[] = {
        {"type at the end", -1, {{'k'}, {'a'}}},
        {"type at the start", 0, {{'k'}, {'a'}}},
        {"type in the middle", 5, {{'s'}, {'a'}, {'n'}}},
        {"commit a candidate in the middle", 5, {{'K'}, {'a'}, {'n'}, {'j'}, {'i'}, {' '}, {13}}},
        {"backspace and delete", 5, {{ctrl('h')}, {ctrl('d')}, {ctrl('h')}}},
        {"cut and yank", 3, {{0, false, true}, {ctrl('f')}, {ctrl('f')}, {ctrl('f')}, {ctrl('w')}, {ctrl('e')}, {ctrl('y')}}},
        {"move with pending romaji", 5, {{'k'}, {ctrl('a')}, {'k'}, {ctrl('e')}}},
        {"reading then cancel", 5, {{'K'}, {'a'}, {ctrl('g')}}},
        {"clear from outside", 5, {{'K'}, {'a'}, {0, false, false, Outside::clear_text}, {'a'}}},
        {"insert from outside", 0, {{0, false, false, Outside::insert_str}, {0, false, false, Outside::insert_char}}},
    };
    Engine e;
    std::vector<ZAMOKU_Char> start;
    for (int i = 0; i < 10; i++) start.push_back(0x3042 + 2 * i);
    start.push_back(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ContextPtr ctx(ZAMOKU_Context_new(e.dict.get(), e.rules.get(), e.keys.get(), 1));
        ZAMOKU_Context_insert_Str(ctx.get(), start.data());
        if (c.cursor >= 0) ctx->cursor_pos = c.cursor;
        ASSERT_TRUE(display_is_current(ctx.get()));
        for (size_t i = 0; i < c.keys.size(); i++) {
            press(ctx.get(), c.keys[i]);
            ASSERT_TRUE(display_is_current(ctx.get())) << "after key " << i;
        }
    }
}

// A line changed behind the context's back, as a test or a debugger may
// do, is caught by its length and the display built afresh.
TEST(IncrementalDisplay, LineChangedInPlaceIsBuiltAfresh)
{
    Engine e;
    ContextPtr ctx(ZAMOKU_Context_new(e.dict.get(), e.rules.get(), e.keys.get(), 1));
    for (char k : std::string("aiueo")) ZAMOKU_Context_input_key(ctx.get(), k);
    ASSERT_TRUE(display_is_current(ctx.get()));
    ZAMOKU_XStr_delete_Char(ctx->str, 1);
    ctx->cursor_pos = 2;
    EXPECT_TRUE(display_is_current(ctx.get()));
    ZAMOKU_XStr *replaced = ZAMOKU_XStr_new4("", 8);  // a new line altogether
    std::swap(replaced, ctx->str);
    ZAMOKU_XStr_delete(replaced);
    ctx->cursor_pos = 0;
    EXPECT_TRUE(display_is_current(ctx.get()));
}

} // namespace
