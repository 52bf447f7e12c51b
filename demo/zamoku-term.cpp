// SPDX-License-Identifier: Zlib
// zamoku-term: the zamoku input method in a terminal.
//
// Keys typed in a raw-mode terminal, or given as a script with --keys, go to
// one input context.  After each key the status line shows the line with its
// cursor, the input mode and the minibuffer; all output is UTF-8, whatever
// encoding the library works in.  A script prints the committed line, the
// display string, the minibuffer and the mode instead.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "demo_engine.h"

namespace {

using demo::Engine;
using demo::Utf8;

constexpr demo::Program program = {
    "zamoku-term",
    "Usage: zamoku-term [--rules PATH] [--dict PATH]... [--user-dict PATH]\n"
    "                   [--encoding utf8|eucjp|sjis] [--keys \"K E Y S\"] [--help]\n",
    "Types Japanese with the zamoku input method in the terminal.\n",
    "  --keys \"K E Y S\"   run a key script without a terminal and print the\n"
    "                     committed line, display string, minibuffer and mode\n",
    "Keys are written as the library names them: a, K, SPC, RET, BS, DEL, TAB,\n"
    "LEFT, RIGHT, C-b, M-w...  An upper-case letter starts a reading, SPC\n"
    "converts and steps through the candidates, RET commits, C-g cancels; a\n"
    "reading without candidates asks for the word in the minibuffer line.\n"
    "l and L type latin and full-width latin until C-j.  Interactively, C-c or\n"
    "C-q quits.\n",
};

struct Options {
    demo::DataOptions data;
    bool batch = false;
    std::string keys;
};

Options parse_options(int argc, char **argv)
{
    Options o;
    const demo::ExtraOption extras[] = {
        {"keys", true, [&o](const char *value) { o.batch = true, o.keys = value; }},
    };
    o.data = demo::parse_options(program, extras, argc, argv);
    return o;
}

constexpr const char *mode_names[] = {"kakutei", "henkan-on", "okuri", "active",
                                      "latin", "jisx0208-latin", "abbrev"};
static_assert(std::size(mode_names) == ZAMOKU_ABBREV_MODE + 1);

const char *mode_name(ZAMOKU_Context *c)
{
    auto m = static_cast<unsigned>(ZAMOKU_Context_get_mode(c));
    return m < std::size(mode_names) ? mode_names[m] : "unknown";
}

// --- the status line -------------------------------------------------------

// A Str in UTF-8 with a '|' before the character at index at.
std::string with_cursor(const Utf8 &utf8, const std::vector<ZAMOKU_Char> &s, int at)
{
    std::vector<ZAMOKU_Char> head = demo::str_head(s, at);
    return utf8(head) + "|" + utf8(s.data() + head.size() - 1);
}

// "[mode] line", with the modes of open registrations after the context's
// own; the cursor is in the line, or in the minibuffer during a registration.
std::string status_line(const Utf8 &utf8, ZAMOKU_Context *c)
{
    std::string status = "[";
    for (ZAMOKU_Context *k = c; k != nullptr; k = ZAMOKU_Context_get_registration_context(k))
        status += std::string(k == c ? "" : " > ") + mode_name(k);
    if (ZAMOKU_Context_get_katakana_on(demo::innermost(c))) status += " katakana";
    status += "] ";
    std::vector<ZAMOKU_Char> display = demo::display_line(c);
    if (ZAMOKU_Context_is_in_word_register_mode(c)) return status + utf8(display);
    return status + with_cursor(utf8, display, ZAMOKU_Context_get_display_cursor(c));
}

std::string minibuffer_status(const Utf8 &utf8, ZAMOKU_Context *c)
{
    std::vector<ZAMOKU_Char> mb = demo::minibuffer_line(c);
    int at = ZAMOKU_Context_get_minibuffer_cursor(c);
    return at < 0 ? utf8(mb) : with_cursor(utf8, mb, at);
}

void write_all(const std::string &s)
{
    for (size_t done = 0; done < s.size();) {
        ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Redraws the status line and the minibuffer line below it, and returns to
// the status line.
void redraw(const Utf8 &utf8, ZAMOKU_Context *c)
{
    write_all("\r\033[K" + status_line(utf8, c) + "\r\n\033[K" + minibuffer_status(utf8, c) + "\033[A\r");
}

// --- batch mode ------------------------------------------------------------

std::vector<std::string> split_words(const std::string &s)
{
    std::vector<std::string> words;
    for (size_t i = 0; i < s.size();) {
        size_t end = s.find_first_of(" \t", i);
        if (end == std::string::npos) end = s.size();
        if (end > i) words.push_back(s.substr(i, end - i));
        i = end + 1;
    }
    return words;
}

// The key a keyboard gives for a key description, filled the way SDL
// fills it: a character key has its lower-case letter as symbol, an
// upper-case letter comes with Shift, and Ctrl+letter carries the control
// code as its character.  False for a description the library does not
// understand.
bool describe_key(const std::string &description, ZAMOKU_Key *key)
{
    ZAMOKU_Key k = ZAMOKU_Key_from_str(description.c_str());
    if (k.sym == 0 && k.ch == 0) return false;
    if (k.sym == 0) {  // a character: named keys already have their symbol
        int ch = static_cast<int>(k.ch);
        k.sym = static_cast<uint32_t>(std::tolower(ch));
        if (std::isupper(ch)) k.mod |= ZAMOKU_KMOD_SHIFT;
        if ((k.mod & ZAMOKU_KMOD_CTRL) && std::islower(ch)) k.ch = static_cast<uint32_t>(ch & 0x1F);
    }
    *key = k;
    return true;
}

int run_batch(const Options &o, Engine &e)
{
    std::vector<ZAMOKU_Key> keys;
    for (const std::string &word : split_words(o.keys)) {
        ZAMOKU_Key key;
        if (!describe_key(word, &key)) demo::usage_error("unknown key '" + word + "'");
        keys.push_back(key);
    }
    Utf8 utf8(*o.data.encoding);
    for (const ZAMOKU_Key &key : keys) ZAMOKU_Context_input_zkey(e.context, key);
    std::printf("%s\n%s\n%s\n%s\n", utf8(demo::committed_line(e.context)).c_str(),
                utf8(demo::display_line(e.context)).c_str(), utf8(demo::minibuffer_line(e.context)).c_str(),
                mode_name(e.context));
    return demo::save_user_dict(o.data, e) ? 0 : demo::exit_failure;
}

// --- the terminal ----------------------------------------------------------

termios saved_termios;
bool terminal_raw = false;
volatile sig_atomic_t quit_signal = 0;
sigset_t waiting_mask;  // the signal mask while blocked on input: quit signals arrive only then

void on_quit_signal(int sig) { quit_signal = sig; }

// Idempotent, and registered with atexit so that every exit restores.
void restore_terminal()
{
    if (!terminal_raw) return;
    terminal_raw = false;
    write_all("\033[?25h\033[?7h");  // the cursor and line wrapping back
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

// Raw mode, a hidden cursor (the status line draws its own) and no
// wrapping, so that a long line cannot break the two-line redraw.
void enter_raw_mode()
{
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) return;  // not a terminal: read it as it comes
    termios raw = saved_termios;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
    terminal_raw = true;
    std::atexit(restore_terminal);
    write_all("\033[?25l\033[?7l");
}

// The quit signals are blocked except while waiting for input, so that one
// cannot slip in between the check of the flag and the wait.
void catch_quit_signals()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_quit_signal;  // no SA_RESTART: the wait returns
    sigset_t quit_set;
    sigemptyset(&quit_set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&quit_set, sig);
    }
    sigprocmask(SIG_BLOCK, &quit_set, &waiting_mask);
}

constexpr int end_of_input = -1;
constexpr int timed_out = -2;

// The next input byte, waiting at most timeout_ms (forever when negative).
int next_byte(int timeout_ms)
{
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    pollfd in{STDIN_FILENO, POLLIN, 0};
    while (quit_signal == 0) {
        int ready = ppoll(&in, 1, timeout_ms < 0 ? nullptr : &limit, &waiting_mask);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return end_of_input;
        if (ready == 0) return timed_out;
        unsigned char byte;
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return end_of_input;
    }
    return end_of_input;
}

constexpr int ctrl(char letter) { return letter & 0x1F; }
constexpr int escape_wait_ms = 50;  // an ESC alone or the start of a sequence

void feed_key(ZAMOKU_Context *c, uint32_t sym, uint32_t mod, uint32_t ch)
{
    ZAMOKU_Context_input_zkey(c, ZAMOKU_Key{sym, mod, ch});
}

// The keys a terminal sends as ESC [ ... with the final byte.
struct CsiKey {
    const char *sequence;  // parameters and final byte
    uint32_t sym;
};
constexpr CsiKey csi_keys[] = {
    {"A", ZAMOKU_KEY_UP}, {"B", ZAMOKU_KEY_DOWN}, {"C", ZAMOKU_KEY_RIGHT}, {"D", ZAMOKU_KEY_LEFT},
    {"3~", ZAMOKU_KEY_DELETE},
};

// Reads the rest of ESC [: parameter and intermediate bytes, then the
// final byte; a sequence without a key of its own is dropped whole.
void feed_csi(ZAMOKU_Context *c)
{
    std::string sequence;
    for (int b; sequence.size() < 16 && (b = next_byte(escape_wait_ms)) >= 0;) {
        sequence += static_cast<char>(b);
        if (b >= 0x40 && b <= 0x7E) break;
    }
    for (const CsiKey &k : csi_keys)
        if (sequence == k.sequence) return feed_key(c, k.sym, 0, 0);
}

bool feed_byte(ZAMOKU_Context *c, int b);

// ESC then a character is that character with Meta, the way terminals send
// Alt.  An ESC alone is dropped; before another control byte it is dropped
// and that byte read as a key of its own.
bool feed_escape(ZAMOKU_Context *c)
{
    int b = next_byte(escape_wait_ms);
    if (b == timed_out) return true;
    if (b == '[') {
        feed_csi(c);
        return true;
    }
    if (b >= 0x20 && b < 0x7F) {
        feed_key(c, static_cast<uint32_t>(std::tolower(b)), ZAMOKU_KMOD_META, static_cast<uint32_t>(b));
        return true;
    }
    return feed_byte(c, b);
}

// Gives one key, starting with byte b, to the context; false to quit.
bool feed_byte(ZAMOKU_Context *c, int b)
{
    if (b < 0 || b == ctrl('c') || b == ctrl('q')) return false;
    if (b == 0x1B) return feed_escape(c);
    if (b == 0) {  // C-SPC: the terminal sends NUL, which has no symbol of its own
        feed_key(c, ZAMOKU_KEY_SPACE, ZAMOKU_KMOD_CTRL, 0);
        return true;
    }
    if (b == 0x7F) b = ctrl('h');  // the backspace key sends DEL
    ZAMOKU_Context_input_key(c, b);
    return true;
}

int run_terminal(const Options &o, Engine &e)
{
    Utf8 utf8(*o.data.encoding);
    catch_quit_signals();
    enter_raw_mode();
    // Two lines of under 80 columns: the terminal does not wrap, and the
    // quit key must stay in sight on the narrowest usual terminal.
    write_all("Upper case starts a reading, SPC converts, RET commits, C-g cancels.\r\n"
              "q katakana, l latin (C-j ends it); C-c or C-q quits.\r\n");
    redraw(utf8, e.context);
    while (feed_byte(e.context, next_byte(-1))) redraw(utf8, e.context);
    write_all("\r\n\r\n");  // below the minibuffer line
    restore_terminal();
    return demo::save_user_dict(o.data, e) ? 0 : demo::exit_failure;
}

// A quit signal, once everything is put back, ends the process as the
// signal would have, so that the parent sees it.
void die_of_quit_signal()
{
    int sig = quit_signal;
    if (sig == 0) return;
    signal(sig, SIG_DFL);
    sigprocmask(SIG_SETMASK, &waiting_mask, nullptr);
    raise(sig);
}

} // namespace

int main(int argc, char **argv)
{
    Options options = parse_options(argc, argv);
    int status;
    {
        Engine engine;
        demo::open_engine(options.data, engine);
        status = options.batch ? run_batch(options, engine) : run_terminal(options, engine);
    }
    die_of_quit_signal();
    return status;
}
