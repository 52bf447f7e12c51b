// countwords: counts how often each word is used in a body of Japanese text.
//
// Reads HTML pages, manual pages (roff, plain or gzip-compressed) and plain
// text, takes the prose out of them, splits it into words with MeCab and the
// IPADIC lexicon, and writes one line per word:
//
//   surface<TAB>reading in hiragana<TAB>count<TAB>part of speech
//
// sorted by surface, reading and part of speech (名詞, 動詞, ...; with --pos
// its subdivision too, 名詞,一般).  Words whose surface is their own reading
// (kana written as read) are left out: a dictionary never offers them.  The
// counts depend only on the texts, never on the order they are named in, so
// the same texts always give the same bytes.
//
//   countwords [--dicdir DIR] [--pos] -o OUT PATH...
//   countwords --text -o OUT PATH...     (the prose it would count, a paragraph a line)
//
// A PATH that is a directory is walked, taking its *.html, *.htm, *.xhtml,
// *.txt and manual pages (NAME.N or NAME.N.gz).

#include <mecab.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kana_utf8.h"
#include "tool_io.h"

namespace {

using tool_io::Fatal;

// ---------------------------------------------------------------------------
// Files

enum class Kind { HTML, ROFF, PLAIN };

// The kind of text a file name says, or nothing for files that hold none.
bool kind_of(const std::filesystem::path &path, Kind &kind)
{
    std::string name = path.filename().string();
    if (name.ends_with(".gz")) name.resize(name.size() - 3);
    std::string ext = std::filesystem::path(name).extension().string();
    if (ext == ".html" || ext == ".htm" || ext == ".xhtml") {
        kind = Kind::HTML;
    } else if (ext == ".txt") {
        kind = Kind::PLAIN;
    } else if (ext.size() >= 2 && ext[1] >= '0' && ext[1] <= '9') {
        kind = Kind::ROFF;  // ls.1, printf.3, ...
    } else {
        return false;
    }
    return true;
}

// Reads a file whole; zlib passes a file that is not compressed through as it is.
std::string read_text(const std::string &path)
{
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) throw Fatal("cannot read " + path);
    std::string data;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
    bool failed = n < 0;
    gzclose(f);
    if (failed) throw Fatal("cannot read " + path + ": damaged compressed data");
    return data;
}

struct Source {
    std::string path;
    Kind kind;
};

// The named files, and the text files under the named directories, in name
// order and each once.
std::vector<Source> collect_sources(const std::vector<std::string> &paths)
{
    namespace fs = std::filesystem;
    std::vector<Source> out;
    for (const std::string &p : paths) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            fs::recursive_directory_iterator it(p, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                Kind kind;
                // A link is another name for a page already walked (manual
                // pages for several commands), so it is not counted again.
                if (!it->is_symlink(ec) && it->is_regular_file(ec) && kind_of(it->path(), kind))
                    out.push_back({it->path().string(), kind});
            }
            if (ec) throw Fatal("cannot read " + p + ": " + ec.message());
        } else {
            Kind kind = Kind::PLAIN;
            if (!fs::exists(p, ec)) throw Fatal("cannot read " + p + ": no such file");
            kind_of(p, kind);
            out.push_back({p, kind});
        }
    }
    std::sort(out.begin(), out.end(), [](const Source &a, const Source &b) { return a.path < b.path; });
    out.erase(std::unique(out.begin(), out.end(), [](const Source &a, const Source &b) { return a.path == b.path; }),
              out.end());
    return out;
}

// ---------------------------------------------------------------------------
// Prose out of markup.  The result is a list of paragraphs; the line breaks
// inside one are where the source wrapped it.

