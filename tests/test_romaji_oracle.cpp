// SPDX-License-Identifier: Zlib
// The rule file against an independent converter over a real vocabulary:
// every reading of the IPADIC lexicon is spelt in romaji by the table below
// (written from the romanisation systems, not from the rule file), typed
// through the shipped rules, and must come out as the same kana.  Two
// spelling styles are tried: Hepburn, and the other spellings users type
// (Kunrei, and the variants other input methods accept).
//
// Where the two differ by design the converter follows the rule file's
// convention, as a user of the library types: ヂ and ヅ are di and du (in
// Hepburn both are written like ジ and ズ), ヲ is wo, ン is n' before a vowel
// or y and nn before n, a small kana alone takes an x, and ー is "-".
#include <gtest/gtest.h>

#include <dirent.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using U32 = std::u32string;

// Spellings of a kana or a kana with its small kana: Hepburn first, then the
// alternative style ("" where there is none).
struct Spelling {
    const char32_t *kana;
    const char *hepburn, *other;
};

constexpr Spelling spellings[] = {
    {U"ア", "a", ""}, {U"イ", "i", ""}, {U"ウ", "u", ""}, {U"エ", "e", ""}, {U"オ", "o", ""},
    {U"カ", "ka", "ca"}, {U"キ", "ki", ""}, {U"ク", "ku", "cu"}, {U"ケ", "ke", ""}, {U"コ", "ko", "co"},
    {U"ガ", "ga", ""}, {U"ギ", "gi", ""}, {U"グ", "gu", ""}, {U"ゲ", "ge", ""}, {U"ゴ", "go", ""},
    {U"サ", "sa", ""}, {U"シ", "shi", "si"}, {U"ス", "su", ""}, {U"セ", "se", "ce"}, {U"ソ", "so", ""},
    {U"ザ", "za", ""}, {U"ジ", "ji", "zi"}, {U"ズ", "zu", ""}, {U"ゼ", "ze", ""}, {U"ゾ", "zo", ""},
    {U"タ", "ta", ""}, {U"チ", "chi", "ti"}, {U"ツ", "tsu", "tu"}, {U"テ", "te", ""}, {U"ト", "to", ""},
    {U"ダ", "da", ""}, {U"ヂ", "di", ""}, {U"ヅ", "du", ""}, {U"デ", "de", ""}, {U"ド", "do", ""},
    {U"ナ", "na", ""}, {U"ニ", "ni", ""}, {U"ヌ", "nu", ""}, {U"ネ", "ne", ""}, {U"ノ", "no", ""},
    {U"ハ", "ha", ""}, {U"ヒ", "hi", ""}, {U"フ", "fu", "hu"}, {U"ヘ", "he", ""}, {U"ホ", "ho", ""},
    {U"バ", "ba", ""}, {U"ビ", "bi", ""}, {U"ブ", "bu", ""}, {U"ベ", "be", ""}, {U"ボ", "bo", ""},
    {U"パ", "pa", ""}, {U"ピ", "pi", ""}, {U"プ", "pu", ""}, {U"ペ", "pe", ""}, {U"ポ", "po", ""},
    {U"マ", "ma", ""}, {U"ミ", "mi", ""}, {U"ム", "mu", ""}, {U"メ", "me", ""}, {U"モ", "mo", ""},
    {U"ヤ", "ya", ""}, {U"ユ", "yu", ""}, {U"ヨ", "yo", ""},
    {U"ラ", "ra", ""}, {U"リ", "ri", ""}, {U"ル", "ru", ""}, {U"レ", "re", ""}, {U"ロ", "ro", ""},
    {U"ワ", "wa", ""}, {U"ヰ", "wyi", ""}, {U"ヱ", "wye", ""}, {U"ヲ", "wo", ""}, {U"ヴ", "vu", ""},
    {U"ァ", "xa", "la"}, {U"ィ", "xi", "li"}, {U"ゥ", "xu", "lu"}, {U"ェ", "xe", "le"}, {U"ォ", "xo", "lo"},
    {U"ャ", "xya", "lya"}, {U"ュ", "xyu", "lyu"}, {U"ョ", "xyo", "lyo"}, {U"ヮ", "xwa", "lwa"},
    {U"ヵ", "xka", "lka"}, {U"ヶ", "xke", "lke"}, {U"ー", "-", ""},
    // with a small ya, yu, yo, and a small i written yi after the consonant
    // as the small ya is (shyi, chyi and jyi after sh, ch and j)
    {U"キャ", "kya", ""}, {U"キュ", "kyu", ""}, {U"キョ", "kyo", ""}, {U"キィ", "kyi", ""},
    {U"ギャ", "gya", ""}, {U"ギュ", "gyu", ""}, {U"ギョ", "gyo", ""}, {U"ギィ", "gyi", ""},
    {U"シャ", "sha", "sya"}, {U"シュ", "shu", "syu"}, {U"ショ", "sho", "syo"}, {U"シェ", "she", "sye"},
    {U"シィ", "shyi", "syi"},
    {U"ジャ", "ja", "zya"}, {U"ジュ", "ju", "zyu"}, {U"ジョ", "jo", "zyo"}, {U"ジェ", "je", "zye"},
    {U"ジィ", "jyi", "zyi"},
    {U"チャ", "cha", "tya"}, {U"チュ", "chu", "tyu"}, {U"チョ", "cho", "tyo"}, {U"チェ", "che", "tye"},
    {U"チィ", "chyi", "tyi"},
    {U"ヂャ", "dya", ""}, {U"ヂュ", "dyu", ""}, {U"ヂョ", "dyo", ""}, {U"ヂィ", "dyi", ""},
    {U"ニャ", "nya", ""}, {U"ニュ", "nyu", ""}, {U"ニョ", "nyo", ""}, {U"ニィ", "nyi", ""},
    {U"ヒャ", "hya", ""}, {U"ヒュ", "hyu", ""}, {U"ヒョ", "hyo", ""}, {U"ヒィ", "hyi", ""},
    {U"ビャ", "bya", ""}, {U"ビュ", "byu", ""}, {U"ビョ", "byo", ""}, {U"ビィ", "byi", ""},
    {U"ピャ", "pya", ""}, {U"ピュ", "pyu", ""}, {U"ピョ", "pyo", ""}, {U"ピィ", "pyi", ""},
    {U"ミャ", "mya", ""}, {U"ミュ", "myu", ""}, {U"ミョ", "myo", ""}, {U"ミィ", "myi", ""},
    {U"リャ", "rya", ""}, {U"リュ", "ryu", ""}, {U"リョ", "ryo", ""}, {U"リィ", "ryi", ""},
    // loan-word sounds
    {U"ファ", "fa", "fwa"}, {U"フィ", "fi", "fyi"}, {U"フェ", "fe", "fye"}, {U"フォ", "fo", "fwo"},
    {U"フュ", "fyu", ""}, {U"フゥ", "fwu", ""},
    {U"ヴァ", "va", ""}, {U"ヴィ", "vi", "vyi"}, {U"ヴェ", "ve", "vye"}, {U"ヴォ", "vo", ""}, {U"ヴュ", "vyu", ""},
    {U"ティ", "thi", ""}, {U"テュ", "thu", ""}, {U"ディ", "dhi", ""}, {U"デュ", "dhu", ""},
    {U"トゥ", "twu", ""}, {U"ドゥ", "dwu", ""},
    {U"ウィ", "wi", "whi"}, {U"ウェ", "we", "whe"}, {U"ウォ", "who", ""}, {U"イェ", "ye", ""},
    {U"ツァ", "tsa", ""}, {U"ツィ", "tsi", ""}, {U"ツェ", "tse", ""}, {U"ツォ", "tso", ""},
    {U"クァ", "kwa", "cwa"}, {U"クィ", "kwi", "cwi"}, {U"クェ", "kwe", "cwe"}, {U"クォ", "kwo", "cwo"},
    {U"グァ", "gwa", ""}, {U"スァ", "swa", ""}, {U"スィ", "swi", ""}, {U"スェ", "swe", ""}, {U"スォ", "swo", ""},
};

