// SPDX-License-Identifier: Zlib
// The input context: its lifecycle, key dispatch from SDL events and ASCII
// characters, romaji input with the shipped rule file in every encoding, the
// editing commands, and the display and minibuffer strings.
//
// Most cases are key scripts: key descriptions separated by spaces, typed
// into a fresh context once as SDL key events and, where every key has an
// ASCII code of the same meaning, once as characters, in all three
// encodings.  Expected texts are written in UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <iconv.h>
#endif
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

// --- encodings -----------------------------------------------------------------------

struct EncodingCase {
    // The encoding number is the key of a row: current_encoding() and Engine::encoding_case()
    // search for it. The other fields are what the tests derive from the row: a label for failure
    // traces, the charset name handed to convert(), and the ending of the rule file's name.
    ZAMOKU_Encoding enc;
    const char *name;
    const char *charset;  // for iconv
    const char *suffix;   // of the data files
};

// Windows has no iconv to turn the expected texts into the other
// encodings: the UTF-8 rows run there.
const EncodingCase encodings[] = {
#ifndef _WIN32
    {ZAMOKU_EUCJP, "EUC-JP", "EUC-JP", "eucjp"},
#endif
    {ZAMOKU_UTF8, "UTF-8", "UTF-8", "utf8"},
#ifndef _WIN32
    {ZAMOKU_SJIS, "Shift_JIS", "SJIS", "sjis"},
#endif
};

// Asks the library which encoding is in force, so the text helpers below need no encoding argument
// and follow whichever EncodingScope or Engine is alive at the call. A text converted after that
// scope has ended would be converted for a different encoding.
const EncodingCase &current_encoding()
{
    for (const EncodingCase &e : encodings)
        if (e.enc == ZAMOKU_get_encoding()) return e;
    // An encoding without a row gets the first row instead of failing. On Windows that is the
    // UTF-8 row, the only one there.
    return encodings[0];
}

// Bytes in the current encoding as UTF-8, and back.
std::string to_utf8(const std::string &bytes) { return convert(bytes, "UTF-8", current_encoding().charset); }
// convert() takes the text, then the target charset, then the source charset. Swapping the last
// two still compiles, as both are plain strings.
std::string from_utf8(const std::string &utf8) { return convert(utf8, current_encoding().charset, "UTF-8"); }

// A Str in the current encoding from a UTF-8 text.
StrPtr str_of(const std::string &utf8) { return StrPtr(ZAMOKU_Str_new2(from_utf8(utf8).c_str())); }

// A Str as UTF-8; null reads as the empty text.
std::string utf8_of(const ZAMOKU_Char *s)
{
    if (s == nullptr) return "";
    // Six bytes is the longest form the UTF-8 writer produces, for codes from 0x4000000 to
    // 0x7FFFFFFF, and the packed encodings write at most the four bytes of a code. The extra byte
    // is the terminator, so five characters get 31 bytes.
    std::vector<char> buf(6 * static_cast<size_t>(ZAMOKU_Str_len(s)) + 1);
    // With that much room a refusal concerns a character, not the size: 0x80000000, for instance,
    // has no UTF-8 form here. The marker text then turns up in the failed comparison instead of a
    // null pointer reaching std::string.
    if (ZAMOKU_Str_to_cstr(s, buf.data(), buf.size()) == nullptr) return "<unwritable Str>";
    return to_utf8(buf.data());
}

// Replaces the content of one of a context's texts directly, without going through any key
// handler. Nothing else in the context follows: a test that shortens or fills a line this way has
// to set cursor_pos, reading_cursor or marked_point itself.
void set_text(ZAMOKU_XStr *x, const std::string &utf8)
{
    StrPtr s = str_of(utf8);
    ZAMOKU_XStr_copy_Str(x, s.get());
}

// Reads the line through the public byte-string getter and turns it back into UTF-8, so that one
// expected text serves all encodings. A null result becomes "<null>", which no expected text
// equals, and the comparison fails readably.
std::string committed(ZAMOKU_Context *c)
{
    char buf[8192];
    const char *r = ZAMOKU_Context_get_str(c, buf, sizeof buf);
    return r == nullptr ? "<null>" : to_utf8(r);
}

// Same route as committed(), but with the text still being converted or typed spliced in at the
// cursor. With あいう, the cursor at 1 and a pending k, committed() gives あいう and this gives あkいう.
std::string displayed(ZAMOKU_Context *c)
{
    char buf[8192];
    const char *r = ZAMOKU_Context_get_display_str(c, buf, sizeof buf);
    return r == nullptr ? "<null>" : to_utf8(r);
}

// Null and an empty text look the same through this helper. Tests that care whether the getter
// returned null call ZAMOKU_Context_get_minibuffer_Str() themselves.
std::string minibuffer(ZAMOKU_Context *c) { return utf8_of(ZAMOKU_Context_get_minibuffer_Str(c)); }

// --- the objects a context runs on -------------------------------------------------

// The shipped rule file of an encoding, an empty dictionary and the default
// bindings, with the encoding current for as long as it lives.
class Engine {
public:
    // The encoding is switched in the initializer, before the body runs, because the rule file is
    // read in the encoding in force: loading romkana.sjis while EUC-JP is current would give wrong
    // characters.
    explicit Engine(const EncodingCase &e) : scope_(e.enc)
    {
        const std::string path = std::string(ZAMOKU_DATA_DIR) + "/romkana." + e.suffix;
        rules.reset(ZAMOKU_RomKanaRuleTable_new(path.c_str()));
        // A constructor cannot use ASSERT_*, since those macros return a value of type void. The
        // failure is recorded and construction goes on with null rules, so a test that depends on
        // them asserts engine.rules again, as run() does.
        EXPECT_NE(rules, nullptr) << path;
        dict.reset(ZAMOKU_Dict_new());
        keys.reset(ZAMOKU_Keybind_new());
        ZAMOKU_Keybind_set_default_key(keys.get());
    }
    explicit Engine(ZAMOKU_Encoding enc) : Engine(encoding_case(enc)) {}

    // The context keeps plain pointers to the three objects, so the Engine has to outlive it;
    // declaring the context after the engine in a test gives that order. Contexts from one engine
    // also share its dictionary, and a word registered in one is found by the next.
    ContextPtr context(int use_minibuffer = 1) const
    {
        return ContextPtr(ZAMOKU_Context_new(dict.get(), rules.get(), keys.get(), use_minibuffer));
    }

    static const EncodingCase &encoding_case(ZAMOKU_Encoding enc)
    {
        for (const EncodingCase &e : encodings)
            if (e.enc == enc) return e;
        // On Windows an Engine asked for EUC-JP or Shift_JIS ends up here and runs in UTF-8, the
        // one row compiled in.
        return encodings[0];
    }

private:
    // Has to stay ahead of rules, dict and keys. Members are destroyed in reverse order of
    // declaration, so this position keeps the encoding in force until the other three have been
    // freed, and only then restores the earlier one.
    EncodingScope scope_;

public:
    RulesPtr rules;
    DictPtr dict;
    KeybindPtr keys;
};

// --- keys ------------------------------------------------------------------------------

std::vector<std::string> split(const std::string &script)
{
    // Splits on any run of white space, so a key description can't contain a space itself; the
    // space key is spelled SPC. An empty script gives no keys, which ByteStringSizes uses for an
    // untouched context.
    std::vector<std::string> out;
    std::istringstream in(script);
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// Both fields zero is taken as the sign that ZAMOKU_convert_key_str() did not understand a
// description. A named key sets sym and a character key sets unicode, so a valid one has at least
// one of them.
bool empty_key(const SDL_keysym &k) { return k.sym == 0 && k.unicode == 0; }

// The parameters are plain unsigned numbers, cast to SDL's enums inside, so that tests can build
// events SDL itself would not send, such as a symbol above SDLK_LAST.
SDL_Event sdl_event(unsigned sym, unsigned mod, unsigned unicode, Uint8 type = SDL_KEYDOWN)
{
    SDL_Event ev;
    // SDL_Event is a union, and the fields not set below, such as the scan code, would otherwise
    // hold stack garbage. The type is the first member of both the union and its key event, so
    // ev.type and ev.key.type name the same byte.
    std::memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.key.type = type;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = static_cast<SDLKey>(sym);
    ev.key.keysym.mod = static_cast<SDLMod>(mod);
    ev.key.keysym.unicode = static_cast<Uint16>(unicode);
    return ev;
}

// The key-down event a keyboard with unicode translation gives for a key
// description: letters by their lower-case symbol, Shift for capitals, the
// control character for Ctrl with a letter, no character for Ctrl+Space and
// the cursor keys.
SDL_Event event_for(const std::string &token)
{
    // A parsed description has one of two shapes, handled by the two branches below: sym set for
    // space and the named keys, or sym zero with the character in unicode.
    SDL_keysym k = ZAMOKU_convert_key_str(token.c_str());
    // KMOD_CTRL covers the left and the right key, and Alt and Meta are folded together; the event
    // then reports the left Ctrl or left Alt alone, as a real key press would set one side.
    const bool ctrl = (k.mod & KMOD_CTRL) != 0, alt = (k.mod & (KMOD_ALT | KMOD_META)) != 0;
    unsigned mod = (ctrl ? KMOD_LCTRL : 0) | (alt ? KMOD_LALT : 0);
    unsigned sym, unicode;
    if (k.sym != 0) {  // space and the named keys
        sym = k.sym;
        const bool carries = sym == SDLK_SPACE || sym == SDLK_RETURN || sym == SDLK_BACKSPACE || sym == SDLK_TAB ||
                             sym == SDLK_DELETE || sym == SDLK_ESCAPE;
        // In SDL 1.2 the symbols of these six keys equal their ASCII codes, so the symbol doubles
        // as the character: Return is 13 in both fields. With Ctrl held the character is 0, which
        // is how C-SPC arrives.
        unicode = carries && !ctrl ? sym : 0;
        if (sym == SDLK_KP_ENTER && !ctrl) unicode = '\r';  // the keypad's Enter gives Return's character
    } else {
        const unsigned ch = k.unicode;
        const bool upper = ch >= 'A' && ch <= 'Z';
        // "K" becomes the symbol 'k' with Shift and the character 'K'. Handlers that start a
        // reading on a capital thus see the same pair a keyboard gives.
        sym = upper ? ch - 'A' + 'a' : ch;
        if (upper) mod |= KMOD_LSHIFT;
        // Ctrl clears the high bits of the codes 0x40 to 0x7F: C-a is 0x61 & 0x1F, or 1, and C-y
        // is 25. Ctrl with a digit or another code below 0x40 carries no character. Alt leaves the
        // character as it is, so M-w still carries 'w'.
        unicode = ctrl ? (ch >= 0x40 && ch <= 0x7F ? (ch & 0x1F) : 0) : ch;
    }
    return sdl_event(sym, mod, unicode);
}

// The character ZAMOKU_Context_input_key takes for a description, or -1 when
// none has the same meaning: M- keys, the cursor keys, C-SPC, and DEL, whose
// ASCII code 0x7F has no default binding.
int ascii_for(const std::string &token)
{
    SDL_keysym k = ZAMOKU_convert_key_str(token.c_str());
    // In SDL 1.2 the bits 0x0F00 are both Alt and both Meta keys, and 0x00C0 on the next line both
    // Ctrl keys. The Alt test comes first, so a key with both modifiers has no ASCII equivalent
    // either.
    if (k.mod & 0x0F00) return -1;
    // Only a letter gives a control code here: C-h is 8 and C-j is 10. C-SPC has a symbol instead
    // of a character, fails the k.sym == 0 test and returns -1.
    if (k.mod & 0x00C0) return k.sym == 0 && k.unicode >= 'a' && k.unicode <= 'z' ? (k.unicode & 0x1F) : -1;
    // A zero symbol leaves the switch for the printable range check below. Named keys not listed
    // return -1, Escape and the keypad's Enter among them, so scripts that use those run as SDL
    // events alone.
    switch (k.sym) {
    case 0: break;
    case SDLK_SPACE: return ' ';
    case SDLK_RETURN: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return -1;
    }
    return k.unicode >= 0x21 && k.unicode <= 0x7E ? k.unicode : -1;
}

// The two public ways into a context: ZAMOKU_Context_input_event() for Event and
// ZAMOKU_Context_input_key() for Ascii. A script has to end in the same state through both.
enum class Path { Event, Ascii };

const char *path_name(Path p) { return p == Path::Event ? "SDL events" : "ASCII characters"; }

// The Ascii path expects a token for which ascii_for() is not -1; run() checks this beforehand.
// Otherwise -1 would be passed on, which the context ignores, and the key would be lost without a
// message.
void press(ZAMOKU_Context *c, const std::string &token, Path path)
{
    if (path == Path::Ascii) {
        ZAMOKU_Context_input_key(c, ascii_for(token));
    } else {
        SDL_Event ev = event_for(token);
        ZAMOKU_Context_input_event(c, &ev);
    }
}

// Sends the keys to the context it is given, even when a registration child is open: finding the
// innermost child is the context's job. The default is the event path, since it can express every
// key description.
void type(ZAMOKU_Context *c, const std::string &script, Path path = Path::Event)
{
    for (const std::string &t : split(script)) press(c, t, path);
}

// What must hold after every key.
::testing::AssertionResult invariants(const ZAMOKU_Context *c)
{
    // An XStr stores its length beside a zero-terminated buffer. Code that changes one without the
    // other would go unnoticed in a text comparison, so the stored length is checked against a
    // fresh count after each key, for the line and for the prefix.
    const int len = c->str->len;
    if (len != ZAMOKU_Str_len(c->str->buf))
        return ::testing::AssertionFailure() << "line length " << len << " but " << ZAMOKU_Str_len(c->str->buf)
                                             << " characters";
    if (c->prefix->len != ZAMOKU_Str_len(c->prefix->buf))
        return ::testing::AssertionFailure() << "prefix length " << c->prefix->len << " but "
                                             << ZAMOKU_Str_len(c->prefix->buf) << " characters";
    // The cursor stands between characters, so the length itself is a valid value: a line of three
    // characters allows 0 to 3. It counts characters and not bytes.
    if (c->cursor_pos < 0 || c->cursor_pos > len)
        return ::testing::AssertionFailure() << "cursor " << c->cursor_pos << " outside a line of " << len;
    // -1 means no mark; any other value has the same bounds as the cursor, since the mark and the
    // cursor together delimit the region for C-w and M-w.
    if (c->marked_point != -1 && (c->marked_point < 0 || c->marked_point > len))
        return ::testing::AssertionFailure() << "mark " << c->marked_point << " outside a line of " << len;
    if (c->mode < 0 || c->mode >= ZAMOKU_MODE_COUNT)
        return ::testing::AssertionFailure() << "mode " << static_cast<int>(c->mode);
    return ::testing::AssertionSuccess();
}

// --- key scripts -----------------------------------------------------------------------

struct Scenario {
    // One script and the state it has to leave. The texts are UTF-8 pointers that are not copied,
    // so whatever they point to must live until run() returns. The last two fields have defaults,
    // which lets plain typing rows stop after the cursor.
    const char *keys;
    const char *line;     // the committed line
    const char *display;  // the line with the conversion text at the cursor
    int cursor;
    const char *minibuffer = "";  // null reads as empty
    ZAMOKU_Mode mode = ZAMOKU_J_KAKUTEI_MODE;
};

// Runs every row in each encoding, first as SDL events and then as characters if possible. Each
// run gets a fresh context, but the engine and its dictionary are shared by all rows of an
// encoding: a word registered by one row is a candidate in the rows after it, so the order of such
// rows matters.
void run(const std::vector<Scenario> &rows)
{
    for (const EncodingCase &e : encodings) {
        Engine engine(e);
        ASSERT_NE(engine.rules, nullptr);
        for (const Scenario &s : rows) {
            const std::vector<std::string> keys = split(s.keys);
            bool ascii = true;
            // Goes through the whole script before typing any of it. A single key without an ASCII
            // code, such as M-w or LEFT, clears the flag and the row is run as events only.
            for (const std::string &k : keys) {
                // Without this check a misspelled key would parse to nothing and the row might
                // pass while testing less than it says. The assertion returns from run(), so the
                // remaining rows and encodings are not tried.
                ASSERT_FALSE(empty_key(ZAMOKU_convert_key_str(k.c_str()))) << "bad key \"" << k << "\" in " << s.keys;
                ascii = ascii && ascii_for(k) >= 0;
            }
            for (Path path : {Path::Event, Path::Ascii}) {
                if (path == Path::Ascii && !ascii) continue;
                SCOPED_TRACE(std::string("keys \"") + s.keys + "\", " + e.name + ", " + path_name(path));
                ContextPtr ctx = engine.context();
                for (size_t i = 0; i < keys.size(); i++) {
                    press(ctx.get(), keys[i], path);
                    ::testing::AssertionResult ok = invariants(ctx.get());
                    if (!ok) {
                        ADD_FAILURE() << "after key " << i + 1 << " \"" << keys[i] << "\": " << ok.message();
                        // Leaves only the loop over the keys: the first broken invariant is
                        // reported with its key, the rest of the script is not typed, and the
                        // comparisons below still show the state at that point.
                        break;
                    }
                }
                EXPECT_EQ(committed(ctx.get()), s.line);
                EXPECT_EQ(displayed(ctx.get()), s.display);
                EXPECT_EQ(ctx->cursor_pos, s.cursor);
                EXPECT_EQ(minibuffer(ctx.get()), s.minibuffer);
                EXPECT_EQ(ctx->mode, s.mode);
            }
        }
    }
}

} // namespace

