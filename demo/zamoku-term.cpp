// zamoku-term: the zamoku input method in a terminal.
//
// Keys typed in a raw-mode terminal, or given as a script with --keys, go to
// one input context.  After each key the status line shows the line with its
// cursor, the input mode and the minibuffer; all output is UTF-8, whatever
// encoding the library works in.  A script prints the committed line, the
// display string, the minibuffer and the mode instead.
#include <getopt.h>
#include <iconv.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "context.h"  // the context's mode, cursor and child: no public getters

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

constexpr char usage_line[] =
    "Usage: zamoku-term [--rules PATH] [--dict PATH]... [--user-dict PATH]\n"
    "                   [--encoding utf8|eucjp|sjis] [--keys \"K E Y S\"] [--help]\n";

constexpr char help_text[] =
    "Types Japanese with the zamoku input method in the terminal.\n"
    "\n"
    "  --rules PATH       romaji-kana rule file (default: the shipped one)\n"
    "  --dict PATH        dictionary; repeatable, replaces the starter dictionary\n"
    "  --user-dict PATH   user dictionary, loaded first and saved on exit\n"
    "  --encoding ENC     the library's encoding: utf8 (default), eucjp or sjis\n"
    "  --keys \"K E Y S\"   run a key script without a terminal and print the\n"
    "                     committed line, display string, minibuffer and mode\n"
    "  --help             show this help\n"
    "\n"
    "Keys are written as the library names them: a, K, SPC, RET, BS, DEL, TAB,\n"
    "LEFT, RIGHT, C-b, M-w...  An upper-case letter starts a reading, SPC\n"
    "converts and steps through the candidates, RET commits, C-g cancels; a\n"
    "reading without candidates asks for the word in the minibuffer line.\n"
    "l and L type latin and full-width latin until C-j.  Interactively, C-c or\n"
    "C-q quits.\n";

// --- options ---------------------------------------------------------------

struct Encoding {
    const char *name;     // option value and data-file suffix
    ZAMOKU_Encoding code;
    const char *charset;  // iconv's name; null for UTF-8, which needs no conversion
};
constexpr Encoding encodings[] = {
    {"utf8", ZAMOKU_UTF8, nullptr},
    {"eucjp", ZAMOKU_EUCJP, "EUC-JP"},
    {"sjis", ZAMOKU_SJIS, "SJIS"},
};

struct Options {
    const Encoding *encoding = &encodings[0];
    std::string rules;
    std::vector<std::string> dicts;
    std::string user_dict;
    bool batch = false;
    std::string keys;
};

[[noreturn]] void usage_error(const std::string &message)
{
    std::fprintf(stderr, "zamoku-term: %s\n%sTry 'zamoku-term --help' for more.\n", message.c_str(), usage_line);
    std::exit(exit_usage);
}

[[noreturn]] void fatal(const std::string &message)
{
    std::fprintf(stderr, "zamoku-term: %s\n", message.c_str());
    std::exit(exit_failure);
}

