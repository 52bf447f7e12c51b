// SPDX-License-Identifier: Zlib
// Prose out of markup, and sentences out of prose, for the word counter.
#include "prose.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "kana_utf8.h"

namespace prose_reader {

namespace {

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
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;  // half of a UTF-16 pair, no character
    if (code > 0 && code <= 0x10FFFF && !surrogate)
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

// The '>' that closes the tag at s[i] == '<': the first one outside a
// quoted attribute value (title="a > b"), or with a quote left open the
// first of all.
size_t tag_close(std::string_view s, size_t i)
{
    for (size_t k = i + 1; k < s.size(); k++) {
        if (s[k] == '>') return k;
        if (s[k] != '=') continue;
        size_t v = k + 1;
        while (v < s.size() && is_ascii_space(s[v])) v++;
        if (v >= s.size() || (s[v] != '"' && s[v] != '\'')) continue;
        size_t quote = s.find(s[v], v + 1);
        if (quote == std::string_view::npos) return s.find('>', i);
        k = quote;
    }
    return std::string_view::npos;
}

// Reads the tag at s[i] == '<'; false when it never closes.
bool read_tag(std::string_view s, size_t i, Tag &tag)
{
    size_t close = tag_close(s, i);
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
// elements of the same name.  A script or style holds code, not tags: it
// ends at its first closing tag, whatever "<" the code compares with.
size_t skip_element(std::string_view s, const Tag &open)
{
    if (!open.attrs.empty() && open.attrs.back() == '/') return open.end;  // <svg/>
    bool raw = open.name == "script" || open.name == "style";
    int depth = 1;
    size_t i = open.end;
    while ((i = s.find(raw ? "</" : "<", i)) != std::string_view::npos) {
        Tag t;
        if (!read_tag(s, i, t)) return s.size();
        if (t.name == open.name) depth += t.closing ? -1 : 1;
        if (depth == 0) return t.end;
        i = raw ? i + 2 : t.end;  // in code, what looked like a tag may hide the end
    }
    return s.size();
}

}  // namespace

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

namespace {

// Drops roff escapes (\fB, \(em, \*(Tm, \s-1, \-, ...) and keeps the text.
// An escape's name is read in whole characters, so that a stray one before
// a Japanese character leaves no piece of it behind; a backslash ending the
// line only joins the next one to it.
std::string strip_roff_escapes(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            continue;
        }
        // Moves i to the last byte of the n characters after it.
        auto skip_chars = [&](int n) {
            for (; n > 0 && i + 1 < s.size(); n--) {
                i++;
                while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) i++;
            }
        };
        auto skip_argument = [&] {  // (xx, [name] or one character
            if (i + 1 >= s.size()) return;
            if (s[i + 1] == '(') {
                i++;
                skip_chars(2);
            } else if (s[i + 1] == '[') {
                i = std::min(s.size() - 1, s.find(']', i + 1) == std::string_view::npos ? s.size() - 1 : s.find(']', i + 1));
            } else {
                skip_chars(1);
            }
        };
        if (i + 1 >= s.size()) break;  // the line goes on in the next
        char c = s[i + 1];
        skip_chars(1);
        switch (c) {
        case '-': out.push_back('-'); break;
        case 'e': case '\\': out.push_back('\\'); break;
        case ' ': case '~': out.push_back(' '); break;
        case 'f': case 'F': case 'n': case '*': case 'g': case 'k': case 'm': case 'M': case 'Y': skip_argument(); break;
        case '(': skip_chars(2); out.push_back(' '); break;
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

// The first line of s, without its newline; s keeps what follows.
std::string_view take_line(std::string_view &s)
{
    size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
    return line;
}

}  // namespace

Paragraphs roff_prose(std::string_view s)
{
    Paragraphs out;
    std::string para;
    while (!s.empty()) {
        std::string_view line = take_line(s);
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
        std::string_view line = take_line(s);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            end_paragraph(out, para);
        else
            add_text(para, line);
    }
    end_paragraph(out, para);
    return out;
}

// Sentences end at 。！？; a run without one is cut before it grows long
// enough to slow the analyser down.
std::vector<std::string_view> sentences(std::string_view para)
{
    constexpr size_t longest = 4096;
    std::vector<std::string_view> out;
    while (!para.empty()) {
        // A stop further on would be cut off anyway: looking no further
        // keeps a long paragraph's time linear in its length.
        std::string_view head = para.substr(0, longest);
        size_t end = para.size();
        for (std::string_view stop : {"。", "！", "？"}) {
            size_t at = head.find(stop);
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

}  // namespace prose_reader