// --- romaji with the shipped rules ---------------------------------------------------

TEST(Romaji, HepburnAndKunrei)
{
    // The rows come in pairs that spell one word two ways, such as "shinbunn" and "sinbunn", and
    // must meet in the same kana. The rows ending in "sh" and "shy" leave romaji that could still
    // become kana: the line stays empty, the cursor stays 0, and the letters appear in the display
    // text alone.
    run({
        {"k a", "か", "か", 1},
        {"a i u e o", "あいうえお", "あいうえお", 5},
        {"s h i n b u n n", "しんぶん", "しんぶん", 4},
        {"s i n b u n n", "しんぶん", "しんぶん", 4},
        {"c h o t t o", "ちょっと", "ちょっと", 4},
        {"t y o t t o", "ちょっと", "ちょっと", 4},
        {"j i t e n s h a", "じてんしゃ", "じてんしゃ", 5},
        {"z i t e n s y a", "じてんしゃ", "じてんしゃ", 5},
        {"t s u k u e", "つくえ", "つくえ", 3},
        {"t u k u e", "つくえ", "つくえ", 3},
        {"f u j i", "ふじ", "ふじ", 2},
        {"h u z i", "ふじ", "ふじ", 2},
        {"c h a t y a c y a", "ちゃちゃちゃ", "ちゃちゃちゃ", 6},
        {"j a j y a z y a", "じゃじゃじゃ", "じゃじゃじゃ", 6},
        // sh, ch and j before y keep their consonant: the y is not a dead end
        {"s h y i s y i", "しぃしぃ", "しぃしぃ", 4},
        {"c h y i t y i c y i", "ちぃちぃちぃ", "ちぃちぃちぃ", 6},
        {"j y i z y i", "じぃじぃ", "じぃじぃ", 4},
        {"s h y a s h y u s h y e s h y o", "しゃしゅしぇしょ", "しゃしゅしぇしょ", 8},
        {"c h y a c h y u c h y e c h y o", "ちゃちゅちぇちょ", "ちゃちゅちぇちょ", 8},
        {"f i s s h y i n g u", "ふぃっしぃんぐ", "ふぃっしぃんぐ", 7},
        {"s h y", "", "shy", 0},
        {"k y o u", "きょう", "きょう", 3},
        {"k o r e w o", "これを", "これを", 3},
        {"x t u x y a", "っゃ", "っゃ", 2},
        // spellings other input methods accept for loan-word sounds
        {"s o f y i a", "そふぃあ", "そふぃあ", 4},
        {"f y e f w o", "ふぇふぉ", "ふぇふぉ", 4},  // vyi, vye: ゔ is not in every encoding, see RomajiOracle
        {"f w a s w a c w a", "ふぁすぁくぁ", "ふぁすぁくぁ", 6},
        {"s h", "", "sh", 0},
    });
}

// A letter that can't continue the pending romaji makes the older letters go, not the new one. In
// "k z a" the k is lost, z stays pending and za gives ざ. In "k y z" both k and y go, and z waits
// for more.
TEST(Romaji, DeadEndsDropCharacters)
{
    run({
        {"k z a", "ざ", "ざ", 1},      // k begins no rule with z: it goes
        {"b x a", "ぁ", "ぁ", 1},
        {"k t a", "た", "た", 1},
        {"s c h i", "ち", "ち", 1},
        {"k y z", "", "z", 0},
    });
}

// A doubled consonant gives っ at once and leaves one consonant pending. For "k k k a" the second k
// gives っ, the third gives another っ, and the k still pending joins with a to give か, three
// characters in all. "t c" works the same way across two different letters, leaving c for ch.
TEST(Romaji, DoubledConsonants)
{
    run({
        {"k k a", "っか", "っか", 2},
        {"k i t t e", "きって", "きって", 3},
        {"m a t c h a", "まっちゃ", "まっちゃ", 4},
        {"t c h", "っ", "っch", 1},
        {"k k k a", "っっか", "っっか", 3},
        {"s s", "っ", "っs", 1},
        {"z z a", "っざ", "っざ", 2},
        {"p p u", "っぷ", "っぷ", 2},
    });
}

// n is a complete key that is also the start of longer ones, so it waits for the next letter. A
// letter that begins no longer key with it, such as p, turns it into ん. "h o n n o" is ほんお because
// nn is used up for the ん; the third n of "h o n n n o" is what gives の. Space and C-b drop a
// waiting n instead.
TEST(Romaji, SyllabicN)
{
    run({
        {"k i n ' e n n", "きんえん", "きんえん", 4},
        {"h o n n o", "ほんお", "ほんお", 3},       // nn gives the n at once
        {"h o n n n o", "ほんの", "ほんの", 3},
        {"s a n p o", "さんぽ", "さんぽ", 3},      // n before a consonant
        {"k a n a", "かな", "かな", 2},
        {"k o n y a", "こにゃ", "こにゃ", 3},
        {"k o n ' y a", "こんや", "こんや", 3},
        {"h o n", "ほ", "ほn", 1},                 // a lone n waits
        {"n n n", "ん", "んn", 1},
        {"n 1", "ん１", "ん１", 2},
        {"n ,", "ん、", "ん、", 2},
        {"n SPC", " ", " ", 1},                    // space drops it
        {"k a n C-b", "か", "か", 1},
    });
}

// z has two roles here: before certain symbols and letters it selects a special character, and
// before a vowel it is the consonant. "z ~" has no rule of its own, so the z is dropped and ~
// gives its own full-width form.
TEST(Romaji, PunctuationAndZSequences)
{
    run({
        {", . - [ ]", "、。ー「」", "、。ー「」", 5},
        {"z , z . z - z [ z ]", "‥…〜『』", "‥…〜『』", 5},
        {"z h z j z k", "←↓↑", "←↓↑", 3},
        {"z", "", "z", 0},
        {"z ~", "〜", "〜", 1},
        {"z a", "ざ", "ざ", 1},
    });
}

// Builds its rows by computation: a few keys have Japanese punctuation from the map, and the
// others are the ASCII code moved to the full-width block. Every key is typed alone first, and
// then all of them in one line.
TEST(Romaji, EverySymbolGivesItsFullWidthForm)
{
    // "/" is the key of abbreviation mode, not text.
    const std::map<char, std::string> special = {
        {',', "、"}, {'.', "。"}, {'-', "ー"}, {'[', "「"}, {']', "」"},
        {'"', "”"}, {'\'', "’"}, {'`', "‘"}, {'~', "〜"},
    };
    std::vector<Scenario> rows;
    // A Scenario holds bare pointers, so the strings need an owner that lasts until run() returns.
    // These vectors are that owner, and the rows point into them.
    std::vector<std::string> keys, expected;  // kept alive for the rows
    for (int c = 0x21; c <= 0x7E; c++) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/') continue;
        auto it = special.find(static_cast<char>(c));
        std::string full;
        if (it != special.end()) {
            full = it->second;
        } else {  // U+FF01 to U+FF5E
            const unsigned u = 0xFF00 + static_cast<unsigned>(c - 0x20);
            // The three-byte UTF-8 form, put together by hand. For '!' the code is 0xFF01: the top
            // four bits give 0xEF, the middle six 0xBC and the low six 0x81.
            full = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (u & 0x3F))};
        }
        keys.push_back(std::string(1, static_cast<char>(c)));
        expected.push_back(full);
    }
    // 0x21 to 0x7E are 94 characters; without the 52 letters and "/" there are 41. The count
    // guards the skip condition in the loop above.
    ASSERT_EQ(keys.size(), 94u - 52u - 1u);
    std::string all_keys, all_text;
    for (size_t i = 0; i < keys.size(); i++) {
        all_keys += (i ? " " : "") + keys[i];
        all_text += expected[i];
    }
    // The rows are made only after both vectors have stopped growing. A push_back can move the
    // strings, and a short string keeps its characters inside the object, so a c_str() taken
    // earlier could point to freed memory.
    for (size_t i = 0; i < keys.size(); i++) rows.push_back({keys[i].c_str(), expected[i].c_str(), expected[i].c_str(), 1});
    rows.push_back({all_keys.c_str(), all_text.c_str(), all_text.c_str(), static_cast<int>(keys.size())});
    run(rows);
}

