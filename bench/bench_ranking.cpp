// SPDX-License-Identifier: Zlib
// Candidate order on text the dictionary builder never counted: of the kanji
// nouns in the Japanese manual pages (read by MeCab with IPADIC, as
// countwords --pos writes them), the share whose reading's first candidate
// is the word the text used.  A noun counts where its reading has two or
// more candidates in the large dictionary, the word among them.  Anthy
// converts the same readings in the same run, as the peer to beat.  The
// verbs and adjectives written with okurigana are judged the same way on
// their okurigana entries (書か is typed as かk, with 書 wanted first).
//
//   bench_ranking [NOUNS.counts [DICT]]    (other arguments are ignored)
#include <anthy/anthy.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kana_utf8.h"
#include "zamoku.h"

namespace {

struct Noun {
    std::string surface, reading;
    long count;
};

bool is_kanji(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || c == 0x3005; }

bool has_kanji(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size(); i++) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xF0) != 0xE0 || i + 2 >= utf8.size()) continue;
        char32_t c = (b & 0x0F) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6 |
                     (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
        if (is_kanji(c)) return true;
    }
    return false;
}

// The kanji nouns of a counts file: "surface<TAB>reading<TAB>count<TAB>POS1,POS2".
std::vector<Noun> read_nouns(const char *path)
{
    std::vector<Noun> out;
    FILE *f = std::fopen(path, "r");
    if (!f) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        std::string_view l(line);
        if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
        size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1), t3 = l.find('\t', t2 + 1);
        if (t3 == std::string_view::npos || !l.substr(t3 + 1).starts_with("名詞,")) continue;
        std::string surface(l.substr(0, t1));
        if (!has_kanji(surface)) continue;
        out.push_back({surface, std::string(l.substr(t1 + 1, t2 - t1 - 1)), std::atol(std::string(l.substr(t2 + 1, t3 - t2 - 1)).c_str())});
    }
    std::fclose(f);
    return out;
}

// The kanji verb and adjective forms of a counts file as their okurigana
// entries: 書か read かか becomes 書 for the reading かk.
std::vector<Noun> read_okuri_forms(const char *path)
{
    std::vector<Noun> out;
    FILE *f = std::fopen(path, "r");
    if (!f) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        std::string_view l(line);
        if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
        size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1), t3 = l.find('\t', t2 + 1);
        if (line[0] == '#' || t3 == std::string_view::npos) continue;
        std::string_view pos = l.substr(t3 + 1);
        if (!pos.starts_with("動詞,") && !pos.starts_with("形容詞,")) continue;
        std::u32string s = kana::utf8_decode(l.substr(0, t1)), r = kana::utf8_decode(l.substr(t1 + 1, t2 - t1 - 1));
        size_t ending = 0;
        while (ending < s.size() && s[s.size() - 1 - ending] >= 0x3041 && s[s.size() - 1 - ending] <= 0x3096) ending++;
        if (ending == 0 || ending == s.size() || ending >= r.size()) continue;
        std::u32string tail = s.substr(s.size() - ending), stem = s.substr(0, s.size() - ending);
        char letter = kana::okuri_letter(tail[0]);
        if (!letter || r.substr(r.size() - ending) != tail || !has_kanji(kana::utf8_encode(stem))) continue;
        out.push_back({kana::utf8_encode(stem), kana::utf8_encode(r.substr(0, r.size() - ending)) + letter,
                       std::atol(std::string(l.substr(t2 + 1, t3 - t2 - 1)).c_str())});
    }
    std::fclose(f);
    return out;
}

std::string to_utf8(const ZAMOKU_Char *s)
{
    char buf[4096];
    return ZAMOKU_Str_to_cstr(s, buf, sizeof buf) ? buf : "";
}

// The reading's candidates in the dictionary, in the order offered.
std::vector<std::string> candidates(ZAMOKU_Dictionary *dict, const std::string &reading)
{
    std::vector<std::string> out;
    ZAMOKU_Char *r = ZAMOKU_Str_new2(reading.c_str());
    if (ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, r)) {
        for (;;) {
            if (const ZAMOKU_Char *c = ZAMOKU_DictItem_get_current(item)) out.push_back(to_utf8(c));
            if (ZAMOKU_DictItem_is_end(item)) break;
            ZAMOKU_DictItem_next(item);
        }
        ZAMOKU_DictItem_delete(item);
    }
    std::free(r);
    return out;
}

// Anthy's first conversion of the reading: as Anthy splits it, and with the
// whole reading taken as one segment (as a user would stretch it to a word).
struct AnthyResult {
    std::string as_split, as_word;
};

std::string segment_text(anthy_context_t ac, int seg)
{
    char buf[1024];
    if (anthy_get_segment(ac, seg, 0, buf, sizeof buf) < 0) return "";
    return buf;
}