bool is_vowel(char c) { return c == 'a' || c == 'i' || c == 'u' || c == 'e' || c == 'o'; }

class Converter {
public:
    Converter()
    {
        for (const Spelling &s : spellings) table_[s.kana] = s;
    }

    // The romaji of a katakana reading, or "" when it holds something else.
    std::string romaji(const U32 &kana, bool other) const
    {
        std::vector<std::string> parts;  // one per syllable; "" for ン and ッ, settled below
        std::vector<char32_t> marks;
        for (size_t i = 0; i < kana.size();) {
            char32_t k = kana[i];
            if (k == U'ン' || k == U'ッ') {
                parts.push_back("");
                marks.push_back(k);
                i++;
                continue;
            }
            const Spelling *s = nullptr;
            size_t n = 2;
            if (i + 1 < kana.size()) s = find(kana.substr(i, 2));
            if (s == nullptr) s = find(kana.substr(i, n = 1));
            if (s == nullptr) return "";
            parts.push_back(other && s->other[0] != 0 ? s->other : s->hepburn);
            marks.push_back(0);
            i += n;
        }
        std::string out;
        for (size_t i = 0; i < parts.size(); i++) {
            std::string next = i + 1 < parts.size() ? parts[i + 1] : "";
            if (i + 1 < parts.size() && marks[i + 1] == U'ン') next = "n";
            if (marks[i] == U'ン') {
                // n alone before a consonant; n' before a vowel or y; nn before n.
                if (next.empty()) out += "n";
                else if (is_vowel(next[0]) || next[0] == 'y') out += "n'";
                else if (next[0] == 'n') out += "nn";
                else out += "n";
            } else if (marks[i] == U'ッ') {
                // The next consonant doubled (t before ch); a small tsu alone otherwise.
                if (next.empty() || is_vowel(next[0]) || next[0] == 'n' || next[0] == 'x' || next[0] == 'l' ||
                    next[0] == '-')
                    out += other ? "ltu" : "xtsu";
                else out += next.compare(0, 2, "ch") == 0 ? 't' : next[0];
            } else {
                out += parts[i];
            }
        }
        return out;
    }

private:
    const Spelling *find(const U32 &k) const
    {
        auto it = table_.find(k);
        return it == table_.end() ? nullptr : &it->second;
    }
    std::map<U32, Spelling> table_;
};