// q switches between hiragana and katakana for what is typed afterwards and discards pending
// romaji on the way: "k q a" gives ア and not カ. A second q switches back. Text already in the line
// is not converted.
TEST(Romaji, KatakanaToggle)
{
    run({
        {"q k a", "カ", "カ", 1},
        {"q k a q k a", "カか", "カか", 2},
        {"k a q k a", "かカ", "かカ", 2},       // text already typed keeps its kana
        {"k q a", "ア", "ア", 1},               // the pending k is dropped
        {"k q q a", "あ", "あ", 1},
        {"q k k a n", "ッカ", "ッカn", 2},
        {"q n n", "ン", "ン", 1},
        {"q k", "", "k", 0},                    // romaji shows as typed
        {"q , 1", "、１", "、１", 2},
        {"q s h a", "シャ", "シャ", 2},
        {"q s a n p o", "サンポ", "サンポ", 3},
    });
}

// Space is text in this mode, one character at the cursor, and it discards pending romaji: "k SPC
// a" leaves a space and あ with the cursor at 2. A key without a binding changes nothing, and C-j
// leaves even a pending k alone, so "k C-j a" still gives か.
TEST(Romaji, SpaceAndUnboundKeys)
{
    run({
        {"k SPC a", " あ", " あ", 2},
        {"a SPC i", "あ い", "あ い", 3},
        {"SPC SPC", "  ", "  ", 2},
        {"a i C-a SPC", " あい", " あい", 1},
        {"a TAB i", "あい", "あい", 2},   // no binding
        {"a C-j i", "あい", "あい", 2},   // "kakutei" does nothing in kakutei mode
        {"k C-j a", "か", "か", 1},
    });
}

// --- editing ----------------------------------------------------------------------------

TEST(Editing, CursorMovement)
{
    // Moves stop at both ends: four LEFTs from position 3 end at 0. In the rows that end in
    // romaji, the line and the display differ, because the pending letters are shown at the cursor
    // without belonging to the line or moving the cursor.
    run({
        {"a i u C-b C-b k", "あいう", "あkいう", 1},
        {"a i u C-b C-b s h", "あいう", "あshいう", 1},
        {"a i u C-b C-b k a", "あかいう", "あかいう", 2},
        {"a i u C-a k a", "かあいう", "かあいう", 1},
        {"a i u C-a C-e k a", "あいうか", "あいうか", 4},
        {"a i u C-b C-b C-f k a", "あいかう", "あいかう", 3},
        {"C-b C-f a", "あ", "あ", 1},
        {"a C-f C-f i", "あい", "あい", 2},
        {"a i u C-b C-b k C-b e", "あえいう", "あえいう", 2},  // C-b only drops the k
        {"a i u C-b C-b k C-f e", "あいえう", "あいえう", 3},  // C-f drops it and moves
        {"a i u C-b k C-a e", "えあいう", "えあいう", 1},
        {"a i u C-a k C-e e", "あいうえ", "あいうえ", 4},
        {"a i u LEFT LEFT k", "あいう", "あkいう", 1},
        {"a i u LEFT RIGHT e", "あいうえ", "あいうえ", 4},
        {"a i u LEFT LEFT LEFT LEFT e", "えあいう", "えあいう", 1},
        {"a RIGHT i", "あい", "あい", 2},
    });
}

// Keypad Enter, Escape, Home and End do what RET, C-g, C-a and C-e do.
TEST(Editing, GameKeys)
{
    // These keys have no entry in ascii_for(), so the rows run as events only and each
    // registration happens once per encoding. The dictionary starts empty, so the first space
    // after a reading finds nothing and opens the registration that ESC or KP_ENTER then ends.
    run({
        {"a i u HOME k a", "かあいう", "かあいう", 1},
        {"a i u HOME END k a", "あいうか", "あいうか", 4},
        {"K a n ESC", "", "", 0},
        // Each reading once: the rows share a dictionary, and a registration stays in it.
        {"K e SPC ESC", "", "▽け", 0, "", ZAMOKU_J_HENKAN_ON_MODE},  // the registration is cancelled
        {"K a SPC k i KP_ENTER", "き", "き", 1},                     // the word is registered and committed
        {"a i KP_ENTER ESC", "あい", "あい", 2},
    });
}

// The two directions treat pending romaji differently. Backward deletion drops the letters and
// stops there: "a i k C-h" keeps あい. Forward deletion drops them and also deletes the character at
// the cursor: in "a i u C-b k C-d" both k and う go. At the end of the line there is no such
// character.
TEST(Editing, Deletion)
{
    run({
        {"a i u C-h", "あい", "あい", 2},
        {"a i u C-b C-h", "あう", "あう", 1},
        {"C-h a", "あ", "あ", 1},
        {"a i k C-h", "あい", "あい", 2},        // drops the k only
        {"a i u C-b C-d", "あい", "あい", 2},
        {"a i u C-a C-d", "いう", "いう", 0},
        {"a i u C-d", "あいう", "あいう", 3},
        {"a i u C-b k C-d", "あい", "あい", 2},  // drops the k and deletes
        {"a i u k C-d", "あいう", "あいう", 3},
        {"a i u BS", "あい", "あい", 2},
        {"a i u C-b BS BS BS", "う", "う", 0},
        {"a i u LEFT DEL", "あい", "あい", 2},
        {"a i u C-a DEL", "いう", "いう", 0},
        {"a i u k DEL", "あいう", "あいう", 3},
    });
}

// The region is whatever lies between mark and cursor, in either order. With あいうえおか, the mark at 5
// and the cursor at 2, C-w cuts うえお and leaves the cursor at 2, so に lands between い and か.
// Several rows end in C-w just to reveal whether a mark was still set: without one the line stays
// whole.
TEST(Editing, MarkKillCopyYank)
{
    run({
        {"a i u C-a C-SPC C-e C-w", "", "", 0},
        {"a i u C-a C-SPC C-e C-w C-y C-y", "あいうあいう", "あいうあいう", 6},
        {"a i u e o C-b C-b C-b C-SPC C-b C-b C-w C-e C-y", "うえおあい", "うえおあい", 5},
        // mark at 5, cursor at 2, and the other way round
        {"a i u e o k a C-b C-SPC C-b C-b C-b C-w n i", "あいにか", "あいにか", 3},
        {"a i u e o k a C-b C-b C-b C-b C-SPC C-f C-f C-f C-w n i", "あいにか", "あいにか", 3},
        {"a i u C-a C-SPC C-f C-w", "いう", "いう", 0},
        {"a i u C-a C-SPC C-f C-f M-w C-e C-y", "あいうあい", "あいうあい", 5},
        // copy with the mark at the cursor empties the cut buffer
        {"a i C-a C-SPC C-e M-w C-SPC M-w C-y", "あい", "あい", 2},
        {"a i u C-w C-y", "あいう", "あいう", 3},
        // kill with the mark at the cursor empties the cut buffer and clears the mark
        {"a i C-SPC C-a M-w C-e C-SPC C-w C-a C-w C-y", "あい", "あい", 0},
        {"k a C-SPC C-a C-w C-y C-y i", "かかい", "かかい", 3},
        // yank with an empty cut buffer clears the mark
        {"a i C-SPC C-y C-a C-w", "あい", "あい", 0},
        // with romaji pending, yank and set-mark do nothing
        {"a i C-a C-SPC C-e M-w k C-y a", "あいか", "あいか", 3},
        {"a i u k C-SPC C-a C-w", "あいう", "あいう", 0},
        // backward-delete-char clears the mark, even at the start of the line
        {"a i u C-SPC C-a C-h C-w", "あいう", "あいう", 0},
        {"a i u C-a C-SPC C-e C-b C-h C-a C-w", "あう", "あう", 0},
        // delete-char at the end keeps the mark; when it deletes, it clears it
        {"a i u C-a C-SPC C-e C-d C-w", "", "", 0},
        {"a i u C-a C-SPC C-e C-b C-d C-w", "あい", "あい", 2},
        // typed text and space clear the mark; the kana switch does not
        {"a i C-a C-SPC C-e u C-w", "あいう", "あいう", 3},
        {"a i C-a C-SPC C-e SPC C-w", "あい ", "あい ", 3},
        {"a i C-a C-SPC C-e q C-w k a", "カ", "カ", 1},
    });
}

