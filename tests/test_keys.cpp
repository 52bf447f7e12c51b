// SPDX-License-Identifier: Zlib
// The library's own keys: descriptions parsed into them, bindings found by
// them, contexts driven by them, and the events of the SDL the library is
// built for turned into them (SDL 1.2's key records, SDL2's key presses
// and text input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

constexpr uint32_t C = ZAMOKU_KMOD_CTRL, M = ZAMOKU_KMOD_META, Sh = ZAMOKU_KMOD_SHIFT;

bool same(const ZAMOKU_Key &a, const ZAMOKU_Key &b) { return a.sym == b.sym && a.mod == b.mod && a.ch == b.ch; }

std::string show(const ZAMOKU_Key &k)
{
    return "{" + std::to_string(k.sym) + ", " + std::to_string(k.mod) + ", " + std::to_string(k.ch) + "}";
}

KeybindPtr default_table()
{
    KeybindPtr kb(ZAMOKU_Keybind_new());
    ZAMOKU_Keybind_set_default_key(kb.get());
    return kb;
}

// The handler of a named command in a mode.
ZAMOKU_Command command(const char *name, ZAMOKU_Mode mode = ZAMOKU_J_KAKUTEI_MODE)
{
    const ZAMOKU_Command *row = ZAMOKU_convert_command_str(name);
    EXPECT_NE(row, nullptr) << name;
    return row != nullptr ? row[mode] : nullptr;
}

// A context in UTF-8 over the shipped rules and starter dictionary.
class Engine {
public:
    Engine() : scope_(ZAMOKU_UTF8)
    {
        rules.reset(ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8"));
        dict.reset(ZAMOKU_Dict_new());
        EXPECT_EQ(ZAMOKU_Dict_load(dict.get(), ZAMOKU_DATA_DIR "/starter.dict.utf8", 0), 1);
        keys = default_table();
        ctx.reset(ZAMOKU_Context_new(dict.get(), rules.get(), keys.get(), 1));
    }
    std::string line() const
    {
        char buf[512];
        return ZAMOKU_Context_get_str(ctx.get(), buf, sizeof buf) ? buf : "<too long>";
    }
    std::string display() const
    {
        char buf[512];
        return ZAMOKU_Context_get_display_str(ctx.get(), buf, sizeof buf) ? buf : "<too long>";
    }
    void type_ascii(const std::string &keys_typed) const
    {
        for (char k : keys_typed) ZAMOKU_Context_input_key(ctx.get(), k);
    }

    EncodingScope scope_;
    RulesPtr rules;
    DictPtr dict;
    KeybindPtr keys;
    ContextPtr ctx;
};

} // namespace