// What the rules should give for a katakana reading: its hiragana; the
// small ka and ke have no hiragana of their own in JIS X 0208.
U32 expected_hiragana(const U32 &kana)
{
    U32 out;
    for (char32_t k : kana) out += k >= U'ァ' && k <= U'ヴ' ? k - 0x60 : k;
    return out;
}

U32 decode_utf8(const std::string &s)
{
    StrPtr str(ZAMOKU_Str_new2(s.c_str()));
    U32 out;
    for (const ZAMOKU_Char *p = str.get(); *p != 0; p++) out += static_cast<char32_t>(*p);
    return out;
}

// The distinct readings (the twelfth field) of every CSV file of the lexicon.
std::set<U32> ipadic_readings(const std::string &dir)
{
    std::set<U32> readings;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return readings;
    iconv_t cd = iconv_open("UTF-8", "EUC-JP");
    for (dirent *e; (e = readdir(d)) != nullptr;) {
        std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0) continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            std::vector<char> out(line.size() * 2 + 1);
            char *ip = line.data(), *op = out.data();
            size_t il = line.size(), ol = out.size() - 1;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
            *op = 0;
            std::string utf8 = out.data();
            size_t at = 0;
            for (int field = 0; field < 11 && at != std::string::npos; field++) at = utf8.find(',', at + 1);
            if (at == std::string::npos) continue;
            size_t end = utf8.find(',', at + 1);
            readings.insert(decode_utf8(utf8.substr(at + 1, end == std::string::npos ? end : end - at - 1)));
        }
    }
    iconv_close(cd);
    closedir(d);
    return readings;
}