// Handlers on a state set directly, for what keys alone cannot reach:
// romaji pending while a mark is set (typing clears the mark), the latin
// modes, and a mark outside the line.
TEST(Editing, HandlersOnAGivenState)
{
    // Mode, cursor, mark, prefix and cut are put into the context before the keys are typed; the
    // fields ending in _after are compared afterwards. The line always starts as あいう, so positions
    // 0 to 3 are inside it.
    struct {
        const char *what;
        ZAMOKU_Mode mode;
        int cursor, mark;
        const char *prefix, *cut;
        const char *keys;
        const char *line_after;
        int cursor_after, mark_after;
        const char *prefix_after, *cut_after;
    } cases[] = {
        {"C-f drops romaji and moves", ZAMOKU_J_KAKUTEI_MODE, 1, -1, "k", "", "C-f", "あいう", 2, -1, "", ""},
        {"C-b drops romaji only", ZAMOKU_J_KAKUTEI_MODE, 3, 0, "k", "", "C-b", "あいう", 3, 0, "", ""},
        {"C-b keeps the mark", ZAMOKU_J_KAKUTEI_MODE, 2, 0, "", "", "C-b", "あいう", 1, 0, "", ""},
        {"C-b at the start", ZAMOKU_J_KAKUTEI_MODE, 0, 2, "", "", "C-b", "あいう", 0, 2, "", ""},
        {"C-f at the end", ZAMOKU_J_KAKUTEI_MODE, 3, 1, "", "", "C-f", "あいう", 3, 1, "", ""},
        {"C-a drops romaji", ZAMOKU_J_KAKUTEI_MODE, 2, 1, "k", "", "C-a", "あいう", 0, 1, "", ""},
        {"C-e drops romaji", ZAMOKU_J_KAKUTEI_MODE, 1, 0, "k", "", "C-e", "あいう", 3, 0, "", ""},
        {"C-h with romaji clears the mark", ZAMOKU_J_KAKUTEI_MODE, 2, 0, "k", "", "C-h", "あいう", 2, -1, "", ""},
        {"C-h at the start clears the mark", ZAMOKU_J_KAKUTEI_MODE, 0, 2, "", "", "C-h", "あいう", 0, -1, "", ""},
        {"C-h deletes", ZAMOKU_J_KAKUTEI_MODE, 2, 0, "", "", "C-h", "あう", 1, -1, "", ""},
        {"C-d with romaji deletes too", ZAMOKU_J_KAKUTEI_MODE, 1, 0, "k", "", "C-d", "あう", 1, -1, "", ""},
        {"C-d at the end drops romaji", ZAMOKU_J_KAKUTEI_MODE, 3, 0, "k", "", "C-d", "あいう", 3, 0, "", ""},
        {"C-SPC with romaji", ZAMOKU_J_KAKUTEI_MODE, 1, 2, "k", "", "C-SPC", "あいう", 1, 2, "k", ""},
        {"C-SPC", ZAMOKU_J_KAKUTEI_MODE, 1, -1, "", "", "C-SPC", "あいう", 1, 1, "", ""},
        {"C-y with romaji", ZAMOKU_J_KAKUTEI_MODE, 1, 2, "k", "か", "C-y", "あいう", 1, 2, "k", "か"},
        {"C-y", ZAMOKU_J_KAKUTEI_MODE, 1, 2, "", "かき", "C-y", "あかきいう", 3, -1, "", "かき"},
        {"C-y twice", ZAMOKU_J_KAKUTEI_MODE, 0, -1, "", "か", "C-y C-y", "かかあいう", 2, -1, "", "か"},
        {"C-y with nothing cut", ZAMOKU_J_KAKUTEI_MODE, 1, 2, "", "", "C-y", "あいう", 1, -1, "", ""},
        {"C-w with romaji keeps it", ZAMOKU_J_KAKUTEI_MODE, 2, 0, "k", "", "C-w", "う", 0, -1, "k", "あい"},
        {"M-w with romaji keeps it", ZAMOKU_J_KAKUTEI_MODE, 2, 0, "k", "", "M-w", "あいう", 2, 0, "k", "あい"},
        {"C-w, mark after the cursor", ZAMOKU_J_KAKUTEI_MODE, 1, 3, "", "", "C-w", "あ", 1, -1, "", "いう"},
        {"C-w without a mark", ZAMOKU_J_KAKUTEI_MODE, 1, -1, "", "か", "C-w", "あいう", 1, -1, "", "か"},
        {"C-w, empty region", ZAMOKU_J_KAKUTEI_MODE, 2, 2, "", "か", "C-w", "あいう", 2, -1, "", ""},
        {"M-w, empty region", ZAMOKU_J_KAKUTEI_MODE, 2, 2, "", "か", "M-w", "あいう", 2, 2, "", ""},
        {"M-w without a mark", ZAMOKU_J_KAKUTEI_MODE, 2, -1, "", "か", "M-w", "あいう", 2, -1, "", "か"},
        {"M-w, whole line", ZAMOKU_J_KAKUTEI_MODE, 3, 0, "", "か", "M-w", "あいう", 3, 0, "", "あいう"},
        // the region's ends are kept within the line
        {"M-w, mark past the end", ZAMOKU_J_KAKUTEI_MODE, 1, 10, "", "", "M-w", "あいう", 1, 10, "", "いう"},
        {"C-w, mark past the end", ZAMOKU_J_KAKUTEI_MODE, 1, 10, "", "", "C-w", "あ", 1, -1, "", "いう"},
        {"C-w, mark before the start", ZAMOKU_J_KAKUTEI_MODE, 2, -5, "", "", "C-w", "う", 0, -1, "", "あい"},
        // latin and full-width latin modes
        {"latin C-f", ZAMOKU_LATIN_MODE, 1, 0, "", "", "C-f C-f C-f", "あいう", 3, 0, "", ""},
        {"latin C-b", ZAMOKU_LATIN_MODE, 2, 0, "", "", "C-b C-b C-b", "あいう", 0, 0, "", ""},
        {"latin C-a", ZAMOKU_JISX0208_LATIN_MODE, 1, -1, "", "", "C-a", "あいう", 0, -1, "", ""},
        {"latin C-e", ZAMOKU_JISX0208_LATIN_MODE, 1, -1, "", "", "C-e", "あいう", 3, -1, "", ""},
        {"latin C-h at the start", ZAMOKU_LATIN_MODE, 0, 2, "", "", "C-h", "あいう", 0, -1, "", ""},
        {"latin C-h", ZAMOKU_JISX0208_LATIN_MODE, 3, -1, "", "", "C-h", "あい", 2, -1, "", ""},
        {"latin C-d", ZAMOKU_LATIN_MODE, 0, 2, "", "", "C-d", "いう", 0, -1, "", ""},
        {"latin C-d at the end", ZAMOKU_LATIN_MODE, 3, 1, "", "", "C-d", "あいう", 3, 1, "", ""},
        {"latin C-SPC C-w", ZAMOKU_LATIN_MODE, 3, -1, "", "", "C-SPC C-a C-w", "", 0, -1, "", "あいう"},
        {"latin M-w C-y", ZAMOKU_JISX0208_LATIN_MODE, 1, 0, "", "", "M-w C-e C-y", "あいうあ", 4, -1, "", "あ"},
        {"latin DEL, BS", ZAMOKU_LATIN_MODE, 1, -1, "", "", "DEL BS", "う", 0, -1, "", ""},
    };
    Engine engine(ZAMOKU_UTF8);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ContextPtr ctx = engine.context();
        set_text(ctx->str, "あいう");
        // Stored without a range check, which is what lets the rows put the mark at 10 or at -5.
        // With the cursor at 1 and the mark at 10 the region becomes 1 to 3, いう; with the cursor
        // at 2 and the mark at -5 it becomes 0 to 2, あい. The value -1 can't be used for that,
        // since it means no mark.
        ctx->cursor_pos = c.cursor;
        ctx->marked_point = c.mark;
        ctx->mode = c.mode;
        set_text(ctx->prefix, c.prefix);
        set_text(ctx->cut_buffer, c.cut);
        type(ctx.get(), c.keys);
        EXPECT_EQ(utf8_of(ctx->str->buf), c.line_after);
        EXPECT_EQ(ctx->str->len, ZAMOKU_Str_len(ctx->str->buf));
        EXPECT_EQ(ctx->cursor_pos, c.cursor_after);
        EXPECT_EQ(ctx->marked_point, c.mark_after);
        EXPECT_EQ(utf8_of(ctx->prefix->buf), c.prefix_after);
        EXPECT_EQ(utf8_of(ctx->cut_buffer->buf), c.cut_after);
        // None of the editing keys may change the mode, whichever mode the row started in.
        EXPECT_EQ(ctx->mode, c.mode);
    }
}

// --- the resolver with rules of the test's own ---------------------------------------

namespace {

// What resolve() leaves behind: the whole target text, including what it held before, the romaji
// still pending, and the insertion position in characters.
struct Resolution {
    std::string inserted, prefix;
    int pos;
};

// Types text character by character into prefix and resolves after each,
// inserting into a target that starts as before, at position pos.
Resolution resolve(ZAMOKU_RomKanaRuleTable *table, const std::string &typed, int katakana_on,
                   const std::string &before = "", int pos = 0)
{
    XStrPtr prefix(ZAMOKU_XStr_new3(""));
    // The target is converted to the current encoding, so the caller has to hold an EncodingScope
    // that matches the rule table. The typed text is plain ASCII and needs no conversion.
    XStrPtr target(ZAMOKU_XStr_new3(from_utf8(before).c_str()));
    for (char ch : typed) {
        // Goes through unsigned char because char may be signed; a byte from 0x80 up would
        // otherwise become a huge character code.
        ZAMOKU_XStr_insert_Char(prefix.get(), prefix->len, static_cast<unsigned char>(ch));
        // The resolver works on both texts in place: it takes resolved letters off the prefix,
        // inserts kana into the target and advances pos past them. Calling it after each letter
        // matters, as the outcome depends on what the earlier calls left in the prefix.
        zamoku::resolve_romkana(table, prefix.get(), target.get(), &pos, katakana_on);
    }
    return {utf8_of(target->buf), utf8_of(prefix->buf), pos};
}

} // namespace

TEST(Resolver, OutcomesOfALookup)
{
    EncodingScope enc(ZAMOKU_UTF8);
    TempDir dir;
    // A rule line holds the key, the romaji left pending afterwards, the katakana and the
    // hiragana, separated by tabs. The second field is mostly empty; "kk\tk\tッ\tっ" is the rule
    // that leaves a k behind.
    const std::string base = "ka\t\tカ\tか\nn\t\tン\tん\nna\t\tナ\tな\nni\t\tニ\tに\n";
    RulesPtr with_kk(ZAMOKU_RomKanaRuleTable_new(dir.write(base + "kk\tk\tッ\tっ\n").c_str()));
    RulesPtr without_kk(ZAMOKU_RomKanaRuleTable_new(dir.write(base).c_str()));
    ASSERT_NE(with_kk, nullptr);
    ASSERT_NE(without_kk, nullptr);
    struct {
        ZAMOKU_RomKanaRuleTable *table;
        const char *typed;
        int katakana_on;
        const char *inserted, *prefix;
    } cases[] = {
        {with_kk.get(), "k", 0, "", "k"},
        {with_kk.get(), "ka", 0, "か", ""},
        {with_kk.get(), "ka", 1, "カ", ""},
        {with_kk.get(), "n", 0, "", "n"},
        {with_kk.get(), "nk", 0, "ん", "k"},
        {with_kk.get(), "nk", 1, "ン", "k"},
        {with_kk.get(), "nka", 0, "んか", ""},
        {with_kk.get(), "nn", 0, "ん", "n"},  // no nn rule here: the first n is resolved
        {with_kk.get(), "nna", 0, "んな", ""},
        {with_kk.get(), "kk", 0, "っ", "k"},
        {with_kk.get(), "kka", 0, "っか", ""},
        {without_kk.get(), "kk", 0, "", "k"},
        {without_kk.get(), "kka", 0, "か", ""},
        {with_kk.get(), "z", 0, "", ""},
        {with_kk.get(), "kz", 0, "", ""},
        {with_kk.get(), "nz", 0, "ん", ""},
        {with_kk.get(), "kaz", 0, "か", ""},
    };
    // For "nk" the n is complete but could still become na or ni, so it waits; k rules that out, n
    // is resolved to ん and k stays pending. For "kz" the k has no kana of its own and goes, and
    // then z goes too, since no rule starts with it.
    for (auto &c : cases) {
        Resolution r = resolve(c.table, c.typed, c.katakana_on);
        EXPECT_EQ(r.inserted, c.inserted) << c.typed << (c.table == without_kk.get() ? " without kk" : "");
        EXPECT_EQ(r.prefix, c.prefix) << c.typed;
        // The target started empty at position 0, so the final position has to equal the number of
        // characters inserted.
        EXPECT_EQ(r.pos, ZAMOKU_Str_len(str_of(c.inserted).get())) << c.typed;
    }
    // In the middle of a text the kana go in at the position, which moves on.
    Resolution mid = resolve(with_kk.get(), "nka", 0, "AB", 1);
    // k turns the waiting n into ん at position 1, which moves the position to 2; a then completes
    // か there and moves it to 3, with B still behind it.
    EXPECT_EQ(mid.inserted, "AんかB");
    EXPECT_EQ(mid.pos, 3);
}

TEST(Resolver, NextStateThatIsACompleteKey)
{
    // "ab" leaves "c" pending, itself a complete key.  When the next
    // character makes a dead end, a complete key with no longer keys loses
    // its first character; an unresolved one is resolved.
    EncodingScope enc(ZAMOKU_UTF8);
    TempDir dir;
    // The two tables differ by the "ca" rule alone. Without it c is final, so in "abe" the pending
    // c is thrown away and the result is "xe". With it c might still grow, so e first turns it
    // into y and the result is "xye"; "aba" completes ca and gives "xz".
    const std::string base = "ab\tc\tX\tx\nc\t\tY\ty\ne\t\tE\te\n";
    RulesPtr complete(ZAMOKU_RomKanaRuleTable_new(dir.write(base).c_str()));
    RulesPtr unresolved(ZAMOKU_RomKanaRuleTable_new(dir.write(base + "ca\t\tZ\tz\n").c_str()));
    ASSERT_NE(complete, nullptr);
    ASSERT_NE(unresolved, nullptr);
    struct {
        ZAMOKU_RomKanaRuleTable *table;
        const char *typed, *inserted, *prefix;
    } cases[] = {
        {complete.get(), "ab", "x", "c"},        {complete.get(), "abe", "xe", ""},
        {complete.get(), "abq", "x", ""},        {unresolved.get(), "ab", "x", "c"},
        {unresolved.get(), "abe", "xye", ""},    {unresolved.get(), "abq", "xy", ""},
        {unresolved.get(), "aba", "xz", ""},
    };
    for (auto &c : cases) {
        Resolution r = resolve(c.table, c.typed, 0);
        EXPECT_EQ(r.inserted, c.inserted) << c.typed;
        EXPECT_EQ(r.prefix, c.prefix) << c.typed;
    }
}

