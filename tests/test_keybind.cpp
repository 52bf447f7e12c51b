// SPDX-License-Identifier: Zlib
// Key descriptions, the binding table with its default bindings and its
// matching of SDL key events, the command names and the cells of the command
// table that are built.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

// The mode handlers the tables are compared with.
using namespace zamoku;

namespace {

// The command table as its source file writes it, read here on its own so
// that the built table is compared with what the file says: each row's name
// and the handler named for each mode ("" for an empty cell).
struct SourceRow {
    // Taken from an unindented line of the file. The row's place in the vector that source_rows
    // returns is the number the tests compare with command_index.
    std::string name;
    // Indexed by ZAMOKU_Mode. A mode the file doesn't mention under the row keeps its empty
    // string, which EveryCellHoldsItsHandler takes to mean a null handler.
    std::string cells[ZAMOKU_MODE_COUNT];
};

// Turns the word that starts an indented line into an index for SourceRow::cells. An unknown word
// gives -1, so the caller has to test the result before indexing with it.
int source_mode(const std::string &word)
{
    const std::pair<const char *, ZAMOKU_Mode> modes[] = {
        {"kakutei", ZAMOKU_J_KAKUTEI_MODE},     {"henkan-on", ZAMOKU_J_HENKAN_ON_MODE},
        {"okuri", ZAMOKU_J_HENKAN_OKURI_MODE},  {"active", ZAMOKU_J_HENKAN_ACTIVE_MODE},
        {"latin", ZAMOKU_LATIN_MODE},           {"jisx0208-latin", ZAMOKU_JISX0208_LATIN_MODE},
        {"abbrev", ZAMOKU_ABBREV_MODE},
    };
    for (const auto &m : modes)
        if (word == m.first) return m.second;
    return -1;
}

// Parses the command table file into rows, in file order. That order matters:
// ProbedTable::cells_of uses an element's command number as an index into this vector, and
// EveryRowInOrder expects command_index to give the same numbers.
const std::vector<SourceRow> &source_rows()
{
    // The file is read on the first call and the rows are shared by later calls. A failed
    // expectation in the parser is therefore reported once, under whichever test happened to call
    // first.
    static const std::vector<SourceRow> rows = [] {
        std::vector<SourceRow> out;
        std::istringstream in(read_file(ZAMOKU_COMMAND_TABLE_FILE));
        std::string line;
        while (std::getline(in, line)) {
            // Extraction with >> skips leading blanks, so first and second hold the words of an
            // indented line too. The indentation itself has to be tested on line[0] instead.
            std::istringstream words(line);
            std::string first, second;
            words >> first >> second;
            // An empty line must be dropped here: its line[0] reads as '\0', which is not a space,
            // so the next test would add a row without a name. Comments and "bind" lines are no
            // part of the rows either.
            if (line.empty() || line[0] == '#' || first == "bind") continue;
            // A line without indentation opens a new row with all its cells empty; the indented
            // lines after it fill those cells until the next such line.
            if (line[0] != ' ') {
                out.push_back({first, {}});
                continue;
            }
            // An indented line is a mode word and a handler name. For example, "latin" followed by
            // a name stores that name in cells[ZAMOKU_LATIN_MODE] of the row opened last.
            int mode = source_mode(first);
            EXPECT_GE(mode, 0) << line;
            EXPECT_FALSE(out.empty()) << line;
            // The two expectations above record a failure but don't stop the parser, so both
            // conditions are tested again before indexing the cells and calling back().
            if (mode >= 0 && !out.empty()) out.back().cells[mode] = second;
        }
        EXPECT_FALSE(out.empty()) << ZAMOKU_COMMAND_TABLE_FILE;
        return out;
    }();
    return rows;
}

// Makes a new table for each caller, so a test may change its bindings without affecting another
// test. The returned pointer owns the table, and element pointers taken from it must not outlive
// it.
KeybindPtr default_table()
{
    KeybindPtr kb(ZAMOKU_Keybind_new());
    ZAMOKU_Keybind_set_default_key(kb.get());
    return kb;
}

// A description's record carries both bits of a prefix, while a key event carries the bit of the
// key pressed: "C-b" converts to mod 0x00C0, but the left Ctrl key alone sends KMOD_LCTRL. The
// matching tests use both forms.
constexpr unsigned control = 0x00C0;  // both control bits
constexpr unsigned meta = 0x0F00;     // both alt and both meta bits

std::string describe(const SDL_keysym &k)
{
    std::ostringstream os;
    // The casts make each field print as a number; SDL 1.2's scancode is an 8-bit type, which a
    // stream would write as a character. std::dec undoes std::hex so that unicode comes out in
    // decimal.
    os << "{scancode " << unsigned(k.scancode) << ", sym " << unsigned(k.sym) << ", mod 0x" << std::hex
       << unsigned(k.mod) << std::dec << ", unicode " << unsigned(k.unicode) << "}";
    return os.str();
}

// Compares the scancode as well. Since keysym() leaves it zero, a converted description passes
// only if its scancode is zero too.
bool same_key(const SDL_keysym &a, const SDL_keysym &b)
{
    return a.scancode == b.scancode && a.sym == b.sym && a.mod == b.mod && a.unicode == b.unicode;
}

// Besides failure messages, snapshot() uses this text to stand for the key, so it has to show
// every field that same_key compares. A field left out would let a changed key pass as unchanged.
std::string describe(const ZAMOKU_Key &k)
{
    std::ostringstream os;
    os << "{sym 0x" << std::hex << k.sym << ", mod 0x" << k.mod << std::dec << ", ch " << k.ch << "}";
    return os.str();
}

bool same_key(const ZAMOKU_Key &a, const ZAMOKU_Key &b) { return a.sym == b.sym && a.mod == b.mod && a.ch == b.ch; }

// A stored key against the SDL 1.2 record of a description.
bool same_key(const ZAMOKU_Key &a, const SDL_keysym &b) { return same_key(a, zamoku::key_of(b)); }

// Builds the record of a key event or an expected conversion. The scancode stays zero, and the
// casts narrow the plain numbers to SDL's field types, unicode to 16 bits.
SDL_keysym keysym(unsigned sym, unsigned mod, unsigned unicode)
{
    SDL_keysym k{};
    k.sym = static_cast<SDLKey>(sym);
    k.mod = static_cast<SDLMod>(mod);
    k.unicode = static_cast<Uint16>(unicode);
    return k;
}

// Lists the elements from the top, the order in which FirstMatchFromTheFrontWins expects a lookup
// to go. The limit of 100000 ends the walk if the links form a loop, so a damaged list fails a
// size check instead of hanging the test. The pointers still belong to the table.
std::vector<ZAMOKU_KeybindElement *> elements(const ZAMOKU_Keybind *kb)
{
    std::vector<ZAMOKU_KeybindElement *> out;
    for (ZAMOKU_KeybindElement *e = kb->top; e != nullptr && out.size() < 100000; e = e->next) out.push_back(e);
    return out;
}

// The row of the command table a binding to the named command holds.
int row(const char *name)
{
    // An unknown name is reported as a failure of the calling test, but -1 is still returned and
    // the test goes on.
    int r = command_index(name);
    EXPECT_GE(r, 0) << name;
    return r;
}

// What a table holds, for comparing a table before and after an operation.
std::vector<std::pair<std::string, int>> snapshot(const ZAMOKU_Keybind *kb)
{
    // Copies text and numbers rather than element pointers. Pointers would show the changed values
    // on both sides of a before and after comparison, and a command replaced in place would go
    // unnoticed.
    std::vector<std::pair<std::string, int>> out;
    for (const ZAMOKU_KeybindElement *e : elements(kb)) out.emplace_back(describe(e->key), e->command);
    return out;
}

// Which element a lookup finds, by its place in the list; and that the
// handler the table yields for the key in a mode is that element's command's
// cell for the mode.
class ProbedTable {
public:
    // The list of elements is taken once, here. Make the probe after the last change to the table,
    // as RetAndControlMAreSeparate does; an element added later would be reported as not in the
    // table.
    explicit ProbedTable(ZAMOKU_Keybind *kb) : elements_(elements(kb)) {}