AnthyResult anthy_convert(anthy_context_t ac, const std::string &reading)
{
    AnthyResult r;
    anthy_set_string(ac, reading.c_str());
    anthy_conv_stat cs{};
    anthy_get_stat(ac, &cs);
    int chars = 0;
    for (int s = 0; s < cs.nr_segment; s++) {
        r.as_split += segment_text(ac, s);
        anthy_segment_stat ss{};
        anthy_get_segment_stat(ac, s, &ss);
        chars += ss.seg_len;
    }
    if (cs.nr_segment <= 1) {
        r.as_word = r.as_split;
        return r;
    }
    anthy_segment_stat first{};
    anthy_get_segment_stat(ac, 0, &first);
    anthy_resize_segment(ac, 0, chars - first.seg_len);
    r.as_word = segment_text(ac, 0);
    return r;
}

void print_share(const char *name, long hits, long total, const char *goal)
{
    std::printf("ratio %-40s / %-32s = %7.3f%s%s\n", name, "nouns judged", total ? double(hits) / double(total) : 0.0,
                goal ? "   goal " : "", goal ? goal : "");
}

}  // namespace

int main(int argc, char **argv)
{
    const char *nouns_path = argc > 1 && argv[1][0] != '-' ? argv[1] : ZAMOKU_JUDGE_COUNTS;
    const char *dict_path = argc > 2 && argv[2][0] != '-' ? argv[2] : ZAMOKU_DATA_DIR "/ipadic.utf8.dict";
    std::vector<Noun> nouns = read_nouns(nouns_path);
    if (nouns.empty()) {
        std::fprintf(stderr, "bench_ranking: no nouns in %s\n", nouns_path);
        return 1;
    }
    ZAMOKU_set_encoding(ZAMOKU_UTF8);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    if (!ZAMOKU_Dict_load(dict, dict_path, 0)) {
        std::fprintf(stderr, "bench_ranking: cannot read %s\n", dict_path);
        return 1;
    }
    if (anthy_init() != 0) {
        std::fprintf(stderr, "bench_ranking: anthy_init failed\n");
        return 1;
    }
    anthy_context_t ac = anthy_create_context();
    anthy_context_set_encoding(ac, ANTHY_UTF8_ENCODING);

    long judged = 0, words = 0, zamoku = 0, anthy_split = 0, anthy_word = 0, zamoku_words = 0, anthy_words = 0;
    std::unordered_map<std::string, AnthyResult> anthy_cache;
    for (const Noun &n : nouns) {
        std::vector<std::string> cands = candidates(dict, n.reading);
        if (cands.size() < 2 || std::find(cands.begin(), cands.end(), n.surface) == cands.end()) continue;
        auto [it, fresh] = anthy_cache.try_emplace(n.reading);
        if (fresh) it->second = anthy_convert(ac, n.reading);
        const AnthyResult &a = it->second;
        judged += n.count;
        words++;
        zamoku += cands.front() == n.surface ? n.count : 0;
        anthy_split += a.as_split == n.surface ? n.count : 0;
        anthy_word += a.as_word == n.surface ? n.count : 0;
        zamoku_words += cands.front() == n.surface;
        anthy_words += a.as_word == n.surface || a.as_split == n.surface;
    }
    anthy_release_context(ac);
    anthy_quit();

    long okuri_judged = 0, okuri_first = 0;
    for (const Noun &n : read_okuri_forms(nouns_path)) {
        std::vector<std::string> cands = candidates(dict, n.reading);
        if (cands.size() < 2 || std::find(cands.begin(), cands.end(), n.surface) == cands.end()) continue;
        okuri_judged += n.count;
        okuri_first += cands.front() == n.surface ? n.count : 0;
    }
    ZAMOKU_Dict_delete(dict);

    long anthy_best = std::max(anthy_split, anthy_word);
    std::printf("bench_ranking: %ld kanji noun uses (%ld distinct words) from %s\n", judged, words, nouns_path);
    print_share("first_candidate_share/zamoku", zamoku, judged, "> 0.92");
    print_share("first_candidate_share/anthy_as_split", anthy_split, judged, nullptr);
    print_share("first_candidate_share/anthy_as_word", anthy_word, judged, nullptr);
    print_share("first_candidate_words/zamoku", zamoku_words, words, nullptr);
    print_share("first_candidate_words/anthy", anthy_words, words, nullptr);
    std::printf("ratio %-40s / %-32s = %7.3f   goal >= 1\n", "first_candidate_share/zamoku", "anthy (better way)",
                anthy_best ? double(zamoku) / double(anthy_best) : 0.0);
    std::printf("bench_ranking: %ld okurigana uses of verbs and adjectives\n", okuri_judged);
    std::printf("ratio %-40s / %-32s = %7.3f\n", "okuri_first_candidate_share/zamoku", "okurigana uses judged",
                okuri_judged ? double(okuri_first) / double(okuri_judged) : 0.0);
    return 0;
}