// resolve_finish() closes what is still pending without a further letter. Of these cases just n
// gives kana: it is a complete key that was waiting because of na. A lone k is incomplete, and kk
// has no longer key, so neither leaves anything.
TEST(Resolver, FinishingAReading)
{
    EncodingScope enc(ZAMOKU_UTF8);
    TempDir dir;
    // The first line has an empty key: it matches only an empty prefix.
    RulesPtr table(ZAMOKU_RomKanaRuleTable_new(
        dir.write("\t\tE\te\nka\t\tカ\tか\nn\t\tン\tん\nna\t\tナ\tな\nkk\tk\tッ\tっ\n").c_str()));
    ASSERT_NE(table, nullptr);
    bool has_empty_key = false;
    for (const ZAMOKU_RomKanaElement *r = table->top; r != nullptr; r = r->next)
        has_empty_key = has_empty_key || r->key[0] == 0;
    // The first two cases test that an empty prefix does not pick up the rule with the empty key.
    // If the loader had dropped that rule, they would pass without proving it.
    ASSERT_TRUE(has_empty_key);
    struct {
        const char *prefix, *before;
        int pos;
        const char *after;
        int pos_after;
    } cases[] = {
        {"", "", 0, "", 0},             // nothing pending: nothing to close
        {"", "AB", 1, "AB", 1},
        {"k", "", 0, "", 0},            // incomplete romaji is discarded
        {"n", "", 0, "ん", 1},          // the hiragana, never the katakana
        {"n", "AB", 1, "AんB", 2},
        {"kk", "", 0, "", 0},           // only an unresolved prefix gives kana
        {"q", "", 0, "", 0},
    };
    for (auto &c : cases) {
        XStrPtr prefix(ZAMOKU_XStr_new3(c.prefix));
        XStrPtr target(ZAMOKU_XStr_new3(c.before));
        // A copy, because resolve_finish() changes the position through the pointer and the table
        // of cases should keep its starting value.
        int pos = c.pos;
        zamoku::resolve_finish(table.get(), prefix.get(), target.get(), &pos);
        EXPECT_EQ(utf8_of(target->buf), c.after) << "\"" << c.prefix << "\"";
        EXPECT_EQ(pos, c.pos_after) << "\"" << c.prefix << "\"";
        // The prefix ends up empty whether or not it gave any kana, in its stored length as well
        // as in its buffer.
        EXPECT_EQ(prefix->len, 0) << "\"" << c.prefix << "\"";
        EXPECT_EQ(prefix->buf[0], 0u);
    }
}

TEST(Resolver, KatakanaComesFromTheRule)
{
    // The katakana field is used as it stands, not converted from the
    // hiragana: here small ka stands in the katakana field of "ka".
    EncodingScope enc(ZAMOKU_UTF8);
    TempDir dir;
    RulesPtr rules(ZAMOKU_RomKanaRuleTable_new(dir.write("ka\t\tヵ\tか\n").c_str()));
    ASSERT_NE(rules, nullptr);
    DictPtr dict(ZAMOKU_Dict_new());
    KeybindPtr keys(ZAMOKU_Keybind_new());
    ZAMOKU_Keybind_set_default_key(keys.get());
    ContextPtr ctx(ZAMOKU_Context_new(dict.get(), rules.get(), keys.get(), 0));
    // The first "ka" is typed in hiragana and the second, after q, in katakana. Converting か would
    // give カ; the expected ヵ can come only from the rule's katakana field.
    type(ctx.get(), "k a q k a");
    EXPECT_EQ(committed(ctx.get()), "かヵ");
}

TEST(Resolver, EmptyRuleTableDropsEverything)
{
    EncodingScope enc(ZAMOKU_UTF8);
    TempDir dir;
    RulesPtr rules(ZAMOKU_RomKanaRuleTable_new(dir.write(";; no rules\n").c_str()));
    ASSERT_NE(rules, nullptr);
    // A file holding nothing but a comment loads as a table without rules, not as a failed load.
    // With no rule to begin, every character is a dead end, and nothing may gather in the prefix
    // or reach the line.
    ASSERT_EQ(rules->top, nullptr);
    DictPtr dict(ZAMOKU_Dict_new());
    KeybindPtr keys(ZAMOKU_Keybind_new());
    ZAMOKU_Keybind_set_default_key(keys.get());
    ContextPtr ctx(ZAMOKU_Context_new(dict.get(), rules.get(), keys.get(), 0));
    for (const std::string &k : split("k a n , 1 ~ x")) {
        press(ctx.get(), k, Path::Event);
        EXPECT_EQ(ctx->prefix->len, 0) << k;
        EXPECT_EQ(ctx->str->len, 0) << k;
    }
}

TEST(Resolver, HiraganaKatakanaConversion)
{
    EncodingScope enc(ZAMOKU_UTF8);
    StrPtr hira = str_of("かきー"), kata = str_of("カキー");
    // The second argument picks the direction: 1 gives katakana, 0 hiragana. Characters already in
    // the target script, and the long-vowel mark ー, come back as they were. The result is a new
    // Str that the caller frees.
    StrPtr to_kata(zamoku_convert_hiragana_katakana(hira.get(), 1));
    StrPtr to_hira(zamoku_convert_hiragana_katakana(kata.get(), 0));
    StrPtr kept(zamoku_convert_hiragana_katakana(kata.get(), 1));
    EXPECT_EQ(utf8_of(to_kata.get()), "カキー");
    EXPECT_EQ(utf8_of(to_hira.get()), "かきー");
    EXPECT_EQ(utf8_of(kept.get()), "カキー");
    EXPECT_EQ(utf8_of(hira.get()), "かきー");  // the argument is left alone
}

// --- lifecycle ------------------------------------------------------------------------

TEST(Lifecycle, NewContext)
{
    Engine engine(ZAMOKU_EUCJP);
    for (int use_minibuffer : {0, 1}) {
        ContextPtr ctx = engine.context(use_minibuffer);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->dict, engine.dict.get());
        EXPECT_EQ(ctx->rule_table, engine.rules.get());
        EXPECT_EQ(ctx->keybind, engine.keys.get());
        EXPECT_EQ(ctx->use_minibuffer, use_minibuffer);
        // All seven texts exist from the start as empty, terminated buffers, so the rest of the
        // code can read them without a null check.
        for (const ZAMOKU_XStr *x : {ctx->str, ctx->prefix, ctx->reading, ctx->okurigana, ctx->display_str,
                                     ctx->minibuffer_str, ctx->cut_buffer}) {
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(x->len, 0);
            EXPECT_EQ(x->buf[0], 0u);
        }
        EXPECT_EQ(ctx->cursor_pos, 0);
        EXPECT_EQ(ctx->reading_cursor, 0);
        EXPECT_EQ(ctx->dict_item, nullptr);
        EXPECT_EQ(ctx->katakana_on, 0);
        EXPECT_EQ(ctx->mode, ZAMOKU_J_KAKUTEI_MODE);
        EXPECT_EQ(ctx->child_context, nullptr);
        EXPECT_EQ(ctx->parent_context, nullptr);
        EXPECT_EQ(ctx->marked_point, -1);
        EXPECT_EQ(ZAMOKU_Context_get_basic_mode(ctx.get()), 1);
        EXPECT_EQ(displayed(ctx.get()), "");
        // Null even when the context was made with a minibuffer: there is no text for it until a
        // page of candidates or a registration is open.
        EXPECT_EQ(ZAMOKU_Context_get_minibuffer_Str(ctx.get()), nullptr);
    }
    ZAMOKU_Context_delete(nullptr);
}

TEST(Lifecycle, InsertCharAndStr)
{
    Engine engine(ZAMOKU_UTF8);
    ContextPtr ctx = engine.context();
    StrPtr empty = str_of(""), text = str_of("かき"), ku = str_of("く");
    ZAMOKU_Context_insert_Str(ctx.get(), empty.get());
    EXPECT_EQ(ctx->str->len, 0);
    EXPECT_EQ(ctx->cursor_pos, 0);
    ZAMOKU_Context_insert_Str(ctx.get(), text.get());
    EXPECT_EQ(committed(ctx.get()), "かき");
    EXPECT_EQ(ctx->cursor_pos, 2);
    ctx->cursor_pos = 1;
    // The first element of a Str is the character's code in the current encoding, so く goes in at
    // 1 between か and き and the cursor moves to 2. The Str inserted next moves it by its length of
    // two, to 4.
    ZAMOKU_Context_insert_Char(ctx.get(), ku.get()[0]);
    EXPECT_EQ(committed(ctx.get()), "かくき");
    EXPECT_EQ(ctx->cursor_pos, 2);
    ZAMOKU_Context_insert_Str(ctx.get(), text.get());
    EXPECT_EQ(committed(ctx.get()), "かくかきき");
    EXPECT_EQ(ctx->cursor_pos, 4);
    ZAMOKU_Context_insert_Str(ctx.get(), empty.get());
    EXPECT_EQ(committed(ctx.get()), "かくかきき");
    EXPECT_EQ(ctx->cursor_pos, 4);

    // Neither the mode, nor pending romaji, nor the mark are looked at.
    ctx->mode = ZAMOKU_J_HENKAN_ON_MODE;
    ctx->marked_point = 1;
    set_text(ctx->prefix, "k");
    ZAMOKU_Context_insert_Char(ctx.get(), 'x');
    EXPECT_EQ(utf8_of(ctx->str->buf), "かくかきxき");
    EXPECT_EQ(ctx->cursor_pos, 5);
    EXPECT_EQ(ctx->marked_point, 1);
    EXPECT_EQ(utf8_of(ctx->prefix->buf), "k");
    EXPECT_EQ(ctx->mode, ZAMOKU_J_HENKAN_ON_MODE);

    // 0 is no character: inserting it changes nothing, so the length and
    // the text still agree.
    ZAMOKU_Context_insert_Char(ctx.get(), 0);
    EXPECT_EQ(ctx->str->len, ZAMOKU_Str_len(ctx->str->buf));
    EXPECT_EQ(utf8_of(ctx->str->buf), "かくかきxき");
    EXPECT_EQ(ctx->cursor_pos, 5);
}

namespace {

// Shared by the test and the handler because the error callback gets the error and no user
// pointer. It is reset before each case.
int handler_calls = 0;
void counting_handler(ZAMOKU_Error) { handler_calls++; }

} // namespace

TEST(Lifecycle, InsertThatCannotGrowLeavesTheCursor)
{
    // The cursor moves by what really went in: nothing, when the line
    // cannot grow.
    Engine engine(ZAMOKU_UTF8);
    // The five ways text reaches the line, each reduced to a plain function pointer; the lambdas
    // capture nothing, which is what makes that conversion possible. 'y' & 0x1F is 25, the
    // character of C-y.
    struct {
        const char *what;
        void (*act)(ZAMOKU_Context *);
    } cases[] = {
        {"insert_Char", [](ZAMOKU_Context *c) { ZAMOKU_Context_insert_Char(c, 'x'); }},
        {"insert_Str", [](ZAMOKU_Context *c) { ZAMOKU_Context_insert_Str(c, ascii("xy").data()); }},
        {"romaji", [](ZAMOKU_Context *c) { ZAMOKU_Context_input_key(c, 'a'); }},
        {"space", [](ZAMOKU_Context *c) { ZAMOKU_Context_input_key(c, ' '); }},
        {"yank", [](ZAMOKU_Context *c) { ZAMOKU_Context_input_key(c, 'y' & 0x1F); }},
    };
    ZAMOKU_set_error_func(counting_handler);
    for (auto &c : cases) {
        ContextPtr ctx = engine.context();
        // The line the context was created with is freed before the pointer is replaced, since
        // nothing else refers to it.
        ZAMOKU_XStr_delete(ctx->str);
        ctx->str = ZAMOKU_XStr_new4("", 1);  // room for the terminator only
        // Gives the yank case something to insert, and comes before the failure is armed so that
        // this text's own allocations go through.
        set_text(ctx->cut_buffer, "か");
        handler_calls = 0;
        zamoku_fail_alloc_countdown = 1;
        c.act(ctx.get());
        // Disarmed straight after the action; otherwise a later allocation, in the checks or the
        // next case's setup, could be the one to fail.
        zamoku_fail_alloc_countdown = 0;
        EXPECT_GE(handler_calls, 1) << c.what;
        EXPECT_EQ(ctx->str->len, 0) << c.what;
        EXPECT_EQ(ctx->cursor_pos, 0) << c.what;
    }
    // The handler is global to the library, so it is taken out again before other tests run.
    ZAMOKU_set_error_func(nullptr);
}