TEST(Key, DescriptionsParse)
{
    const struct {
        const char *desc;
        ZAMOKU_Key key;
    } cases[] = {
        {"a", {0, 0, 'a'}},
        {"A", {0, 0, 'A'}},
        {" ", {ZAMOKU_KEY_SPACE, 0, ' '}},
        {"SPC", {ZAMOKU_KEY_SPACE, 0, ' '}},
        {"RET", {ZAMOKU_KEY_RETURN, 0, 0}},
        {"TAB", {ZAMOKU_KEY_TAB, 0, '\t'}},
        {"ESC", {ZAMOKU_KEY_ESCAPE, 0, 0}},
        {"DEL", {ZAMOKU_KEY_DELETE, 0, 0}},
        {"BS", {ZAMOKU_KEY_BACKSPACE, 0, 0}},
        {"UP", {ZAMOKU_KEY_UP, 0, 0}},
        {"F1", {ZAMOKU_KEY_F1, 0, 0}},
        {"F15", {ZAMOKU_KEY_F15, 0, 0}},
        {"KP_ENTER", {ZAMOKU_KEY_KP_ENTER, 0, 0}},
        {"C-b", {0, C, 'b'}},
        {"C-B", {0, C, 'b'}},  // a prefix lowers the letter
        {"M-w", {0, M, 'w'}},
        {"C-M-x", {0, C | M, 'x'}},
        {"M-C-x", {0, C | M, 'x'}},
        {"C-C-a", {0, C, 'a'}},
        {"C-SPC", {ZAMOKU_KEY_SPACE, C, ' '}},
        {"C-RET", {ZAMOKU_KEY_RETURN, C, 0}},
        {"C--", {0, C, '-'}},
        {"-", {0, 0, '-'}},
        {"S-A", {0, 0, 'a'}},  // a prefix letter that means nothing
        // Not understood: the empty key, whatever prefixes it carries.
        {"", {0, 0, 0}},
        {"C-", {0, C, 0}},
        {"--", {0, 0, 0}},
        {"spc", {0, 0, 0}},
        {"F16", {0, 0, 0}},
        {"F1x", {0, 0, 0}},
        {"\x01", {0, 0, 0}},
        {"\xE3\x81\x82", {0, 0, 0}},
    };
    for (const auto &c : cases) {
        ZAMOKU_Key k = ZAMOKU_Key_from_str(c.desc);
        EXPECT_TRUE(same(k, c.key)) << "\"" << c.desc << "\" gave " << show(k) << ", expected " << show(c.key);
    }
    ZAMOKU_ClearError();
    ZAMOKU_Key_from_str("F16");
    EXPECT_STREQ(ZAMOKU_GetError(), "\"F16\" is not a key description");
}

// The keys an SDL of either version delivers, as the library's keys, against
// the default bindings.
TEST(Key, DefaultBindingsFindKeys)
{
    KeybindPtr kb = default_table();
    const struct {
        const char *what;
        ZAMOKU_Key key;
        const char *command;  // or null: nothing runs
    } cases[] = {
        {"Return", {ZAMOKU_KEY_RETURN, 0, 13}, "kettei"},
        {"keypad Enter", {ZAMOKU_KEY_KP_ENTER, 0, 13}, "kettei"},
        {"Ctrl+M", {'m', C, 13}, "kettei"},
        {"Ctrl+B", {'b', C, 2}, "backward-char"},
        {"Ctrl+Shift+B", {'b', C | Sh, 2}, "backward-char"},
        {"Ctrl+B without a character", {'b', C, 0}, "backward-char"},
        {"Backspace", {ZAMOKU_KEY_BACKSPACE, 0, 8}, "backward-delete-char"},
        {"Left", {ZAMOKU_KEY_LEFT, 0, 0}, "backward-char"},
        {"Ctrl+Space", {ZAMOKU_KEY_SPACE, C, 0}, "set-mark-command"},
        {"Space", {ZAMOKU_KEY_SPACE, 0, ' '}, "space"},
        {"Shift+A", {'a', Sh, 'A'}, "upper-char"},
        {"text A", {0, 0, 'A'}, "upper-char"},
        {"the a key typing nothing", {'a', 0, 0}, "lower-char"},
        {"Alt+W", {'w', M, 'w'}, "copy"},
        {"text 0", {0, 0, '0'}, "graph-char"},
        {"Escape", {ZAMOKU_KEY_ESCAPE, 0, 27}, "keyboard-quit"},
        {"Tab", {ZAMOKU_KEY_TAB, 0, 9}, nullptr},
        {"F1", {ZAMOKU_KEY_F1, 0, 0}, nullptr},
        {"Ctrl+Alt+X", {'x', C | M, 24}, nullptr},
        {"text U+3042", {0, 0, 0x3042}, nullptr},
        {"no symbol, no character", {0, 0, 0}, nullptr},
        // Named symbols stand for no character: no Ctrl binding by letter.
        {"Ctrl+Up", {ZAMOKU_KEY_UP, C, 0}, nullptr},
    };
    for (const auto &c : cases) {
        ZAMOKU_Command want = c.command != nullptr ? command(c.command) : nullptr;
        EXPECT_EQ(ZAMOKU_Keybind_get_zcommand(kb.get(), c.key, ZAMOKU_J_KAKUTEI_MODE), want) << c.what;
    }
    EXPECT_EQ(ZAMOKU_Keybind_get_zcommand(kb.get(), {'b', C, 2}, static_cast<ZAMOKU_Mode>(7)), nullptr);
}

