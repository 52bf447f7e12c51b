// SPDX-License-Identifier: Zlib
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
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kana_utf8.h"
#include "prose.h"
#include "tool_io.h"

namespace {

using prose_reader::html_prose;
using prose_reader::Paragraphs;
using prose_reader::plain_prose;
using prose_reader::roff_prose;
using prose_reader::sentences;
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
// Counting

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