// Basic means that nothing is under way that a key could finish or cancel: kakutei mode with no
// pending romaji, or one of the two latin modes. A single pending k is enough to make the answer
// 0, and so is a mode number the library does not know.
TEST(Lifecycle, BasicMode)
{
    Engine engine(ZAMOKU_UTF8);
    struct {
        int mode;
        const char *prefix;
        int basic;
    } cases[] = {
        {ZAMOKU_J_KAKUTEI_MODE, "", 1},        {ZAMOKU_J_KAKUTEI_MODE, "k", 0},
        {ZAMOKU_J_HENKAN_ON_MODE, "", 0},      {ZAMOKU_J_HENKAN_OKURI_MODE, "", 0},
        {ZAMOKU_J_HENKAN_ACTIVE_MODE, "", 0},  {ZAMOKU_LATIN_MODE, "", 1},
        {ZAMOKU_JISX0208_LATIN_MODE, "", 1},   {ZAMOKU_ABBREV_MODE, "", 0},
        {7, "", 0},                            {-1, "", 0},
    };
    for (auto &c : cases) {
        ContextPtr ctx = engine.context();
        ctx->mode = static_cast<ZAMOKU_Mode>(c.mode);
        set_text(ctx->prefix, c.prefix);
        EXPECT_EQ(ZAMOKU_Context_get_basic_mode(ctx.get()), c.basic) << "mode " << c.mode << " prefix " << c.prefix;
        // The context is deleted at the end of each pass, and an out-of-range mode such as 7 or -1
        // is not left in it for that.
        ctx->mode = ZAMOKU_J_KAKUTEI_MODE;
    }
}

namespace {

// A dictionary file with one reading and its candidates, in the current
// encoding, loaded into dict.
void load_dictionary(ZAMOKU_Dictionary *dict, TempDir &dir, const std::string &utf8_lines)
{
    // In a helper this assertion returns to the caller, which continues. Callers that need an
    // entry therefore also check the result of their lookup.
    ASSERT_EQ(ZAMOKU_Dict_load(dict, dir.write(from_utf8(utf8_lines)).c_str(), 0), 1);
}

// Everything a context holds, filled with something.
void fill(ZAMOKU_Context *c, ZAMOKU_DictionaryItem *item)
{
    // Gives every field a value that differs from that of a new context, so that a field left out
    // of the reset shows up. The values need not form a state that typing could produce.
    set_text(c->str, "あいう");
    c->cursor_pos = 2;
    set_text(c->prefix, "k");
    set_text(c->reading, "かず");
    c->reading_cursor = 2;
    set_text(c->okurigana, "く");
    c->okuri_char = 'k';
    c->dict_item = item;
    c->katakana_on = 1;
    set_text(c->display_str, "x");
    set_text(c->minibuffer_str, "y");
    c->mode = ZAMOKU_J_HENKAN_ACTIVE_MODE;
    set_text(c->cut_buffer, "いう");
    c->marked_point = 1;
}

} // namespace

TEST(Lifecycle, ClearResetsEverything)
{
    Engine engine(ZAMOKU_UTF8);
    TempDir dir;
    load_dictionary(engine.dict.get(), dir, "かず /一/二/\n");
    StrPtr reading = str_of("かず");
    for (bool with_child : {false, true}) {
        SCOPED_TRACE(with_child ? "with a registration child" : "without a child");
        ContextPtr ctx = engine.context();
        fill(ctx.get(), ZAMOKU_Dict_get(engine.dict.get(), reading.get()));
        ASSERT_NE(ctx->dict_item, nullptr);
        if (with_child) {
            // The child is opened through the library's own function, so it is linked to its
            // parent as in real use. The keys typed next must land in the child, and the clearing
            // below then has to remove it.
            zamoku::change_to_word_register_mode(ctx.get());
            ASSERT_NE(ctx->child_context, nullptr);
            type(ctx.get(), "k a");  // goes to the child
            EXPECT_EQ(utf8_of(ctx->child_context->str->buf), "か");
        }
        ZAMOKU_Context_clear(ctx.get());
        EXPECT_EQ(ctx->mode, ZAMOKU_J_KAKUTEI_MODE);
        for (const ZAMOKU_XStr *x : {ctx->str, ctx->prefix, ctx->reading, ctx->okurigana, ctx->display_str,
                                     ctx->minibuffer_str, ctx->cut_buffer}) {
            EXPECT_EQ(x->len, 0);
            EXPECT_EQ(x->buf[0], 0u);
        }
        EXPECT_EQ(ctx->dict_item, nullptr);
        EXPECT_EQ(ctx->cursor_pos, 0);
        EXPECT_EQ(ctx->reading_cursor, 0);
        EXPECT_EQ(ctx->katakana_on, 0);
        EXPECT_EQ(ctx->child_context, nullptr);
        EXPECT_EQ(ctx->parent_context, nullptr);
        EXPECT_EQ(ctx->marked_point, -1);
        // What the context only uses, and the okuri letter, stay.
        EXPECT_EQ(ctx->dict, engine.dict.get());
        EXPECT_EQ(ctx->rule_table, engine.rules.get());
        EXPECT_EQ(ctx->keybind, engine.keys.get());
        EXPECT_EQ(ctx->use_minibuffer, 1);
        EXPECT_EQ(ctx->okuri_char, static_cast<ZAMOKU_Char>('k'));
        // And it works as new.
        type(ctx.get(), "k a");
        // Typing is the proof that the child is gone: had it stayed, か would have gone to it and
        // not to this line.
        EXPECT_EQ(committed(ctx.get()), "か");
    }
}

// The result tells whether the text was cleared, and it is 1 in exactly the rows that count as
// basic. Otherwise the call returns 0 and leaves everything as it was. Unlike
// ZAMOKU_Context_clear(), it keeps the mode and the cut buffer even when it succeeds.
TEST(Lifecycle, ClearText)
{
    Engine engine(ZAMOKU_UTF8);
    struct {
        ZAMOKU_Mode mode;
        const char *prefix;
        int result;
    } cases[] = {
        {ZAMOKU_J_KAKUTEI_MODE, "", 1},       {ZAMOKU_J_KAKUTEI_MODE, "k", 0},   {ZAMOKU_LATIN_MODE, "", 1},
        {ZAMOKU_JISX0208_LATIN_MODE, "", 1},  {ZAMOKU_J_HENKAN_ON_MODE, "", 0},  {ZAMOKU_J_HENKAN_OKURI_MODE, "", 0},
        {ZAMOKU_J_HENKAN_ACTIVE_MODE, "", 0}, {ZAMOKU_ABBREV_MODE, "", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", prefix \"" + c.prefix + "\"");
        ContextPtr ctx = engine.context();
        set_text(ctx->str, "あいう");
        ctx->cursor_pos = 2;
        ctx->marked_point = 1;
        ctx->katakana_on = 1;
        ctx->mode = c.mode;
        set_text(ctx->prefix, c.prefix);
        set_text(ctx->reading, "かず");
        ctx->reading_cursor = 2;
        set_text(ctx->cut_buffer, "いう");
        EXPECT_EQ(ZAMOKU_Context_clear_text(ctx.get()), c.result);
        EXPECT_EQ(ctx->mode, c.mode);
        EXPECT_EQ(utf8_of(ctx->cut_buffer->buf), "いう");
        if (c.result) {
            EXPECT_EQ(ctx->str->len, 0);
            EXPECT_EQ(ctx->cursor_pos, 0);
            EXPECT_EQ(ctx->marked_point, -1);
            EXPECT_EQ(ctx->katakana_on, 0);
            EXPECT_EQ(ctx->reading->len, 0);
        } else {
            EXPECT_EQ(utf8_of(ctx->str->buf), "あいう");
            EXPECT_EQ(ctx->cursor_pos, 2);
            EXPECT_EQ(ctx->marked_point, 1);
            EXPECT_EQ(ctx->katakana_on, 1);
            EXPECT_EQ(utf8_of(ctx->prefix->buf), c.prefix);
            EXPECT_EQ(utf8_of(ctx->reading->buf), "かず");
            EXPECT_EQ(ctx->reading_cursor, 2);
        }
    }
}

TEST(Lifecycle, RegistrationChildAndDeletion)
{
    // The sanitizer build checks that deleting the top context frees the
    // nested children with their lookup results.
    Engine engine(ZAMOKU_UTF8);
    TempDir dir;
    load_dictionary(engine.dict.get(), dir, "かず /一/二/\n");
    StrPtr reading = str_of("かず");
    ContextPtr ctx = engine.context(1);
    ctx->mode = ZAMOKU_J_HENKAN_ON_MODE;
    zamoku::change_to_word_register_mode(ctx.get());
    ZAMOKU_Context *child = ctx->child_context;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent_context, ctx.get());
    // The parent was made with a minibuffer, but its child has none: the child's line is itself
    // what the parent shows there.
    EXPECT_EQ(child->use_minibuffer, 0);
    EXPECT_EQ(child->dict, ctx->dict);
    EXPECT_EQ(child->rule_table, ctx->rule_table);
    EXPECT_EQ(child->keybind, ctx->keybind);
    EXPECT_EQ(child->mode, ZAMOKU_J_KAKUTEI_MODE);
    EXPECT_EQ(ctx->mode, ZAMOKU_J_HENKAN_ON_MODE);
    EXPECT_EQ(zamoku::Context_is_in_word_register_mode(child), 1);
    EXPECT_EQ(zamoku::Context_is_in_word_register_mode(ctx.get()), 0);

    child->mode = ZAMOKU_J_HENKAN_ACTIVE_MODE;
    // Gives the child a lookup result of its own, which then has to be freed together with the
    // child when the top context is deleted.
    child->dict_item = ZAMOKU_Dict_get(engine.dict.get(), reading.get());
    zamoku::change_to_word_register_mode(child);
    ZAMOKU_Context *grandchild = child->child_context;
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(grandchild->parent_context, child);
    // The keys are given to the top context and pass down two levels to the innermost one. Neither
    // of the contexts above it takes any part of them.
    type(ctx.get(), "k a SPC");
    EXPECT_EQ(utf8_of(grandchild->str->buf), "か ");
    EXPECT_EQ(child->str->len, 0);
    EXPECT_EQ(ctx->str->len, 0);
    // Deleted here, while the engine and the dictionary its lookup result came from still exist.
    ctx.reset();
}

// --- word registration ------------------------------------------------------------

// A word of spaces alone (typed, full-width, or both) ends the registration
// as an empty one does: the reading is shown again, and nothing is added, so
// the next conversion finds what was there before.
TEST(Registration, WordOfSpacesIsCancelled)
{
    // The row order is part of the test. The row with "k o KP_ENTER" registers こ, so in the rows
    // after it the first space shows こ, the second runs past the last candidate and opens a
    // registration, and further spaces become its word. The row that stores " か" comes last, since
    // it adds a second candidate for こ.
    run({
        {"K u SPC RET", "", "▽く", 0, "", ZAMOKU_J_HENKAN_ON_MODE},  // an empty word, as ever
        {"K u SPC SPC RET", "", "▽く", 0, "", ZAMOKU_J_HENKAN_ON_MODE},
        {"K u SPC SPC SPC SPC RET", "", "▽く", 0, "", ZAMOKU_J_HENKAN_ON_MODE},
        {"K u SPC L SPC RET", "", "▽く", 0, "", ZAMOKU_J_HENKAN_ON_MODE},  // the ideographic space
        {"K u SPC SPC L SPC SPC RET", "", "▽く", 0, "", ZAMOKU_J_HENKAN_ON_MODE},
        {"K u SPC l SPC RET", "", "▽く", 0, "", ZAMOKU_J_HENKAN_ON_MODE},  // a space in latin mode
        // く is still unknown: space asks for its word again.
        {"K u SPC SPC RET SPC a", "", "▽く", 0, "あ", ZAMOKU_J_HENKAN_ON_MODE},
        // Past the last candidate, spaces held on into the registration.
        {"K o SPC k o KP_ENTER", "こ", "こ", 1},
        {"K o SPC SPC SPC SPC SPC RET", "", "▽こ", 0, "", ZAMOKU_J_HENKAN_ON_MODE},
        {"K o SPC SPC SPC SPC SPC RET SPC", "", "▼こ", 0, "", ZAMOKU_J_HENKAN_ACTIVE_MODE},
        {"K o SPC SPC L SPC RET SPC", "", "▼こ", 0, "", ZAMOKU_J_HENKAN_ACTIVE_MODE},
        {"K o SPC SPC SPC k a KP_ENTER", " か", " か", 2},  // a word after a space is a word
    });
}