TEST(Key, BindingAKeyOfOnesOwn)
{
    KeybindPtr kb(ZAMOKU_Keybind_new());
    const ZAMOKU_Key e_acute{0, 0, 0xE9};
    ZAMOKU_Keybind_set_zkey(kb.get(), e_acute, "graph-char");
    ZAMOKU_Keybind_set_zkey(kb.get(), {ZAMOKU_KEY_F5, 0, 0}, "yank");
    EXPECT_EQ(ZAMOKU_Keybind_get_zcommand(kb.get(), e_acute, ZAMOKU_J_KAKUTEI_MODE), command("graph-char"));
    EXPECT_EQ(ZAMOKU_Keybind_get_zcommand(kb.get(), {ZAMOKU_KEY_F5, Sh, 0}, ZAMOKU_LATIN_MODE),
              command("yank", ZAMOKU_LATIN_MODE));
    // The same key again replaces the command, as with a description.
    ZAMOKU_Keybind_set_zkey(kb.get(), e_acute, "kettei");
    EXPECT_EQ(ZAMOKU_Keybind_get_zcommand(kb.get(), e_acute, ZAMOKU_J_KAKUTEI_MODE), command("kettei"));
    ZAMOKU_KeybindElement *top = kb->top;
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->next, nullptr);
    EXPECT_EQ(top->next->next, nullptr);

    // An empty key or an unknown command binds nothing and says so.
    ZAMOKU_ClearError();
    ZAMOKU_Keybind_set_zkey(kb.get(), {0, C, 0}, "yank");
    EXPECT_STRNE(ZAMOKU_GetError(), "");
    ZAMOKU_ClearError();
    ZAMOKU_Keybind_set_zkey(kb.get(), e_acute, "no-such-command");
    EXPECT_STRNE(ZAMOKU_GetError(), "");
    EXPECT_EQ(kb->top, top);
    EXPECT_EQ(ZAMOKU_Keybind_get_zcommand(kb.get(), e_acute, ZAMOKU_J_KAKUTEI_MODE), command("kettei"));
}