    // The index of the element found for key, or -1 for none.
    int find(ZAMOKU_Keybind *kb, SDL_keysym key, ZAMOKU_Mode mode = ZAMOKU_J_KAKUTEI_MODE)
    {
        // Looks the key up twice: once for the element, with the record turned into the library's
        // key, and once through the public call that takes the SDL record. The checks below hold
        // the two results together.
        const ZAMOKU_KeybindElement *e = Keybind_find(kb, zamoku::key_of(key));
        ZAMOKU_Command h = ZAMOKU_Keybind_get_command(kb, key, mode);
        if (e == nullptr) {
            EXPECT_EQ(h, nullptr) << "a handler for a key without a binding";
            return -1;
        }
        // A handler may rightly be null here, because a bound command can have an empty cell for
        // the mode. That is why the element, and not the handler, tells whether a binding was
        // found.
        EXPECT_EQ(h, cells_of(e->command)[mode]) << "mode " << mode;
        for (size_t i = 0; i < elements_.size(); i++)
            if (elements_[i] == e) return static_cast<int>(i);
        ADD_FAILURE() << "the element found is not in the table";
        return -1;
    }
    // The index must be one that find() returned and not -1: the cast would turn -1 into a huge
    // index. Callers check the result of find() first.
    const ZAMOKU_KeybindElement *element(int i) const { return elements_[static_cast<size_t>(i)]; }
    int command_row(int i) const { return elements_[static_cast<size_t>(i)]->command; }

private:
    // Gets the expected cells by way of the command's name in the source file: number to row, row
    // to name, name to cells. An element holding a wrong number thus leads to another command's
    // cells.
    static const ZAMOKU_Command *cells_of(int command)
    {
        // A full row of null handlers, so that find() can still index the result by mode after the
        // failure below has been recorded.
        static const ZAMOKU_Command none[ZAMOKU_MODE_COUNT] = {};
        const std::vector<SourceRow> &rows = source_rows();
        // The sign is tested before the cast, since a negative number cast to size_t would become
        // a very large one.
        if (command >= 0 && static_cast<size_t>(command) < rows.size())
            return ZAMOKU_convert_command_str(rows[static_cast<size_t>(command)].name.c_str());
        ADD_FAILURE() << "row " << command << " is not in the command table";
        return none;
    }
    std::vector<ZAMOKU_KeybindElement *> elements_;
};

} // namespace