// The same scripts leave nothing for a save to write but the one real word.
TEST(Registration, WordOfSpacesIsNotSaved)
{
    for (const EncodingCase &e : encodings) {
        SCOPED_TRACE(e.name);
        Engine engine(e);
        ASSERT_NE(engine.rules, nullptr);
        // One context serves all the scripts, so the line collects whatever they commit. Just one
        // of them registers a real word, and so the line ends as a single こ.
        ContextPtr ctx = engine.context();
        // C-g leaves the reading a cancelled registration shows again; one
        // still open would take it instead.
        for (const char *keys : {"K u SPC SPC SPC RET C-g", "K u SPC L SPC RET C-g", "K u SPC SPC L SPC SPC RET C-g",
                                 "K o SPC k o RET", "K o SPC SPC SPC SPC RET C-g", "K o SPC SPC L SPC RET C-g"}) {
            SCOPED_TRACE(keys);
            type(ctx.get(), keys);
            EXPECT_EQ(ctx->child_context, nullptr);
            EXPECT_EQ(ctx->mode, ZAMOKU_J_KAKUTEI_MODE);
        }
        EXPECT_EQ(committed(ctx.get()), "こ");
        EXPECT_EQ(zamoku_dict_entry(engine.dict.get(), str_of("く").get()), nullptr);
        TempDir dir;
        const std::string path = dir.path("user.dict");
        ASSERT_EQ(ZAMOKU_Dict_save_user_dict(engine.dict.get(), path.c_str()), 1);
        // Read in binary so that the comparison sees the bytes as they were written, before
        // to_utf8() converts them from the encoding under test.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream saved;
        saved << in.rdbuf();
        EXPECT_EQ(to_utf8(saved.str()), "こ /こ/\n");
    }
}

// --- dispatch ----------------------------------------------------------------------

TEST(Dispatch, EventSymbolsBeyondSdl)
{
    // Each event carries the character 'a', which would give あ if the symbol were not rejected
    // first. The limit itself is included: SDLK_LAST still types, SDLK_LAST + 1 does not.
    Engine engine(ZAMOKU_UTF8);
    ContextPtr ctx = engine.context();
    for (unsigned sym : {SDLK_LAST + 1u, 400u, 511u}) {
        SDL_Event ev = sdl_event(sym, 0, 'a');
        ZAMOKU_Context_input_event(ctx.get(), &ev);
        EXPECT_EQ(displayed(ctx.get()), "") << sym;
    }
    // The last SDL symbol still counts, and the character finds "a".
    SDL_Event last = sdl_event(SDLK_LAST, 0, 'a');
    ZAMOKU_Context_input_event(ctx.get(), &last);
    EXPECT_EQ(committed(ctx.get()), "あ");

    // Not even an open registration child sees them.
    ctx->mode = ZAMOKU_J_HENKAN_ON_MODE;
    zamoku::change_to_word_register_mode(ctx.get());
    ASSERT_NE(ctx->child_context, nullptr);
    SDL_Event beyond = sdl_event(SDLK_LAST + 1, 0, 'i');
    ZAMOKU_Context_input_event(ctx.get(), &beyond);
    EXPECT_EQ(ctx->child_context->str->len, 0);
    EXPECT_EQ(ctx->child_context->prefix->len, 0);
    EXPECT_EQ(committed(ctx.get()), "あ");
}

// The event differs from a press of "a" in its type and state alone. If releases were handled,
// each key would count twice; the second half makes sure that an open registration child doesn't
// get them either.
TEST(Dispatch, KeyUpAndOtherEventsAreIgnored)
{
    Engine engine(ZAMOKU_UTF8);
    ContextPtr ctx = engine.context();
    SDL_Event up = sdl_event('a', 0, 'a', SDL_KEYUP);
    ZAMOKU_Context_input_event(ctx.get(), &up);
    EXPECT_EQ(displayed(ctx.get()), "");
    ctx->mode = ZAMOKU_J_HENKAN_ON_MODE;
    zamoku::change_to_word_register_mode(ctx.get());
    ASSERT_NE(ctx->child_context, nullptr);
    ZAMOKU_Context_input_event(ctx.get(), &up);
    EXPECT_EQ(ctx->child_context->str->len, 0);
    EXPECT_EQ(ctx->child_context->prefix->len, 0);
    EXPECT_EQ(ctx->str->len, 0);
}

// The character is cut down to its low byte before it is judged: 0x161 becomes 0x61 and types あ at
// position 1, while 0xE9, and -1 with its low byte 0xFF, are outside ASCII and change nothing.
// Control codes act as their Ctrl keys, so 8 deletes backward and 4 forward.
TEST(Dispatch, AsciiCharacters)
{
    Engine engine(ZAMOKU_UTF8);
    struct {
        const char *what;
        int key;
        const char *line_after;
        int cursor_after;
    } cases[] = {
        {"0xE9 is not ASCII", 0xE9, "あいう", 1},
        {"0x80", 0x80, "あいう", 1},
        {"0xFF", 0xFF, "あいう", 1},
        {"-1", -1, "あいう", 1},
        {"only the low byte counts", 0x161, "ああいう", 2},
        {"0x7F has no binding", 0x7F, "あいう", 1},
        {"8 is C-h", 8, "いう", 0},
        {"4 is C-d", 4, "あう", 1},
        {"9 has no binding", 9, "あいう", 1},
        {"0 has no binding", 0, "あいう", 1},
        {"6 is C-f", 6, "あいう", 2},
    };
    for (auto &c : cases) {
        ContextPtr ctx = engine.context();
        set_text(ctx->str, "あいう");
        ctx->cursor_pos = 1;
        ZAMOKU_Context_input_key(ctx.get(), c.key);
        EXPECT_EQ(committed(ctx.get()), c.line_after) << c.what;
        EXPECT_EQ(ctx->cursor_pos, c.cursor_after) << c.what;
        EXPECT_EQ(ctx->prefix->len, 0) << c.what;
    }
    // The Delete key itself deletes.
    ContextPtr ctx = engine.context();
    set_text(ctx->str, "あいう");
    ctx->cursor_pos = 1;
    type(ctx.get(), "DEL");
    EXPECT_EQ(committed(ctx.get()), "あう");
}

TEST(Dispatch, ChildTakesEveryKey)
{
    Engine engine(ZAMOKU_UTF8);
    ContextPtr ctx = engine.context(0);
    set_text(ctx->str, "あ");
    ctx->cursor_pos = 1;
    ctx->mode = ZAMOKU_J_HENKAN_ON_MODE;
    set_text(ctx->reading, "か");
    ctx->reading_cursor = 1;
    zamoku::change_to_word_register_mode(ctx.get());
    ZAMOKU_Context *child = ctx->child_context;
    ASSERT_NE(child, nullptr);
    // Both entry points are used in turn, since each has to hand its keys on. The child ends with
    // かき, the cursor at 1 after C-b, and n pending there, which is displayed as かnき.
    ZAMOKU_Context_input_key(ctx.get(), 'k');
    ZAMOKU_Context_input_key(ctx.get(), 'a');
    type(ctx.get(), "k i C-b n");
    EXPECT_EQ(utf8_of(child->str->buf), "かき");
    EXPECT_EQ(utf8_of(child->prefix->buf), "n");
    EXPECT_EQ(child->cursor_pos, 1);
    EXPECT_EQ(utf8_of(ctx->str->buf), "あ");
    EXPECT_EQ(ctx->cursor_pos, 1);
    EXPECT_EQ(ctx->prefix->len, 0);
    EXPECT_EQ(utf8_of(ctx->reading->buf), "か");
    EXPECT_EQ(ctx->mode, ZAMOKU_J_HENKAN_ON_MODE);
    EXPECT_EQ(ctx->child_context, child);
    // Without a minibuffer the registration line is what is displayed; the
    // committed line is still the parent's.
    EXPECT_EQ(displayed(ctx.get()), "かnき");
    EXPECT_EQ(committed(ctx.get()), "あ");
    EXPECT_EQ(ZAMOKU_Context_get_minibuffer_Str(ctx.get()), nullptr);
}

TEST(Dispatch, TextHandlersIgnoreCharactersThatAreNotPrintable)
{
    Engine engine(ZAMOKU_UTF8);
    // An application binds a key of its own to text: the characters that
    // its events carry reach the handler as they are.
    ZAMOKU_Keybind_set_key(engine.keys.get(), "F1", "graph-char");
    struct {
        const char *what;
        unsigned sym, unicode;
    } cases[] = {
        {"a without translation", 'a', 0},
        {"F1 with e acute (key character -23)", SDLK_F1, 0xE9},
        {"F1 with 0x80", SDLK_F1, 0x80},
        {"F1 with 0xFF", SDLK_F1, 0xFF},
        {"F1 with a control character", SDLK_F1, 0x1F},
        {"F1 with 0x7F", SDLK_F1, 0x7F},
        {"F1 without a character", SDLK_F1, 0},
    };
    // Each case starts with a pending k and a mark at 0, because a text handler that accepted the
    // character would disturb one of them even where nothing is inserted.
    for (auto &c : cases) {
        ContextPtr ctx = engine.context();
        set_text(ctx->str, "あ");
        ctx->cursor_pos = 1;
        set_text(ctx->prefix, "k");
        ctx->marked_point = 0;
        SDL_Event ev = sdl_event(c.sym, 0, c.unicode);
        ZAMOKU_Context_input_event(ctx.get(), &ev);
        EXPECT_EQ(utf8_of(ctx->str->buf), "あ") << c.what;
        EXPECT_EQ(ctx->cursor_pos, 1) << c.what;
        EXPECT_EQ(utf8_of(ctx->prefix->buf), "k") << c.what;
        EXPECT_EQ(ctx->marked_point, 0) << c.what;
    }
    // The same binding with a printable character types it.
    ContextPtr ctx = engine.context();
    SDL_Event ka[] = {sdl_event(SDLK_F1, 0, 'k'), sdl_event(SDLK_F1, 0, 'a')};
    for (SDL_Event &ev : ka) ZAMOKU_Context_input_event(ctx.get(), &ev);
    EXPECT_EQ(committed(ctx.get()), "か");

    // Called directly, the handler takes no character outside 0x20-0x7E.
    for (int key : {-128, -23, -1, 0, 9, 0x1F, 0x7F}) {
        ContextPtr c = engine.context();
        // The key reaches the handler as a signed number, so 0xE9 shows up as -23. The handler has
        // to check the range itself, as these calls bypass the dispatch.
        zamoku::normal_on_j_kakutei_mode(c.get(), key);
        EXPECT_EQ(c->prefix->len, 0) << key;
        EXPECT_EQ(c->str->len, 0) << key;
    }
    // Space inserts a space whatever character its event carries.
    ContextPtr sp = engine.context();
    SDL_Event space = sdl_event(SDLK_SPACE, 0, 0);
    ZAMOKU_Context_input_event(sp.get(), &space);
    EXPECT_EQ(committed(sp.get()), " ");
}

// --- display and minibuffer strings ------------------------------------------------