using Paragraphs = std::vector<std::string>;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Japanese is written without spaces, so a line wrapped between two
// Japanese characters joins with nothing between them; anything else keeps
// a space.
void join_line(std::string &para, std::string_view line)
{
    while (!line.empty() && is_ascii_space(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_ascii_space(line.back())) line.remove_suffix(1);
    if (line.empty()) return;
    if (!para.empty() && (static_cast<unsigned char>(para.back()) < 0x80 || static_cast<unsigned char>(line[0]) < 0x80))
        para.push_back(' ');
    para.append(line);
}

void end_paragraph(Paragraphs &out, std::string &para)
{
    if (!para.empty()) out.push_back(std::move(para));
    para.clear();
}

// Adds text (a run between tags or a roff text line) to the paragraph.
void add_text(std::string &para, std::string_view text)
{
    for (;;) {
        size_t nl = text.find('\n');
        join_line(para, text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool in_list(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content is not prose: scripts, styles, the page head, and
// the navigation that help pages repeat on every page.
bool is_skipped_element(std::string_view name, std::string_view attrs)
{
    if (in_list(name, {"script", "style", "head", "header", "nav", "aside", "footer", "noscript", "svg"})) return true;
    std::string a = lower(attrs);
    return a.find("navheader") != std::string::npos || a.find("navfooter") != std::string::npos;
}

bool is_block_element(std::string_view name)
{
    return in_list(name, {"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "dl", "dt",
                          "dd", "table", "tr", "td", "th", "pre", "blockquote", "section", "article", "title",
                          "caption", "hr", "figure", "figcaption", "body", "html", "tbody", "thead"});
}

// &amp; &#12354; &#x3042; and the few named entities that prose uses; any
// other becomes a space.
size_t decode_entity(std::string_view s, std::string &out)
{
    size_t semi = s.find(';');
    if (semi == std::string_view::npos || semi > 10) {
        out.push_back('&');
        return 1;
    }
    std::string_view name = s.substr(1, semi - 1);
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (auto [n, text] : named)
        if (name == n) {
            out.append(text);
            return semi + 1;
        }
    unsigned long code = 0;
    if (name.size() > 1 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        for (char c : name.substr(hex ? 2 : 1)) {
            int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                              : -1;
            if (d < 0 || code > 0x10FFFF) {
                code = 0;
                break;
            }
            code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        }
    }
    if (code > 0 && code <= 0x10FFFF)
        kana::utf8_append(out, static_cast<char32_t>(code));
    else
        out.push_back(' ');
    return semi + 1;
}

std::string decode_entities(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '&') {
            i += decode_entity(s.substr(i), out);
        } else {
            out.push_back(s[i]);
            i++;
        }
    }
    return out;
}

struct Tag {
    std::string name;  // lower case, without the slash
    std::string_view attrs;
    bool closing;
    size_t end;  // just after '>'
};

// Reads the tag at s[i] == '<'; false when it never closes.
bool read_tag(std::string_view s, size_t i, Tag &tag)
{
    size_t close = s.find('>', i);
    if (close == std::string_view::npos) return false;
    std::string_view body = s.substr(i + 1, close - i - 1);
    tag.closing = !body.empty() && body[0] == '/';
    if (tag.closing) body.remove_prefix(1);
    size_t n = 0;
    while (n < body.size() && !is_ascii_space(body[n]) && body[n] != '/') n++;
    tag.name = lower(body.substr(0, n));
    tag.attrs = body.substr(n);
    tag.end = close + 1;
    return true;
}

// Skips past the element that the opening tag t starts, counting nested
// elements of the same name.
size_t skip_element(std::string_view s, const Tag &open)
{
    if (!open.attrs.empty() && open.attrs.back() == '/') return open.end;  // <svg/>
    int depth = 1;
    size_t i = open.end;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        Tag t;
        if (!read_tag(s, i, t)) return s.size();
        if (t.name == open.name) depth += t.closing ? -1 : 1;
        i = t.end;
        if (depth == 0) return i;
    }
    return s.size();
}

Paragraphs html_prose(std::string_view s)
{
    Paragraphs out;
    std::string para;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '<') {
            size_t lt = s.find('<', i);
            if (lt == std::string_view::npos) lt = s.size();
            add_text(para, decode_entities(s.substr(i, lt - i)));
            i = lt;
            continue;
        }
        if (s.substr(i, 4) == "<!--") {
            size_t end = s.find("-->", i + 4);
            i = end == std::string_view::npos ? s.size() : end + 3;
            continue;
        }
        Tag tag;
        if (!read_tag(s, i, tag)) break;
        if (!tag.closing && is_skipped_element(tag.name, tag.attrs)) {
            i = skip_element(s, tag);
            end_paragraph(out, para);
            continue;
        }
        if (is_block_element(tag.name)) end_paragraph(out, para);
        i = tag.end;
    }
    end_paragraph(out, para);
    return out;
}

// Drops roff escapes (\fB, \(em, \*(Tm, \s-1, \-, ...) and keeps the text.
std::string strip_roff_escapes(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out.push_back(s[i]);
            continue;
        }
        char c = s[++i];
        auto skip_argument = [&] {  // (xx, [name] or one character
            if (i + 1 >= s.size()) return;
            if (s[i + 1] == '(')
                i = std::min(s.size() - 1, i + 3);
            else if (s[i + 1] == '[')
                i = std::min(s.size() - 1, s.find(']', i + 1) == std::string_view::npos ? s.size() - 1 : s.find(']', i + 1));
            else
                i++;
        };
        switch (c) {
        case '-': out.push_back('-'); break;
        case 'e': case '\\': out.push_back('\\'); break;
        case ' ': case '~': out.push_back(' '); break;
        case 'f': case 'F': case 'n': case '*': case 'g': case 'k': case 'm': case 'M': case 'Y': skip_argument(); break;
        case '(': i = std::min(s.size() - 1, i + 2); out.push_back(' '); break;
        case '[': {
            size_t end = s.find(']', i);
            i = end == std::string_view::npos ? s.size() - 1 : end;
            out.push_back(' ');
            break;
        }
        case 's':
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) i++;
            while (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') i++;
            break;
        case '"': i = s.size(); break;  // comment to the end of the line
        default: break;  // \& \, \/ \| \^ \% \c and the like print nothing
        }
    }
    return out;
}