// --- key descriptions ----------------------------------------------------------

TEST(KeyDescription, Conversions)
{
    // Each case gives a description and the three fields expected of its record. A plain character
    // has a unicode value and no symbol, most named keys have a symbol and no character, and the
    // space and TAB have both. A description that isn't understood yields neither, but keeps the
    // modifiers of its prefixes: "C-ab" still gives control.
    struct {
        std::string key;
        unsigned sym, mod, unicode;
    } cases[] = {
        {"a", 0, 0, 'a'},
        {"A", 0, 0, 'A'},
        {"~", 0, 0, '~'},
        {"!", 0, 0, '!'},
        {"-", 0, 0, '-'},
        {" ", SDLK_SPACE, 0, 32},
        {"SPC", SDLK_SPACE, 0, 32},
        {"BS", SDLK_BACKSPACE, 0, 0},
        {"TAB", SDLK_TAB, 0, 9},
        {"DEL", SDLK_DELETE, 0, 0},
        {"RET", SDLK_RETURN, 0, 0},
        {"UP", SDLK_UP, 0, 0},
        {"DOWN", SDLK_DOWN, 0, 0},
        {"RIGHT", SDLK_RIGHT, 0, 0},
        {"LEFT", SDLK_LEFT, 0, 0},
        {"INSERT", SDLK_INSERT, 0, 0},
        {"HOME", SDLK_HOME, 0, 0},
        {"END", SDLK_END, 0, 0},
        {"PAGEUP", SDLK_PAGEUP, 0, 0},
        {"PAGEDOWN", SDLK_PAGEDOWN, 0, 0},
        {"F1", SDLK_F1, 0, 0},
        {"F9", SDLK_F9, 0, 0},
        {"F10", SDLK_F10, 0, 0},
        {"F15", SDLK_F15, 0, 0},
        {"HELP", SDLK_HELP, 0, 0},
        {"ESC", SDLK_ESCAPE, 0, 0},
        {"KP_ENTER", SDLK_KP_ENTER, 0, 0},
        {"C-b", 0, control, 'b'},
        {"C-B", 0, control, 'b'},  // the letter is lowered under a prefix
        {"C-Z", 0, control, 'z'},
        {"C-@", 0, control, '@'},  // the neighbours of A-Z stay
        {"C-[", 0, control, '['},
        {"M-w", 0, meta, 'w'},
        {"M-Q", 0, meta, 'q'},
        {"C-SPC", SDLK_SPACE, control, 32},
        {"C- ", SDLK_SPACE, control, 32},
        {"M-SPC", SDLK_SPACE, meta, 32},
        {"C-RET", SDLK_RETURN, control, 0},
        {"C-F1", SDLK_F1, control, 0},
        {"C-M-x", 0, control | meta, 'x'},
        {"M-C-x", 0, control | meta, 'x'},
        {"C-C-a", 0, control, 'a'},
        {"M-M-C-C-a", 0, control | meta, 'a'},
        {"C--", 0, control, '-'},
        {"S-A", 0, 0, 'a'},   // a prefix letter that means nothing is dropped, the letter still lowered
        {"x-a", 0, 0, 'a'},
        {"--", 0, 0, 0},      // a prefix with nothing after it
        {"C-", 0, control, 0},
        {"M-", 0, meta, 0},
        {"", 0, 0, 0},
        {"spc", 0, 0, 0},
        {"Ret", 0, 0, 0},
        {"esc", 0, 0, 0},
        {"F16", 0, 0, 0},
        {"F0", 0, 0, 0},
        {"F1x", 0, 0, 0},
        {"F1 ", 0, 0, 0},
        {"SPCX", 0, 0, 0},
        {"SP", 0, 0, 0},
        {"ab", 0, 0, 0},
        {"C-ab", 0, control, 0},
        {"\x01", 0, 0, 0},
        {"\x1b", 0, 0, 0},
        {"\x7f", 0, 0, 0},
        {"\t", 0, 0, 0},
        {"\xe9", 0, 0, 0},
        {"\xc3\xa9", 0, 0, 0},  // UTF-8 e acute: two bytes, no name
        {"C-\xe9", 0, control, 0},
        {"C-\x01", 0, control, 0},
    };
    for (auto &c : cases) {
        // For "C-B" the record must equal keysym(0, 0x00C0, 'b'): no symbol, both control bits and
        // the lowered letter.
        SDL_keysym k = ZAMOKU_convert_key_str(c.key.c_str());
        EXPECT_TRUE(same_key(k, keysym(c.sym, c.mod, c.unicode)))
            << "\"" << c.key << "\" gave " << describe(k) << ", expected " << describe(keysym(c.sym, c.mod, c.unicode));
    }
}