const Encoding *find_encoding(const char *name)
{
    for (const Encoding &e : encodings)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// The shipped data: the build tree's while it is there, else the installed copy.
std::string data_dir()
{
    std::error_code ec;
    if (std::filesystem::is_directory(ZAMOKU_BUILD_DATA_DIR, ec)) return ZAMOKU_BUILD_DATA_DIR;
    return ZAMOKU_INSTALL_DATA_DIR;
}

Options parse_options(int argc, char **argv)
{
    enum { opt_rules = 1, opt_dict, opt_user_dict, opt_encoding, opt_keys, opt_help };
    static const option long_options[] = {
        {"rules", required_argument, nullptr, opt_rules},
        {"dict", required_argument, nullptr, opt_dict},
        {"user-dict", required_argument, nullptr, opt_user_dict},
        {"encoding", required_argument, nullptr, opt_encoding},
        {"keys", required_argument, nullptr, opt_keys},
        {"help", no_argument, nullptr, opt_help},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    for (int opt; (opt = getopt_long(argc, argv, "", long_options, nullptr)) != -1;) {
        switch (opt) {
        case opt_rules: o.rules = optarg; break;
        case opt_dict: o.dicts.push_back(optarg); break;
        case opt_user_dict: o.user_dict = optarg; break;
        case opt_encoding:
            o.encoding = find_encoding(optarg);
            if (o.encoding == nullptr) usage_error(std::string("unknown encoding '") + optarg + "'");
            break;
        case opt_keys: o.batch = true, o.keys = optarg; break;
        case opt_help: std::printf("%s\n%s", usage_line, help_text); std::exit(0);
        default: usage_error("bad option");  // getopt has said which
        }
    }
    if (optind < argc) usage_error(std::string("unexpected argument '") + argv[optind] + "'");
    std::string suffix = std::string(".") + o.encoding->name;
    if (o.rules.empty()) o.rules = data_dir() + "/romkana" + suffix;
    if (o.dicts.empty()) o.dicts.push_back(data_dir() + "/starter.dict" + suffix);
    return o;
}

// --- the engine ------------------------------------------------------------

// The context and the three objects it runs over, freed context first.
struct Engine {
    ZAMOKU_Dictionary *dict = nullptr;
    ZAMOKU_RomKanaRuleTable *rules = nullptr;
    ZAMOKU_Keybind *keybind = nullptr;
    ZAMOKU_Context *context = nullptr;

    Engine() = default;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    ~Engine()
    {
        ZAMOKU_Context_delete(context);
        ZAMOKU_Keybind_delete(keybind);
        ZAMOKU_RomKanaRuleTable_delete(rules);
        ZAMOKU_Dict_delete(dict);
    }
};

// A user dictionary that does not exist yet is created on save; one that
// exists but cannot be read must not be overwritten by that save.
void load_user_dict(ZAMOKU_Dictionary *dict, const std::string &path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    if (!ZAMOKU_Dict_load(dict, path.c_str(), 1)) fatal("cannot read user dictionary " + path);
}

void open_engine(const Options &o, Engine &e)
{
    ZAMOKU_set_encoding(o.encoding->code);  // files are read in the encoding current when loaded
    e.dict = ZAMOKU_Dict_new();
    if (!o.user_dict.empty()) load_user_dict(e.dict, o.user_dict);
    for (const std::string &path : o.dicts)
        if (!ZAMOKU_Dict_load(e.dict, path.c_str(), 0)) fatal("cannot read dictionary " + path);
    e.rules = ZAMOKU_RomKanaRuleTable_new(o.rules.c_str());
    if (e.rules == nullptr) fatal("cannot read rule file " + o.rules);
    e.keybind = ZAMOKU_Keybind_new();
    ZAMOKU_Keybind_set_default_key(e.keybind);
    e.context = ZAMOKU_Context_new(e.dict, e.rules, e.keybind, 1);
}

bool save_user_dict(const Options &o, const Engine &e)
{
    if (o.user_dict.empty() || ZAMOKU_Dict_save_user_dict(e.dict, o.user_dict.c_str())) return true;
    std::fprintf(stderr, "zamoku-term: cannot save user dictionary %s\n", o.user_dict.c_str());
    return false;
}

// --- text ------------------------------------------------------------------

// Turns the library's byte strings into UTF-8.
class Utf8 {
public:
    explicit Utf8(const char *charset)
    {
        if (charset == nullptr) return;
        cd_ = iconv_open("UTF-8", charset);
        if (cd_ == no_cd()) fatal(std::string("iconv cannot convert from ") + charset);
    }
    Utf8(const Utf8 &) = delete;
    Utf8 &operator=(const Utf8 &) = delete;
    ~Utf8()
    {
        if (cd_ != no_cd()) iconv_close(cd_);
    }

    // A byte that does not convert becomes U+FFFD.
    std::string operator()(std::string in) const
    {
        if (cd_ == no_cd()) return in;
        std::string out(4 * in.size() + 4, '\0');  // a byte gives at most three
        char *src = in.data(), *dst = out.data();
        size_t src_left = in.size(), dst_left = out.size();
        while (src_left > 0 && iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
            if (dst_left < 3) break;
            std::memcpy(dst, "\xEF\xBF\xBD", 3);
            dst += 3, dst_left -= 3, src++, src_left--;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(out.size() - dst_left);
        return out;
    }

private:
    static iconv_t no_cd() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_ = no_cd();
};

// The library's byte-string getters fill a buffer of a given size; six
// bytes a character hold the longest encoding there is.
template <class Get>
std::string fetch_bytes(int chars, Get get)
{
    std::string buf(6 * static_cast<size_t>(chars) + 1, '\0');
    if (get(buf.data(), buf.size()) == nullptr) fatal("text did not fit its buffer");
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

std::string str_bytes(const ZAMOKU_Char *s)
{
    return fetch_bytes(ZAMOKU_Str_len(s), [s](char *b, size_t n) { return ZAMOKU_Str_to_cstr(s, b, n); });
}

std::string committed_line(ZAMOKU_Context *c)
{
    return fetch_bytes(c->str->len, [c](char *b, size_t n) { return ZAMOKU_Context_get_str(c, b, n); });
}

std::string display_line(ZAMOKU_Context *c)
{
    int chars = ZAMOKU_Str_len(ZAMOKU_Context_get_display_Str(c));
    return fetch_bytes(chars, [c](char *b, size_t n) { return ZAMOKU_Context_get_display_str(c, b, n); });
}

std::string minibuffer_line(ZAMOKU_Context *c)
{
    const ZAMOKU_Char *mb = ZAMOKU_Context_get_minibuffer_Str(c);
    return mb == nullptr ? std::string() : str_bytes(mb);
}

constexpr const char *mode_names[] = {"kakutei", "henkan-on", "okuri", "active",
                                      "latin", "jisx0208-latin", "abbrev"};
static_assert(std::size(mode_names) == ZAMOKU_MODE_COUNT);

const char *mode_name(const ZAMOKU_Context *c)
{
    auto m = static_cast<unsigned>(c->mode);
    return m < std::size(mode_names) ? mode_names[m] : "unknown";
}

// --- the status line -------------------------------------------------------

// Typed text goes in after the conversion text, so that is where the cursor stands.
int cursor_index(ZAMOKU_Context *c)
{
    ZAMOKU_XStr *conversion = ZAMOKU_XStr_new3("");
    if (conversion == nullptr) return c->cursor_pos;
    ZAMOKU_Context_get_henkan_XStr(c, conversion);
    int at = c->cursor_pos + conversion->len;
    ZAMOKU_XStr_delete(conversion);
    return at;
}

// A Str in UTF-8 with a '|' before the character at index at.
std::string with_cursor(const Utf8 &utf8, const ZAMOKU_Char *s, int at)
{
    std::vector<ZAMOKU_Char> head(s, s + std::clamp(at, 0, ZAMOKU_Str_len(s)));
    head.push_back(0);
    return utf8(str_bytes(head.data())) + "|" + utf8(str_bytes(s + head.size() - 1));
}

ZAMOKU_Context *innermost(ZAMOKU_Context *c)
{
    while (c->child_context != nullptr) c = c->child_context;
    return c;
}

// "[mode] line", with the modes of open registrations after the context's
// own; the cursor is in the line, or in the minibuffer during a registration.
std::string status_line(const Utf8 &utf8, ZAMOKU_Context *c)
{
    std::string status = "[";
    for (ZAMOKU_Context *k = c; k != nullptr; k = k->child_context)
        status += std::string(k == c ? "" : " > ") + mode_name(k);
    if (innermost(c)->katakana_on) status += " katakana";
    status += "] ";
    const ZAMOKU_Char *display = ZAMOKU_Context_get_display_Str(c);
    if (c->child_context != nullptr) return status + utf8(str_bytes(display));
    return status + with_cursor(utf8, display, cursor_index(c));
}

std::string minibuffer_status(const Utf8 &utf8, ZAMOKU_Context *c)
{
    const ZAMOKU_Char *mb = ZAMOKU_Context_get_minibuffer_Str(c);
    if (mb == nullptr) return "";
    if (c->child_context == nullptr) return utf8(str_bytes(mb));
    return with_cursor(utf8, mb, cursor_index(innermost(c)));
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

SDL_Event key_down(SDL_keysym keysym)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym = keysym;
    return e;
}

// The event a keyboard gives for a key description, filled the way SDL
// fills it: a character key has its lower-case letter as symbol, an
// upper-case letter comes with Shift, and Ctrl+letter carries the control
// code as its character.  False for a description the library does not
// understand.
bool describe_key(const std::string &description, SDL_Event *event)
{
    SDL_keysym k = ZAMOKU_convert_key_str(description.c_str());
    if (k.sym == 0 && k.unicode == 0) return false;
    if (k.sym == 0) {  // a character: named keys already have their symbol
        int ch = k.unicode;
        k.sym = static_cast<SDLKey>(std::tolower(ch));
        if (std::isupper(ch)) k.mod = static_cast<SDLMod>(k.mod | KMOD_LSHIFT);
        if ((k.mod & KMOD_CTRL) && std::islower(ch)) k.unicode = static_cast<Uint16>(ch & 0x1F);
    }
    *event = key_down(k);
    return true;
}

int run_batch(const Options &o, Engine &e)
{
    std::vector<SDL_Event> events;
    for (const std::string &word : split_words(o.keys)) {
        SDL_Event event;
        if (!describe_key(word, &event)) usage_error("unknown key '" + word + "'");
        events.push_back(event);
    }
    Utf8 utf8(o.encoding->charset);
    for (const SDL_Event &event : events) ZAMOKU_Context_input_event(e.context, &event);
    std::printf("%s\n%s\n%s\n%s\n", utf8(committed_line(e.context)).c_str(),
                utf8(display_line(e.context)).c_str(), utf8(minibuffer_line(e.context)).c_str(),
                mode_name(e.context));
    return save_user_dict(o, e) ? 0 : exit_failure;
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

void feed_event(ZAMOKU_Context *c, SDLKey sym, SDLMod mod, Uint16 unicode)
{
    SDL_Event event = key_down(SDL_keysym{0, sym, mod, unicode});
    ZAMOKU_Context_input_event(c, &event);
}

// The keys a terminal sends as ESC [ ... with the final byte.
struct CsiKey {
    const char *sequence;  // parameters and final byte
    SDLKey sym;
};
constexpr CsiKey csi_keys[] = {
    {"A", SDLK_UP}, {"B", SDLK_DOWN}, {"C", SDLK_RIGHT}, {"D", SDLK_LEFT}, {"3~", SDLK_DELETE},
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
        if (sequence == k.sequence) return feed_event(c, k.sym, KMOD_NONE, 0);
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
        feed_event(c, static_cast<SDLKey>(std::tolower(b)), KMOD_LALT, static_cast<Uint16>(b));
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
        feed_event(c, SDLK_SPACE, KMOD_LCTRL, 0);
        return true;
    }
    if (b == 0x7F) b = ctrl('h');  // the backspace key sends DEL
    ZAMOKU_Context_input_key(c, b);
    return true;
}

int run_terminal(const Options &o, Engine &e)
{
    Utf8 utf8(o.encoding->charset);
    catch_quit_signals();
    enter_raw_mode();
    write_all("Upper case starts a reading, SPC converts, RET commits, C-g cancels; "
              "q katakana, l latin; C-c or C-q quits\r\n");
    redraw(utf8, e.context);
    while (feed_byte(e.context, next_byte(-1))) redraw(utf8, e.context);
    write_all("\r\n\r\n");  // below the minibuffer line
    restore_terminal();
    return save_user_dict(o, e) ? 0 : exit_failure;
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
        open_engine(options, engine);
        status = options.batch ? run_batch(options, engine) : run_terminal(options, engine);
    }
    die_of_quit_signal();
    return status;
}
