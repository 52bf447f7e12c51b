// SPDX-License-Identifier: Zlib
// Everyday signals for the dictionary builder: what tells homophones apart
// where the counted documentation is silent.  For each (reading, spelling)
// of the lexicon they are a common-word mark, the newspaper frequency rank
// of a single kanji, and the cost the word has in a lexicon trained on
// balanced contemporary text.  They are extracted once from the Debian
// packages that carry them (edict, kanjidic, unidic-mecab) into a compact
// file that the build reads.
#ifndef ZAMOKU_TOOLS_EVERYDAY_H
#define ZAMOKU_TOOLS_EVERYDAY_H

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace everyday {

constexpr int kNoCost = INT_MIN;  // costs may be negative
constexpr int kLowestRank = 2501;  // the frequency ranks run from 1 to this

struct Signal {
    bool common = false;       // marked as a common word
    int rank = 0;              // frequency rank of a one-kanji spelling; 0: none
    int cost = kNoCost;        // balanced cost as a word of its own
    int affix_cost = kNoCost;  // balanced cost as a prefix or suffix
};

// The signals of each word, keyed by "reading<TAB>spelling" (UTF-8, the
// reading in hiragana).
class Signals {
public:
    // Adds the lines of a signals file: "reading<TAB>spelling<TAB>mark<TAB>
    // rank<TAB>cost<TAB>affix cost", with "-" for what a word lacks and "#"
    // starting a comment.  A malformed line ends the run with its number.
    void add_text(std::string_view data, const std::string &name);
    const Signal *get(const std::string &key) const
    {
        auto it = words_.find(key);
        return it == words_.end() ? nullptr : &it->second;
    }
    Signal &at(const std::string &key) { return words_[key]; }
    // The file add_text reads, in key order so that it diffs well.
    std::string text() const;
    size_t size() const { return words_.size(); }

private:
    std::unordered_map<std::string, Signal> words_;
};

// The source readers take only the words in wanted ("reading<TAB>spelling").
using Wanted = std::unordered_set<std::string>;

// EDICT (EUC-JP): "spelling [reading] /gloss/.../(P)/" lines; (P) marks a
// common word.
void read_edict(std::string_view eucjp, const Wanted &wanted, Signals &out);
// KANJIDIC (EUC-JP): one kanji a line with its codes, its readings (on in
// katakana, kun in hiragana) and "F<rank>".  Readings with okurigana
// ("い.きる") or of names only (after T1) are not the kanji alone.
void read_kanjidic(std::string_view eucjp, const Wanted &wanted, Signals &out);
// UniDic's lexicon (UTF-8 CSV): surface, ids, cost, parts of speech, ...,
// the reading in katakana as field 24.  A word takes its lowest cost.
void read_unidic_line(std::string_view line, const Wanted &wanted, Signals &out);

}  // namespace everyday

#endif