TEST(KeyDescription, LongPrefixChain)
{
    // The converter takes one "C-" per level: a long chain must neither
    // overflow the stack nor lose the key at its end.
    std::string key;
    // Repeating a prefix adds nothing to the modifiers, so these 20000 characters followed by "a"
    // must give the same record as "C-a".
    for (int i = 0; i < 10000; i++) key += "C-";
    key += "a";
    EXPECT_TRUE(same_key(ZAMOKU_convert_key_str(key.c_str()), keysym(0, control, 'a')));

    std::string mixed;
    // Alternates the two prefixes for 10000 levels. The modifiers of both must survive to the end,
    // and the final "A" must still be lowered.
    for (int i = 0; i < 5000; i++) mixed += "M-C-";
    mixed += "A";
    EXPECT_TRUE(same_key(ZAMOKU_convert_key_str(mixed.c_str()), keysym(0, control | meta, 'a')));
}

// --- the default bindings ------------------------------------------------------

namespace {

// Gives the command the default table binds to a printable character. The single characters are
// tested before the ranges because four of them are letters: 'x' runs previous-candidate, whereas
// 'w' falls through to lower-char.
const char *command_of_char(char c)
{
    switch (c) {
    case '/': return "abbrev-input";
    case 'l': return "latin-mode";
    case 'x': return "previous-candidate";
    case 'L': return "jisx0208-mode";
    case 'q': return "toggle-kana";
    default:
        if (c >= 'A' && c <= 'Z') return "upper-char";
        if (c >= 'a' && c <= 'z') return "lower-char";
        return "graph-char";
    }
}

struct Binding {
    std::string key;
    const char *command;
};

// The default table as it reads from its top.
std::vector<Binding> default_bindings_from_top()
{
    // A new key goes in front of the list, so the table reads from the newest binding to the
    // oldest. These four therefore stand before the printable characters.
    std::vector<Binding> v = {
        {"END", "end-of-line"}, {"HOME", "beginning-of-line"}, {"ESC", "keyboard-quit"}, {"KP_ENTER", "kettei"},
    };
    // Runs down from '~' (0x7E) to '!' (0x21), which makes 94 bindings. The space, 0x20, is left
    // out because it has its own entry below, with the command "space".
    for (int c = 0x7E; c >= 0x21; c--) v.push_back({std::string(1, static_cast<char>(c)), command_of_char(static_cast<char>(c))});
    const Binding fixed[] = {
        {"RET", "kettei"},           {"BS", "backward-delete-char"}, {"DEL", "delete-char"},
        {"LEFT", "backward-char"},   {"RIGHT", "forward-char"},      {"M-w", "copy"},
        {"C-SPC", "set-mark-command"}, {"C-e", "end-of-line"},       {"C-a", "beginning-of-line"},
        {"C-y", "yank"},             {"C-w", "kill-region"},         {"C-g", "keyboard-quit"},
        {" ", "space"},              {"C-m", "kettei"},              {"C-j", "kakutei"},
        {"C-f", "forward-char"},     {"C-d", "delete-char"},         {"C-h", "backward-delete-char"},
        {"C-b", "backward-char"},
    };
    // The fixed bindings come last and end with "C-b", which is why UnsetKeyBindsDoNothing looks
    // for that key at the back of the list.
    v.insert(v.end(), std::begin(fixed), std::end(fixed));
    return v;
}

} // namespace

TEST(DefaultBindings, EveryElementInOrder)
{
    KeybindPtr kb = default_table();
    std::vector<Binding> expected = default_bindings_from_top();
    // 4 named keys, 94 printable characters and 19 fixed bindings. The two size checks are fatal
    // because the loop indexes both lists with the same number.
    ASSERT_EQ(expected.size(), 117u);
    std::vector<ZAMOKU_KeybindElement *> got = elements(kb.get());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        // The expected key goes through the description converter, so this test covers order and
        // commands; whether the converter itself is right is checked by KeyDescription.
        SDL_keysym want = ZAMOKU_convert_key_str(expected[i].key.c_str());
        EXPECT_TRUE(same_key(got[i]->key, want))
            << "element " << i << ": " << describe(got[i]->key) << ", expected \"" << expected[i].key << "\"";
        EXPECT_EQ(got[i]->command, row(expected[i].command))
            << "element " << i << " \"" << expected[i].key << "\" should run " << expected[i].command;
    }
}

TEST(DefaultBindings, SettingThemTwiceChangesNothing)
{
    KeybindPtr kb = default_table();
    auto before = snapshot(kb.get());
    // Each default key is already bound by now, so the second call must find the existing elements
    // and replace their commands in place. An added element or a changed order would make the
    // snapshots differ.
    ZAMOKU_Keybind_set_default_key(kb.get());
    EXPECT_EQ(snapshot(kb.get()), before);
}