// The arguments of a request line, without their quotes.
std::string roff_arguments(std::string_view args)
{
    std::string out;
    for (char c : args)
        if (c != '"') out.push_back(c);
    return out;
}

// Requests and macros whose arguments are text on the page: headings and
// the font macros (.B word, .BR word(1) ...).
bool keeps_arguments(std::string_view name)
{
    return in_list(name, {"SH", "SS", "B", "I", "BI", "BR", "IB", "IR", "RB", "RI", "SM", "SB", "IP", "Nm", "Nd",
                          "Sh", "Ss", "Dl", "Em", "Sy"});
}

Paragraphs roff_prose(std::string_view s)
{
    Paragraphs out;
    std::string para;
    while (!s.empty()) {
        size_t nl = s.find('\n');
        std::string_view line = s.substr(0, nl);
        s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
        if (line.empty()) {
            end_paragraph(out, para);
        } else if (line[0] == '.' || line[0] == '\'') {
            std::string_view req = line.substr(1);
            while (!req.empty() && is_ascii_space(req.front())) req.remove_prefix(1);
            size_t n = 0;
            while (n < req.size() && !is_ascii_space(req[n])) n++;
            std::string_view name = req.substr(0, n);
            if (name.starts_with("\\\"")) continue;  // .\" comment
            if (keeps_arguments(name)) {
                bool heading = in_list(name, {"SH", "SS", "Sh", "Ss", "IP"});
                if (heading) end_paragraph(out, para);
                add_text(para, roff_arguments(strip_roff_escapes(req.substr(n))));
                if (heading) end_paragraph(out, para);
            } else {
                end_paragraph(out, para);  // .PP, .TP, .br, .nf ...
            }
        } else {
            add_text(para, strip_roff_escapes(line));
        }
    }
    end_paragraph(out, para);
    return out;
}

Paragraphs plain_prose(std::string_view s)
{
    Paragraphs out;
    std::string para;
    while (!s.empty()) {
        size_t nl = s.find('\n');
        std::string_view line = s.substr(0, nl);
        s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            end_paragraph(out, para);
        else
            add_text(para, line);
    }
    end_paragraph(out, para);
    return out;
}

// ---------------------------------------------------------------------------
// Counting

// Sentences end at 。！？; a run without one is cut before it grows long
// enough to slow the analyser down.
std::vector<std::string_view> sentences(std::string_view para)
{
    constexpr size_t longest = 4096;
    std::vector<std::string_view> out;
    while (!para.empty()) {
        size_t end = para.size();
        for (std::string_view stop : {"。", "！", "？"}) {
            size_t at = para.find(stop);
            if (at != std::string_view::npos) end = std::min(end, at + stop.size());
        }
        if (end > longest) {
            end = longest;
            while (end > 1 && (static_cast<unsigned char>(para[end]) & 0xC0) == 0x80) end--;  // not inside a character
        }
        out.push_back(para.substr(0, end));
        para.remove_prefix(end);
    }
    return out;
}

using Counts = std::unordered_map<std::string, long>;

// One MeCab analyser with the counts it has made.
class Counter {
public:
    Counter(const std::string &dicdir, bool fine_pos) : fine_pos_(fine_pos)
    {
        std::string arg = "-d " + dicdir;
        mecab_ = mecab_new2(arg.c_str());
        if (!mecab_) throw Fatal("MeCab cannot load the dictionary in " + dicdir + ": " + mecab_strerror(nullptr));
    }
    ~Counter() { mecab_destroy(mecab_); }
    Counter(const Counter &) = delete;
    Counter &operator=(const Counter &) = delete;

    void add_paragraph(std::string_view para)
    {
        for (std::string_view sentence : sentences(para)) add_sentence(sentence);
    }

    Counts &counts() { return counts_; }
    long words() const { return words_; }

private:
    void add_sentence(std::string_view s)
    {
        for (const mecab_node_t *node = mecab_sparse_tonode2(mecab_, s.data(), s.size()); node; node = node->next)
            if (node->stat == MECAB_NOR_NODE) add_word(std::string_view(node->surface, node->length), node->feature);
    }