TEST(Display, ConversionTextByMode)
{
    // The field named key is put into the context's reading. The conversion text is ▽, the reading
    // and then the pending romaji, with * and the okurigana between them when there is one. For あい
    // with the cursor at 1, the reading かな and a pending k, that is あ▽かなkい. Abbreviation mode
    // leaves the prefix out, and the latin modes show the line alone.
    struct {
        ZAMOKU_Mode mode;
        const char *line;
        int cursor;
        const char *prefix, *key, *okuri;
        int katakana_on;
        const char *display;
    } cases[] = {
        {ZAMOKU_J_KAKUTEI_MODE, "", 0, "", "", "", 0, ""},
        {ZAMOKU_J_KAKUTEI_MODE, "abcd", 2, "k", "", "", 0, "abkcd"},
        {ZAMOKU_J_KAKUTEI_MODE, "あいう", 3, "sh", "", "", 1, "あいうsh"},
        {ZAMOKU_J_HENKAN_ON_MODE, "", 0, "k", "", "", 0, "▽k"},
        {ZAMOKU_J_HENKAN_ON_MODE, "あい", 1, "k", "かな", "", 0, "あ▽かなkい"},
        {ZAMOKU_J_HENKAN_ON_MODE, "あい", 1, "k", "かな", "", 1, "あ▽カナkい"},
        {ZAMOKU_J_HENKAN_OKURI_MODE, "", 0, "k", "か", "", 0, "▽か*k"},
        {ZAMOKU_J_HENKAN_OKURI_MODE, "あ", 0, "", "かい", "き", 0, "▽かい*きあ"},
        {ZAMOKU_J_HENKAN_OKURI_MODE, "あ", 1, "t", "かい", "き", 1, "あ▽カイ*キt"},
        {ZAMOKU_ABBREV_MODE, "あ", 1, "x", "abc", "", 0, "あ▽abc"},
        {ZAMOKU_LATIN_MODE, "abc", 1, "", "かな", "", 0, "abc"},
        {ZAMOKU_JISX0208_LATIN_MODE, "ａｂ", 1, "", "かな", "", 1, "ａｂ"},
    };
    for (const EncodingCase &e : encodings) {
        Engine engine(e);
        for (auto &c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", mode " + std::to_string(c.mode) + ", expected " + c.display);
            ContextPtr ctx = engine.context();
            set_text(ctx->str, c.line);
            ctx->cursor_pos = c.cursor;
            ctx->mode = c.mode;
            set_text(ctx->prefix, c.prefix);
            set_text(ctx->reading, c.key);
            ctx->reading_cursor = ctx->reading->len;
            set_text(ctx->okurigana, c.okuri);
            // Katakana applies to the reading and the okurigana while the text is being built, not
            // to the pending romaji, and not to the stored texts, which are checked to be
            // unchanged below.
            ctx->katakana_on = c.katakana_on;
            EXPECT_EQ(displayed(ctx.get()), c.display);
            EXPECT_EQ(utf8_of(ZAMOKU_Context_get_display_Str(ctx.get())), c.display);
            EXPECT_EQ(committed(ctx.get()), c.line);
            EXPECT_EQ(ZAMOKU_Context_get_minibuffer_Str(ctx.get()), nullptr);
            // The stored texts stay as they were.
            EXPECT_EQ(utf8_of(ctx->reading->buf), c.key);
            EXPECT_EQ(utf8_of(ctx->okurigana->buf), c.okuri);
        }
    }
}

TEST(Display, ConversionTextReplacesWhatTheBufferHeld)
{
    Engine engine(ZAMOKU_UTF8);
    ContextPtr ctx = engine.context();
    set_text(ctx->str, "あいう");
    ctx->cursor_pos = 1;
    set_text(ctx->prefix, "ky");
    XStrPtr x(ZAMOKU_XStr_new3("old text"));
    // Gives just the text being converted, without the line around it, and replaces the buffer's
    // content instead of adding to it. With nothing to show, as in latin mode, it still has to
    // empty the buffer.
    ZAMOKU_Context_get_henkan_XStr(ctx.get(), x.get());
    EXPECT_EQ(utf8_of(x->buf), "ky");
    ctx->mode = ZAMOKU_LATIN_MODE;
    ctx->prefix->len = 0;
    ctx->prefix->buf[0] = 0;
    ZAMOKU_Context_get_henkan_XStr(ctx.get(), x.get());
    EXPECT_EQ(x->len, 0);
}

// The first four candidates appear in the line. From index 4 on, a context with a minibuffer lists
// up to seven there, starting with the current one, and the line keeps only ▼. With twelve
// candidates, index 5 lists 六 to 千 and index 10 just the last two. Without a minibuffer every
// candidate stays in the line, followed by the okurigana.
TEST(Display, CandidatesInlineAndInTheMinibuffer)
{
    struct {
        int index;
        const char *display_with, *minibuffer_with, *display_without;
    } cases[] = {
        {0, "あ▼一くい", "", "あ▼一くい"},
        {3, "あ▼四くい", "", "あ▼四くい"},
        {4, "あ▼い", "A:五 S:六 D:七 F:八 J:九 K:十 L:百 ", "あ▼五くい"},
        {5, "あ▼い", "A:六 S:七 D:八 F:九 J:十 K:百 L:千 ", "あ▼六くい"},
        {10, "あ▼い", "A:百 S:千 ", "あ▼百くい"},
        {11, "あ▼い", "A:千 ", "あ▼千くい"},
    };
    for (const EncodingCase &e : encodings) {
        Engine engine(e);
        TempDir dir;
        load_dictionary(engine.dict.get(), dir, "かず /一/二/三/四/五/六/七/八/九/十/百/千/\n");
        StrPtr reading = str_of("かず");
        for (auto &c : cases) {
            for (int use_minibuffer : {1, 0}) {
                SCOPED_TRACE(std::string(e.name) + ", candidate " + std::to_string(c.index) +
                             (use_minibuffer ? ", with a minibuffer" : ", without a minibuffer"));
                ContextPtr ctx = engine.context(use_minibuffer);
                set_text(ctx->str, "あい");
                ctx->cursor_pos = 1;
                set_text(ctx->reading, "かず");
                set_text(ctx->okurigana, "く");
                ctx->mode = ZAMOKU_J_HENKAN_ACTIVE_MODE;
                ctx->dict_item = ZAMOKU_Dict_get(engine.dict.get(), reading.get());
                ASSERT_NE(ctx->dict_item, nullptr);
                // A fresh lookup starts at the first candidate, so this many steps lead to the
                // wanted index, which the next line confirms.
                for (int i = 0; i < c.index; i++) ZAMOKU_DictItem_next(ctx->dict_item);
                ASSERT_EQ(ZAMOKU_DictItem_get_count(ctx->dict_item), c.index);
                bool paged = use_minibuffer && c.index >= ZAMOKU_INLINE_CANDIDATES;
                EXPECT_EQ(zamoku::Context_is_in_minibuffer_wordselect_mode(ctx.get()), paged ? 1 : 0);
                EXPECT_EQ(displayed(ctx.get()), use_minibuffer ? c.display_with : c.display_without);
                const std::string first = minibuffer(ctx.get());
                EXPECT_EQ(first, use_minibuffer ? c.minibuffer_with : "");
                if (!use_minibuffer || c.index <= 3) {
                    EXPECT_EQ(ZAMOKU_Context_get_minibuffer_Str(ctx.get()), nullptr);
                }
                // Listing the candidates leaves the candidate cursor alone.
                EXPECT_EQ(minibuffer(ctx.get()), first);
                EXPECT_EQ(ZAMOKU_DictItem_get_count(ctx->dict_item), c.index);
                EXPECT_EQ(committed(ctx.get()), "あい");
            }
        }
    }
}

TEST(Display, RegistrationInTheMinibuffer)
{
    for (const EncodingCase &e : encodings) {
        SCOPED_TRACE(e.name);
        Engine engine(e);
        ContextPtr ctx = engine.context(1);
        set_text(ctx->str, "あ");
        ctx->cursor_pos = 1;
        ctx->mode = ZAMOKU_J_HENKAN_ON_MODE;
        set_text(ctx->reading, "か");
        ctx->reading_cursor = 1;
        zamoku::change_to_word_register_mode(ctx.get());
        ASSERT_NE(ctx->child_context, nullptr);
        // The parent's own text remains in the line as ▽か, while the child's line with its pending
        // k goes to the minibuffer. Compare the context without a minibuffer in
        // ChildTakesEveryKey, where the child's line takes over the display.
        type(ctx.get(), "k i k");
        EXPECT_EQ(displayed(ctx.get()), "あ▽か");
        EXPECT_EQ(minibuffer(ctx.get()), "きk");
        EXPECT_EQ(committed(ctx.get()), "あ");

        // A registration inside the registration: the minibuffer shows the
        // innermost line.
        ZAMOKU_Context *child = ctx->child_context;
        child->mode = ZAMOKU_J_HENKAN_ON_MODE;
        zamoku::change_to_word_register_mode(child);
        ASSERT_NE(child->child_context, nullptr);
        type(ctx.get(), "s a");
        EXPECT_EQ(minibuffer(ctx.get()), "さ");
        EXPECT_EQ(displayed(ctx.get()), "あ▽か");
    }
}

// The size a byte string needs is exactly the one it fits in: one byte
// less is refused.
TEST(Display, ByteStringSizes)
{
    // The scripts stop in different states: empty, with pending romaji, with an open reading in
    // the middle of a line, in katakana, in the latin modes, and inside a registration, where the
    // display shows the child's text and the committed line is empty.
    const char *scripts[] = {"", "a k", "K a n j i", "a i u C-b C-b K a", "q k a t a n a", "L A b C-j",
                             "l a ~ b", "N u h u SPC a"};
    using Getter = char *(*)(ZAMOKU_Context *, char *, size_t);
    using Sizer = size_t (*)(ZAMOKU_Context *);
    const std::pair<Getter, Sizer> texts[] = {{ZAMOKU_Context_get_str, ZAMOKU_Context_get_str_size},
                                              {ZAMOKU_Context_get_display_str, ZAMOKU_Context_get_display_str_size}};
    for (const EncodingCase &e : encodings) {
        Engine engine(e);
        for (const char *script : scripts) {
            ContextPtr ctx = engine.context(0);
            type(ctx.get(), script);
            for (auto [get, size_of] : texts) {
                SCOPED_TRACE(std::string(e.name) + ", keys \"" + script + "\", " +
                             (get == ZAMOKU_Context_get_str ? "line" : "display"));
                size_t size = size_of(ctx.get());
                ASSERT_GE(size, 1u);
                std::vector<char> buf(size + 8, 'X');
                // For an empty text the size is 1, for the terminator, so this asks with size 0
                // and is still refused.
                EXPECT_EQ(get(ctx.get(), buf.data(), size - 1), nullptr);
                ASSERT_EQ(get(ctx.get(), buf.data(), size), buf.data());
                EXPECT_EQ(std::strlen(buf.data()) + 1, size);
            }
            // The terminators cancel out, which leaves the bytes the conversion text adds in this
            // encoding. After "a k" in UTF-8 the sizes are 5 and 4, and the texts differ by the
            // one byte of k.
            EXPECT_EQ(ZAMOKU_Context_get_display_str_size(ctx.get()) - ZAMOKU_Context_get_str_size(ctx.get()),
                      from_utf8(displayed(ctx.get())).size() - from_utf8(committed(ctx.get())).size());
        }
    }
    // A character UTF-8 cannot write fits no size.
    Engine engine(ZAMOKU_UTF8);
    ContextPtr ctx = engine.context();
    ZAMOKU_Context_insert_Char(ctx.get(), 0x80000000u);
    char buf[64];
    // 0 can stand for "no size is enough" because even an empty text needs one byte for its
    // terminator.
    EXPECT_EQ(ZAMOKU_Context_get_str_size(ctx.get()), 0u);
    EXPECT_EQ(ZAMOKU_Context_get_display_str_size(ctx.get()), 0u);
    EXPECT_EQ(ZAMOKU_Context_get_str(ctx.get(), buf, sizeof buf), nullptr);
}

TEST(Display, ByteStringsInSmallBuffers)
{
    for (const EncodingCase &e : encodings) {
        SCOPED_TRACE(e.name);
        Engine engine(e);
        ContextPtr ctx = engine.context();
        char buf[16];
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(ZAMOKU_Context_get_display_str(ctx.get(), buf, 1), buf);
        EXPECT_EQ(buf[0], 0);
        EXPECT_EQ(ZAMOKU_Context_get_str(ctx.get(), buf, 1), buf);
        EXPECT_EQ(buf[0], 0);
        EXPECT_EQ(ZAMOKU_Context_get_str(ctx.get(), buf, 0), nullptr);
        EXPECT_EQ(ZAMOKU_Context_get_display_str(ctx.get(), buf, 0), nullptr);

        type(ctx.get(), "a k");  // the line holds one kana, the display also k
        // あ takes three bytes in UTF-8 and two in the other encodings, so the limits are computed.
        // The line fits from kana + 1 bytes, counting the terminator, and the display, with its
        // extra k, from kana + 2.
        const size_t kana = from_utf8("あ").size();
        EXPECT_EQ(ZAMOKU_Context_get_str(ctx.get(), buf, 1), nullptr);
        EXPECT_EQ(ZAMOKU_Context_get_display_str(ctx.get(), buf, 1), nullptr);
        EXPECT_EQ(ZAMOKU_Context_get_str(ctx.get(), buf, kana), nullptr);
        EXPECT_EQ(ZAMOKU_Context_get_str(ctx.get(), buf, kana + 1), buf);
        EXPECT_EQ(to_utf8(buf), "あ");
        EXPECT_EQ(ZAMOKU_Context_get_display_str(ctx.get(), buf, kana + 1), nullptr);
        EXPECT_EQ(ZAMOKU_Context_get_display_str(ctx.get(), buf, kana + 2), buf);
        EXPECT_EQ(to_utf8(buf), "あk");
    }
}