TEST(DefaultBindings, MatchingSdlEvents)
{
    KeybindPtr kb = default_table();
    ProbedTable probed(kb.get());
    // Each case is an event as SDL would report it and the element it must find. Events and
    // descriptions differ in form: Ctrl+B arrives with one control bit and character 2, yet has to
    // find "C-b", stored with 'b'. A null element means that no binding may match, as for
    // Ctrl+Alt+B, whose extra modifier rules out "C-b".
    struct {
        const char *event;
        unsigned sym, mod, unicode;
        const char *element;  // the key description of the element found, or null
        const char *command;
    } cases[] = {
        {"Return", SDLK_RETURN, 0, 13, "RET", "kettei"},
        {"Ctrl+M", SDLK_m, KMOD_LCTRL, 13, "C-m", "kettei"},
        {"Ctrl+B", SDLK_b, KMOD_LCTRL, 2, "C-b", "backward-char"},
        {"Ctrl+Shift+B", SDLK_b, KMOD_LCTRL | KMOD_LSHIFT, 2, "C-b", "backward-char"},
        {"right Ctrl+B, Caps Lock", SDLK_b, KMOD_RCTRL | KMOD_CAPS, 2, "C-b", "backward-char"},
        {"Backspace", SDLK_BACKSPACE, 0, 8, "BS", "backward-delete-char"},
        {"Delete", SDLK_DELETE, 0, 127, "DEL", "delete-char"},
        {"Left arrow", SDLK_LEFT, 0, 0, "LEFT", "backward-char"},
        {"Right arrow, Num Lock", SDLK_RIGHT, KMOD_NUM, 0, "RIGHT", "forward-char"},
        {"Ctrl+Space", SDLK_SPACE, KMOD_LCTRL, 0, "C-SPC", "set-mark-command"},
        {"Space", SDLK_SPACE, 0, 32, " ", "space"},
        {"Space without translation", SDLK_SPACE, 0, 0, " ", "space"},
        {"Shift+A", SDLK_a, KMOD_LSHIFT, 65, "A", "upper-char"},
        {"a", SDLK_a, 0, 97, "a", "lower-char"},
        {"a without translation", SDLK_a, 0, 0, "a", "lower-char"},
        {"a by character alone", 0, 0, 97, "a", "lower-char"},
        {"Shift+L", SDLK_l, KMOD_LSHIFT, 76, "L", "jisx0208-mode"},
        {"l", SDLK_l, 0, 108, "l", "latin-mode"},
        {"slash", SDLK_SLASH, 0, 47, "/", "abbrev-input"},
        {"Alt+W", SDLK_w, KMOD_LALT, 119, "M-w", "copy"},
        {"right Meta+W", SDLK_w, KMOD_RMETA, 119, "M-w", "copy"},
        {"Mode+W (Mode is ignored)", SDLK_w, KMOD_MODE, 119, "w", "lower-char"},
        {"Keypad 0", SDLK_KP0, 0, 48, "0", "graph-char"},
        {"ASCII 7 as input_key builds it", SDLK_g, control, 7, "C-g", "keyboard-quit"},
        {"ASCII 13 as input_key builds it", SDLK_m, control, 13, "C-m", "kettei"},
        {"Keypad Enter", SDLK_KP_ENTER, 0, 13, "KP_ENTER", "kettei"},
        {"Keypad Enter, Num Lock", SDLK_KP_ENTER, KMOD_NUM, 13, "KP_ENTER", "kettei"},
        {"Escape", SDLK_ESCAPE, 0, 27, "ESC", "keyboard-quit"},
        {"Home", SDLK_HOME, 0, 0, "HOME", "beginning-of-line"},
        {"End", SDLK_END, 0, 0, "END", "end-of-line"},
        {"Tab", SDLK_TAB, 0, 9, nullptr, nullptr},
        {"Ctrl+Escape", SDLK_ESCAPE, KMOD_LCTRL, 27, nullptr, nullptr},
        {"F1", SDLK_F1, 0, 0, nullptr, nullptr},
        {"Up arrow", SDLK_UP, 0, 0, nullptr, nullptr},
        {"Ctrl+Alt+B", SDLK_b, KMOD_LCTRL | KMOD_LALT, 2, nullptr, nullptr},
        {"Ctrl+I", SDLK_i, KMOD_LCTRL, 9, nullptr, nullptr},
        {"ASCII 0x7F as input_key builds it", 0x7F + 96, control, 127, nullptr, nullptr},
        {"ASCII 0 as input_key builds it", 0 + 96, control, 0, nullptr, nullptr},
        {"Alt+A", SDLK_a, KMOD_LALT, 97, nullptr, nullptr},
        {"no symbol, no character", 0, 0, 0, nullptr, nullptr},
        // 0x7F is a control character too: the symbol stands in for it.
        {"the a key giving 0x7F", SDLK_a, 0, 127, "a", "lower-char"},
    };
    for (auto &c : cases) {
        // The element found must not depend on the mode; the mode only picks a cell of its
        // command. find() checks that cell each time round.
        for (int mode = 0; mode < ZAMOKU_MODE_COUNT; mode++) {
            int found = probed.find(kb.get(), keysym(c.sym, c.mod, c.unicode), static_cast<ZAMOKU_Mode>(mode));
            if (c.element == nullptr) {
                EXPECT_EQ(found, -1) << c.event << " in mode " << mode << " found "
                                     << (found >= 0 ? describe(probed.element(found)->key) : "");
                continue;
            }
            // Fatal, because the lines below use the index to reach into the list of elements.
            ASSERT_GE(found, 0) << c.event << " found nothing in mode " << mode;
            EXPECT_TRUE(same_key(probed.element(found)->key, ZAMOKU_convert_key_str(c.element)))
                << c.event << " found " << describe(probed.element(found)->key) << ", expected \"" << c.element << "\"";
            EXPECT_EQ(probed.command_row(found), row(c.command)) << c.event;
        }
    }
}