    // feature: POS1,POS2,POS3,POS4,conjugation type,form,base form,reading,pronunciation
    void add_word(std::string_view surface, std::string_view feature)
    {
        words_++;
        std::string_view fields[7];
        for (std::string_view &f : fields) {
            size_t comma = feature.find(',');
            if (comma == std::string_view::npos) return;  // no reading
            f = feature.substr(0, comma);
            feature.remove_prefix(comma + 1);
        }
        std::string_view reading_field = feature.substr(0, feature.find(','));
        kana::U32 reading = kana::to_hiragana(kana::utf8_decode(reading_field));
        kana::U32 written = kana::utf8_decode(surface);
        if (!kana::is_hiragana_reading(reading) || written == reading) return;
        if (surface.find_first_of("\t\n\r") != std::string_view::npos) return;
        std::string key(surface);
        key += '\t';
        key += kana::utf8_encode(reading);
        key += '\t';
        key.append(fields[0]);
        if (fine_pos_) {
            key += ',';
            key.append(fields[1]);
        }
        counts_[key]++;
    }

    mecab_t *mecab_;
    bool fine_pos_;
    Counts counts_;
    long words_ = 0;
};

Paragraphs prose(const Source &src)
{
    std::string text = read_text(src.path);
    switch (src.kind) {
    case Kind::HTML: return html_prose(text);
    case Kind::ROFF: return roff_prose(text);
    case Kind::PLAIN: break;
    }
    return plain_prose(text);
}

struct Totals {
    Counts counts;
    long words = 0;
};

// Files are shared out among threads by index; the counts are summed, so
// the result does not depend on which thread read what.
Totals count_all(const std::vector<Source> &sources, const std::string &dicdir, bool fine_pos)
{
    unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::unique_ptr<Counter>> counters;
    for (unsigned t = 0; t < n; t++) counters.push_back(std::make_unique<Counter>(dicdir, fine_pos));
    std::vector<std::string> errors(n);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; t++)
        threads.emplace_back([&, t] {
            try {
                for (size_t i = t; i < sources.size(); i += n)
                    for (const std::string &para : prose(sources[i])) counters[t]->add_paragraph(para);
            } catch (const std::exception &e) {
                errors[t] = e.what();
            }
        });
    for (std::thread &th : threads) th.join();
    for (const std::string &e : errors)
        if (!e.empty()) throw Fatal(e);
    Totals totals;
    for (auto &c : counters) {
        totals.words += c->words();
        for (auto &[key, count] : c->counts()) totals.counts[key] += count;
    }
    return totals;
}

std::string render(const Totals &totals, size_t files)
{
    std::vector<std::pair<std::string_view, long>> rows(totals.counts.begin(), totals.counts.end());
    std::sort(rows.begin(), rows.end());
    std::string out = "# zamoku word counts: surface, reading, count, part of speech\n";
    out += "# " + std::to_string(files) + " files, " + std::to_string(totals.words) + " words\n";
    for (auto &[key, count] : rows) {
        size_t tab = key.find('\t', key.find('\t') + 1);
        out.append(key.substr(0, tab));
        out += '\t';
        out += std::to_string(count);
        out.append(key.substr(tab));
        out += '\n';
    }
    return out;
}

constexpr const char *usage = "usage: countwords [--dicdir DIR] [--pos | --text] -o OUT PATH...";

int run(int argc, char **argv)
{
    std::string dicdir = "/var/lib/mecab/dic/ipadic-utf8", output;
    bool fine_pos = false, text_only = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if ((arg == "--dicdir" || arg == "-o") && i + 1 < argc)
            (arg == "-o" ? output : dicdir) = argv[++i];
        else if (arg == "--pos")
            fine_pos = true;
        else if (arg == "--text")
            text_only = true;
        else if (arg.starts_with("-"))
            throw Fatal(std::string("unknown option ") + argv[i] + "; " + usage);
        else
            paths.emplace_back(arg);
    }
    if (output.empty() || paths.empty()) throw Fatal(usage);
    std::vector<Source> sources = collect_sources(paths);
    if (sources.empty()) throw Fatal("no text files found");
    if (text_only) {
        std::string text;
        for (const Source &src : sources)
            for (const std::string &para : prose(src)) text += para + '\n';
        tool_io::write_atomically(output, text);
        return 0;
    }
    Totals totals = count_all(sources, dicdir, fine_pos);
    tool_io::write_atomically(output, render(totals, sources.size()));
    std::fprintf(stderr, "countwords: %s: %zu files, %ld words, %zu distinct\n", output.c_str(), sources.size(),
                 totals.words, totals.counts.size());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "countwords: %s\n", e.what());
    }
    return 1;
}