// Keys of one's own type what the same keys as ASCII characters type, a
// registration taking them as the line does.
TEST(Key, ContextTakesKeys)
{
    const std::vector<ZAMOKU_Key> kanji_spc_ret = {
        {'k', Sh, 'K'}, {'a', 0, 'a'}, {'n', 0, 'n'}, {'j', 0, 'j'}, {'i', 0, 'i'},
        {ZAMOKU_KEY_SPACE, 0, ' '}, {ZAMOKU_KEY_RETURN, 0, 13},
    };
    Engine by_key, by_ascii;
    for (const ZAMOKU_Key &k : kanji_spc_ret) ZAMOKU_Context_input_zkey(by_key.ctx.get(), k);
    by_ascii.type_ascii("Kanji \r");
    EXPECT_EQ(by_key.line(), "漢字");
    EXPECT_EQ(by_key.line(), by_ascii.line());

    // A reading without candidates opens a registration, which takes the keys.
    Engine reg;
    reg.type_ascii("Nuhenuhe ");
    ASSERT_EQ(ZAMOKU_Context_is_in_word_register_mode(reg.ctx.get()), 1);
    for (const ZAMOKU_Key &k : std::vector<ZAMOKU_Key>{{'a', 0, 'a'}, {'b', C, 2}, {0, 0, 'i'}})
        ZAMOKU_Context_input_zkey(reg.ctx.get(), k);
    ZAMOKU_Context *child = ZAMOKU_Context_get_registration_context(reg.ctx.get());
    ASSERT_NE(child, nullptr);
    char buf[64];
    ASSERT_NE(ZAMOKU_Context_get_str(child, buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "いあ");  // C-b moved back over あ before い went in
}

#if SDL_MAJOR_VERSION < 2

// SDL 1.2's key records become the library's keys: a description's record
// finds what the description's key finds, for every named key and prefix.
TEST(Key, Sdl1RecordsAreTheSameKeys)
{
    const char *descs[] = {"a", "A", "SPC", "RET", "BS", "DEL", "TAB", "ESC", "UP", "LEFT", "HOME", "F1",
                           "F15", "HELP", "KP_ENTER", "C-b", "M-w", "C-M-x", "C-SPC", "PAGEDOWN"};
    for (const char *d : descs) {
        SDL_keysym record = ZAMOKU_convert_key_str(d);
        EXPECT_TRUE(same(zamoku::key_of(record), ZAMOKU_Key_from_str(d))) << d;
    }
    SDL_keysym up = ZAMOKU_convert_key_str("UP");
    EXPECT_EQ(up.sym, SDLK_UP);
    // Keypad, modifier and international keys have no symbol of the library.
    SDL_keysym kp0{0, SDLK_KP0, KMOD_NONE, '0'};
    EXPECT_TRUE(same(zamoku::key_of(kp0), ZAMOKU_Key{0, 0, '0'}));
    SDL_keysym alt_shift_w{0, SDLK_w, static_cast<SDLMod>(KMOD_RALT | KMOD_LSHIFT), 'W'};
    EXPECT_TRUE(same(zamoku::key_of(alt_shift_w), ZAMOKU_Key{'w', M | Sh, 'W'}));
}

#else

namespace {

SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text_input(const char *text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

// The events SDL2 sends for a key script: a printable key's press and its
// text; a press alone for the keys that type no text.
std::vector<SDL_Event> events_of(const std::string &script)
{
    std::vector<SDL_Event> out;
    for (char ch : script) {
        if (ch == '\r') out.push_back(key_down(SDLK_RETURN));
        else if (ch == '\b') out.push_back(key_down(SDLK_BACKSPACE));
        else if (ch >= 1 && ch <= 26) out.push_back(key_down('a' + ch - 1, KMOD_LCTRL));
        else {
            bool upper = ch >= 'A' && ch <= 'Z';
            out.push_back(key_down(upper ? ch - 'A' + 'a' : ch, upper ? KMOD_LSHIFT : KMOD_NONE));
            out.push_back(text_input(std::string(1, ch).c_str()));
        }
    }
    return out;
}

} // namespace

// Each key is handled once: by its text when it types one, by its press
// otherwise; the result is what the same keys give as ASCII characters.
TEST(Key, Sdl2EventsTypeEachKeyOnce)
{
    const char *scripts[] = {
        "Kanji \r",          // conversion and commit
        "kanji\b\bi",        // BS by its press
        "abc\x02\x02x\x06y", // C-b, C-f by their presses, no text
        "Kanji  \x07",       // C-g cancels
        "Nuhenuhe a\x02i",   // a registration opens and takes keys
    };
    for (const char *script : scripts) {
        Engine by_event, by_ascii;
        for (const SDL_Event &e : events_of(script)) ZAMOKU_Context_input_event(by_event.ctx.get(), &e);
        by_ascii.type_ascii(script);
        EXPECT_EQ(by_event.display(), by_ascii.display()) << script;
        EXPECT_EQ(by_event.line(), by_ascii.line()) << script;
    }
}

TEST(Key, Sdl2KeyPressesAndText)
{
    {  // Alt+W runs copy by its press; the text some platforms send after it is dropped
        Engine e;
        e.type_ascii("l");  // latin mode
        e.type_ascii("ab");
        for (const SDL_Event &ev : {key_down(SDLK_w, KMOD_LALT), text_input("w")})
            ZAMOKU_Context_input_event(e.ctx.get(), &ev);
        EXPECT_EQ(e.line(), "ab");
        // A key press that sends no text leaves the next text alone.
        for (const SDL_Event &ev : {key_down(SDLK_b, KMOD_LCTRL), key_down(SDLK_x), text_input("x")})
            ZAMOKU_Context_input_event(e.ctx.get(), &ev);
        EXPECT_EQ(e.line(), "axb");
        // Nor does a named key with Ctrl, which never types: an input
        // method's text after it arrives whole.
        for (const SDL_Event &ev : {key_down(SDLK_LEFT, KMOD_LCTRL), text_input("yz")})
            ZAMOKU_Context_input_event(e.ctx.get(), &ev);
        EXPECT_EQ(e.line(), "axyzb");
    }
    {  // a text of several characters, as an input method commits it; bad UTF-8 ends it
        Engine e;
        SDL_Event ev = text_input("kana\xFFka");
        ZAMOKU_Context_input_event(e.ctx.get(), &ev);
        EXPECT_EQ(e.line(), "かな");
        // Not a key: nothing happens.
        SDL_Event up = key_down(SDLK_a);
        up.type = SDL_KEYUP;
        ZAMOKU_Context_input_event(e.ctx.get(), &up);
        SDL_Event kp = key_down(SDLK_KP_0);  // its text comes as a text input
        ZAMOKU_Context_input_event(e.ctx.get(), &kp);
        EXPECT_EQ(e.line(), "かな");
    }
    // SDL2 key presses as the library's keys.
    const struct {
        SDL_Keycode sym;
        Uint16 mod;
        ZAMOKU_Key key;
        bool text;  // whether its text arrives as a text input
    } cases[] = {
        {SDLK_a, KMOD_NONE, {'a', 0, 0}, true},
        {SDLK_a, KMOD_LSHIFT, {'a', Sh, 0}, true},
        {SDLK_b, KMOD_RCTRL, {'b', C, 2}, false},
        {SDLK_m, KMOD_LCTRL, {'m', C, 13}, false},
        {SDLK_SPACE, KMOD_LCTRL, {ZAMOKU_KEY_SPACE, C, 0}, false},
        {SDLK_SPACE, KMOD_NONE, {ZAMOKU_KEY_SPACE, 0, 0}, true},
        {SDLK_w, KMOD_LALT, {'w', M, 'w'}, false},
        {SDLK_w, KMOD_LGUI | KMOD_LSHIFT, {'w', M | Sh, 'W'}, false},
        {SDLK_RETURN, KMOD_NONE, {ZAMOKU_KEY_RETURN, 0, 13}, false},
        {SDLK_KP_ENTER, KMOD_NONE, {ZAMOKU_KEY_KP_ENTER, 0, 13}, false},
        {SDLK_BACKSPACE, KMOD_NONE, {ZAMOKU_KEY_BACKSPACE, 0, 8}, false},
        {SDLK_DELETE, KMOD_NONE, {ZAMOKU_KEY_DELETE, 0, 127}, false},
        {SDLK_LEFT, KMOD_NONE, {ZAMOKU_KEY_LEFT, 0, 0}, false},
        {SDLK_F12, KMOD_NONE, {ZAMOKU_KEY_F12, 0, 0}, false},
        {SDLK_KP_0, KMOD_NONE, {0, 0, 0}, false},
        {SDLK_LSHIFT, KMOD_LSHIFT, {0, Sh, 0}, false},
    };
    for (const auto &c : cases) {
        SDL_Event ev = key_down(c.sym, c.mod);
        ZAMOKU_Key k = zamoku::key_of(ev.key.keysym);
        EXPECT_TRUE(same(k, c.key)) << SDL_GetKeyName(c.sym) << " gave " << show(k) << ", expected " << show(c.key);
        EXPECT_EQ(zamoku::types_text(ev.key.keysym), c.text) << SDL_GetKeyName(c.sym);
    }
}

#endif