// --- changing bindings ------------------------------------------------------------

TEST(Binding, EmptyTableFindsNothing)
{
    KeybindPtr kb(ZAMOKU_Keybind_new());
    EXPECT_EQ(kb->top, nullptr);
    EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), keysym(SDLK_a, 0, 97), ZAMOKU_J_KAKUTEI_MODE), nullptr);
}

TEST(Binding, RebindingKeepsOneElementInItsPlace)
{
    KeybindPtr kb(ZAMOKU_Keybind_new());
    // Three different keys are bound, then two of them again. Since new keys go in front, the list
    // must read TAB, a, C-b, and the rebound keys keep their places with the later commands.
    ZAMOKU_Keybind_set_key(kb.get(), "C-b", "yank");
    ZAMOKU_Keybind_set_key(kb.get(), "a", "graph-char");
    ZAMOKU_Keybind_set_key(kb.get(), "TAB", "copy");
    ZAMOKU_Keybind_set_key(kb.get(), "C-B", "kill-region");  // the same key as C-b
    ZAMOKU_Keybind_set_key(kb.get(), "a", "lower-char");
    std::vector<ZAMOKU_KeybindElement *> got = elements(kb.get());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(same_key(got[0]->key, ZAMOKU_convert_key_str("TAB")));
    EXPECT_EQ(got[0]->command, row("copy"));
    EXPECT_TRUE(same_key(got[1]->key, ZAMOKU_convert_key_str("a")));
    EXPECT_EQ(got[1]->command, row("lower-char"));
    EXPECT_TRUE(same_key(got[2]->key, ZAMOKU_convert_key_str("C-b")));
    EXPECT_EQ(got[2]->command, row("kill-region"));
}

TEST(Binding, RetAndControlMAreSeparate)
{
    KeybindPtr kb = default_table();
    // Return and Ctrl+M both send character 13. Changing one must leave the other alone, so the
    // events below have to be told apart by symbol and modifier.
    ZAMOKU_Keybind_set_key(kb.get(), "RET", "yank");
    EXPECT_EQ(elements(kb.get()).size(), 117u);
    ProbedTable probed(kb.get());
    int ret = probed.find(kb.get(), keysym(SDLK_RETURN, 0, 13));
    int ctrl_m = probed.find(kb.get(), keysym(SDLK_m, KMOD_LCTRL, 13));
    ASSERT_GE(ret, 0);
    ASSERT_GE(ctrl_m, 0);
    EXPECT_NE(ret, ctrl_m);
    EXPECT_EQ(probed.command_row(ret), row("yank"));
    EXPECT_EQ(probed.command_row(ctrl_m), row("kettei"));
}

TEST(Binding, BadKeyOrCommandChangesNothing)
{
    KeybindPtr kb = default_table();
    auto before = snapshot(kb.get());
    // The first four cases pair a good key with a command name that isn't an exact match; the rest
    // pair a good command with a description that yields no symbol and no character.
    struct {
        const char *key, *command;
    } cases[] = {
        {"C-b", "no-such-command"}, {"C-b", "Backward-char"}, {"C-b", ""},       {"C-b", "backward-char "},
        {"", "yank"},               {"F1x", "yank"},          {"C-", "yank"},    {"--", "yank"},
        {"\x01", "yank"},           {"\xe9", "yank"},         {"spc", "yank"},   {"M-", "yank"},
    };
    for (auto &c : cases) {
        ZAMOKU_Keybind_set_key(kb.get(), c.key, c.command);
        EXPECT_EQ(snapshot(kb.get()), before) << "\"" << c.key << "\" -> \"" << c.command << "\"";
    }
    // Unsetting a key binds it to do-nothing, and a key not yet bound would gain an element. A
    // description that isn't understood must not do so, which the unchanged snapshot shows.
    ZAMOKU_Keybind_unset_key(kb.get(), "");
    ZAMOKU_Keybind_unset_key(kb.get(), "F1x");
    EXPECT_EQ(snapshot(kb.get()), before);
}