// Types romaji as a user would in kakutei mode; the hiragana that result.
U32 type_romaji(ZAMOKU_RomKanaRuleTable *rules, const std::string &romaji)
{
    XStrPtr prefix(ZAMOKU_XStr_new4("", 16)), out(ZAMOKU_XStr_new4("", 64));
    int pos = 0;
    for (char c : romaji) {
        ZAMOKU_XStr_insert_Char(prefix.get(), prefix->len, static_cast<ZAMOKU_Char>(c));
        zamoku::resolve_romkana(rules, prefix.get(), out.get(), &pos, 0);
    }
    zamoku::resolve_finish(rules, prefix.get(), out.get(), &pos);
    U32 s;
    for (int i = 0; i < out->len; i++) s += static_cast<char32_t>(out->buf[i]);
    return s;
}

std::string utf8_of(const U32 &s)
{
    std::vector<ZAMOKU_Char> v(s.begin(), s.end());
    v.push_back(0);
    std::vector<char> buf(4 * v.size() + 1);
    return ZAMOKU_Str_to_cstr(v.data(), buf.data(), buf.size()) ? buf.data() : "?";
}

} // namespace

TEST(RomajiOracle, EveryIpadicReadingTypesBackInBothStyles)
{
    EncodingScope enc(ZAMOKU_UTF8);
    std::set<U32> readings = ipadic_readings(ZAMOKU_IPADIC_DIR);
    if (readings.empty()) GTEST_SKIP() << "no IPADIC lexicon in " ZAMOKU_IPADIC_DIR;
    ZAMOKU_RomKanaRuleTable *rules = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
    ASSERT_NE(rules, nullptr);
    Converter conv;
    for (bool other : {false, true}) {
        int checked = 0, skipped = 0, wrong = 0;
        for (const U32 &r : readings) {
            std::string romaji = conv.romaji(r, other);
            if (romaji.empty()) {  // a letter, a digit or a symbol: not the converter's
                skipped++;
                continue;
            }
            checked++;
            U32 got = type_romaji(rules, romaji);
            if (got != expected_hiragana(r) && ++wrong <= 20)
                ADD_FAILURE() << (other ? "other style: " : "Hepburn: ") << utf8_of(r) << " typed as " << romaji
                              << " gives " << utf8_of(got);
        }
        std::printf("%s: %d readings typed back, %d with other characters skipped, %d wrong\n",
                    other ? "other spellings" : "Hepburn", checked, skipped, wrong);
        EXPECT_GT(checked, 100000);
        EXPECT_EQ(wrong, 0);
    }
    ZAMOKU_RomKanaRuleTable_delete(rules);
}

// Every spelling of the table alone, in both styles: one the lexicon holds
// no reading with (chyi, for チィ) is checked too.
TEST(RomajiOracle, EverySpellingOfTheTableTypesBack)
{
    EncodingScope enc(ZAMOKU_UTF8);
    ZAMOKU_RomKanaRuleTable *rules = ZAMOKU_RomKanaRuleTable_new(ZAMOKU_DATA_DIR "/romkana.utf8");
    ASSERT_NE(rules, nullptr);
    Converter conv;
    for (const Spelling &s : spellings) {
        for (bool other : {false, true}) {
            std::string romaji = conv.romaji(s.kana, other);
            EXPECT_EQ(utf8_of(type_romaji(rules, romaji)), utf8_of(expected_hiragana(s.kana)))
                << utf8_of(s.kana) << " typed as " << romaji;
        }
    }
    ZAMOKU_RomKanaRuleTable_delete(rules);
}