TEST(Binding, UnsetKeyBindsDoNothing)
{
    KeybindPtr kb = default_table();
    const int nothing = row("do-nothing");
    ZAMOKU_Keybind_unset_key(kb.get(), "C-b");
    std::vector<ZAMOKU_KeybindElement *> got = elements(kb.get());
    ASSERT_EQ(got.size(), 117u);
    // The element is kept, not removed: the size stays 117 and "C-b" is still last, with only its
    // command changed.
    EXPECT_TRUE(same_key(got.back()->key, ZAMOKU_convert_key_str("C-b")));
    EXPECT_EQ(got.back()->command, nothing);
    // do-nothing has to yield no handler in any mode, so to the caller an unset key looks the same
    // as one without a binding.
    for (int mode = 0; mode < ZAMOKU_MODE_COUNT; mode++) {
        EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), keysym(SDLK_b, KMOD_LCTRL, 2), static_cast<ZAMOKU_Mode>(mode)),
                  nullptr)
            << "mode " << mode;
    }
    // LEFT keeps its own binding.
    EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), keysym(SDLK_LEFT, 0, 0), ZAMOKU_J_KAKUTEI_MODE),
              backward_on_j_kakutei_mode);

    // A key without a binding gains an element, in front.
    ZAMOKU_Keybind_unset_key(kb.get(), "TAB");
    // The list is read again because the new element is not in the earlier copy.
    got = elements(kb.get());
    ASSERT_EQ(got.size(), 118u);
    EXPECT_TRUE(same_key(got.front()->key, ZAMOKU_convert_key_str("TAB")));
    EXPECT_EQ(got.front()->command, nothing);
}

TEST(Binding, NewKeyAfterDefaultsGoesInFront)
{
    KeybindPtr kb = default_table();
    ZAMOKU_Keybind_set_key(kb.get(), "F5", "yank");
    std::vector<ZAMOKU_KeybindElement *> got = elements(kb.get());
    ASSERT_EQ(got.size(), 118u);
    EXPECT_TRUE(same_key(got.front()->key, ZAMOKU_convert_key_str("F5")));
    EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), keysym(SDLK_F5, 0, 0), ZAMOKU_J_KAKUTEI_MODE),
              yank_on_j_kakutei_mode);
    // The same element serves both modes: the binding names the command, and the mode picks which
    // of its handlers is returned.
    EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), keysym(SDLK_F5, 0, 0), ZAMOKU_LATIN_MODE), yank_on_latin_mode);
}

TEST(Binding, DefaultsOverExistingBindings)
{
    KeybindPtr kb(ZAMOKU_Keybind_new());
    ZAMOKU_Keybind_set_key(kb.get(), "TAB", "yank");
    ZAMOKU_Keybind_set_key(kb.get(), "a", "copy");
    ZAMOKU_Keybind_set_key(kb.get(), "C-b", "yank");
    ZAMOKU_Keybind_set_default_key(kb.get());
    std::vector<ZAMOKU_KeybindElement *> got = elements(kb.get());
    // TAB is the one key of the three that the defaults don't bind, so the total is 117 + 1.
    ASSERT_EQ(got.size(), 118u);
    // The three earlier elements stay at the end, in their order; the
    // defaults replace the commands of the two keys they bind.
    const size_t n = got.size();
    EXPECT_TRUE(same_key(got[n - 1]->key, ZAMOKU_convert_key_str("TAB")));
    EXPECT_EQ(got[n - 1]->command, row("yank"));
    EXPECT_TRUE(same_key(got[n - 2]->key, ZAMOKU_convert_key_str("a")));
    EXPECT_EQ(got[n - 2]->command, row("lower-char"));
    EXPECT_TRUE(same_key(got[n - 3]->key, ZAMOKU_convert_key_str("C-b")));
    EXPECT_EQ(got[n - 3]->command, row("backward-char"));
    // Everything else is the default table without its "a" and "C-b".
    std::vector<Binding> expected;
    // Those two keys were bound before the defaults and so stand at the back, where they were
    // checked above.
    for (const Binding &b : default_bindings_from_top())
        if (b.key != "a" && b.key != "C-b") expected.push_back(b);
    // 118 elements less the three at the back leave 115, the same as 117 defaults less the two
    // filtered out.
    ASSERT_EQ(expected.size(), n - 3);
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_TRUE(same_key(got[i]->key, ZAMOKU_convert_key_str(expected[i].key.c_str())))
            << "element " << i << " \"" << expected[i].key << "\"";
        EXPECT_EQ(got[i]->command, row(expected[i].command)) << "element " << i;
    }
}

TEST(Binding, FirstMatchFromTheFrontWins)
{
    // An event (sym 8, unicode 'b') matches "BS" by symbol and "b" by
    // character: the element nearer the front decides, even when its row
    // has an empty cell for the mode.
    const SDL_keysym both = keysym(SDLK_BACKSPACE, 0, 'b');
    {
        KeybindPtr kb(ZAMOKU_Keybind_new());
        ZAMOKU_Keybind_set_key(kb.get(), "b", "lower-char");
        // Bound last, "BS" stands in front and is found first. Its null cell is the answer: the
        // lookup must not go on to "b", which has a handler for this mode.
        ZAMOKU_Keybind_set_key(kb.get(), "BS", "do-nothing");
        EXPECT_EQ(elements(kb.get()).size(), 2u);
        EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), both, ZAMOKU_J_KAKUTEI_MODE), nullptr);
    }
    {
        // The same two bindings made in the opposite order put "b" in front, so the same event now
        // runs the handler of lower-char.
        KeybindPtr kb(ZAMOKU_Keybind_new());
        ZAMOKU_Keybind_set_key(kb.get(), "BS", "do-nothing");
        ZAMOKU_Keybind_set_key(kb.get(), "b", "lower-char");
        EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), both, ZAMOKU_J_KAKUTEI_MODE), normal_on_j_kakutei_mode);
    }
}

TEST(Binding, ModeOutsideTheSevenFindsNothing)
{
    KeybindPtr kb = default_table();
    const SDL_keysym a = keysym(SDLK_a, 0, 97);
    // Shows first that the key is bound and has a handler, so a null result in the loop can only
    // come from the mode.
    ASSERT_EQ(ZAMOKU_Keybind_get_command(kb.get(), a, ZAMOKU_J_KAKUTEI_MODE), normal_on_j_kakutei_mode);
    // 7 is the first value past the last mode; the others are further out, negative, or the
    // largest 32-bit int.
    for (int mode : {7, 8, 100, -1, -7, 0x7FFFFFFF}) {
        EXPECT_EQ(ZAMOKU_Keybind_get_command(kb.get(), a, static_cast<ZAMOKU_Mode>(mode)), nullptr) << mode;
    }
}

// --- command names and the command table -------------------------------------------

TEST(CommandNames, EveryRowInOrder)
{
    const std::vector<SourceRow> &source = source_rows();
    // Fatal: with a different number of rows, the positions compared below would not mean the same
    // command.
    ASSERT_EQ(source.size(), size_t{ZAMOKU_COMMAND_COUNT});
    std::vector<const ZAMOKU_Command *> rows;
    for (size_t i = 0; i < source.size(); i++) {
        const char *name = source[i].name.c_str();
        EXPECT_EQ(command_index(name), static_cast<int>(i)) << name;
        const ZAMOKU_Command *r = ZAMOKU_convert_command_str(name);
        ASSERT_NE(r, nullptr) << name;
        rows.push_back(r);
    }
    // Rows of one array: equally spaced, in the order of the names.
    const auto stride = reinterpret_cast<uintptr_t>(rows[1]) - reinterpret_cast<uintptr_t>(rows[0]);
    // A row needs room for one handler per mode; a smaller distance would mean that neighbouring
    // rows overlap.
    EXPECT_GE(stride, ZAMOKU_MODE_COUNT * sizeof(ZAMOKU_Command));
    for (size_t i = 1; i < rows.size(); i++) {
        // Order is checked apart from distance, as the subtraction below is unsigned and would
        // wrap round for a row that came before its neighbour.
        EXPECT_GT(reinterpret_cast<uintptr_t>(rows[i]), reinterpret_cast<uintptr_t>(rows[i - 1])) << source[i].name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rows[i]) - reinterpret_cast<uintptr_t>(rows[i - 1]), stride)
            << source[i].name;
    }
}

TEST(CommandNames, OnlyExactNamesAreFound)
{
    // Near misses of real names: different case, a blank or newline at either end, a letter too
    // few or too many, an underscore for a hyphen. None may be found by a loose or partial
    // comparison.
    for (const char *name : {"", "Kakutei", "KAKUTEI", "kakutei ", " kakutei", "kakute", "kakuteii", "do_nothing",
                             "backward", "no-such-command", "kakutei\n"}) {
        EXPECT_EQ(ZAMOKU_convert_command_str(name), nullptr) << "\"" << name << "\"";
    }
}

TEST(CommandTable, EveryCellHoldsItsHandler)
{
    // Every handler by its name, as the table's file names it.
    const std::pair<const char *, ZAMOKU_Command> handlers[] = {
#include "command_handler_list"
    };
    // Finds a handler by the name written in the table's file. An empty name means an empty cell
    // and gives null without complaint, while an unknown name also gives null but records a
    // failure, so a misspelt handler can't pass as an empty cell.
    auto handler = [&](const std::string &name) -> ZAMOKU_Command {
        if (name.empty()) return nullptr;
        for (const auto &h : handlers)
            if (name == h.first) return h.second;
        ADD_FAILURE() << "no handler is named " << name;
        return nullptr;
    };
    for (const SourceRow &r : source_rows()) {
        const ZAMOKU_Command *cells = ZAMOKU_convert_command_str(r.name.c_str());
        ASSERT_NE(cells, nullptr) << r.name;
        for (int mode = 0; mode < ZAMOKU_MODE_COUNT; mode++) {
            // Empty cells are compared too: a mode that the file doesn't list for the command must
            // hold null in the built table.
            EXPECT_EQ(cells[mode], handler(r.cells[mode])) << r.name << " in mode " << mode;
        }
    }
}
