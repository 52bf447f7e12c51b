// SPDX-License-Identifier: Zlib
// Romaji-kana rules: the four outcomes of a lookup, how a rule file's lines
// become rules (skipped lines, fields, line ends, long lines, NUL and bad
// bytes), the order of the rules, and the shipped rule file in every
// encoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "test_util.h"

using namespace std::string_literals;

namespace {

// The characters of an ASCII text, without a terminator.
std::vector<ZAMOKU_Char> A(const std::string &s) { return {s.begin(), s.end()}; }

// A rule's texts in the order of the fields of its line.
struct Rule {
    std::vector<ZAMOKU_Char> key, next_state, katakana, hiragana;
    bool operator==(const Rule &) const = default;
};

void PrintTo(const Rule &r, std::ostream *os)
{
    *os << "{key " << ::testing::PrintToString(r.key) << ", next " << ::testing::PrintToString(r.next_state)
        << ", katakana " << ::testing::PrintToString(r.katakana) << ", hiragana "
        << ::testing::PrintToString(r.hiragana) << "}";
}

// The rules of a table from its top.
std::vector<Rule> rules(const ZAMOKU_RomKanaRuleTable *table)
{
    std::vector<Rule> out;
    for (const ZAMOKU_RomKanaElement *r = table->top; r != nullptr && out.size() < 10000; r = r->next)
        out.push_back({chars(r->key), chars(r->next_state), chars(r->katakana), chars(r->hiragana)});
    return out;
}

struct Lookup {
    ZAMOKU_RomKanaSolveState state;
    ZAMOKU_RomKanaElement *candidate;
};

// Stands in the candidate's place before a lookup, so that a lookup that
// leaves the place alone shows as a wrong candidate.
ZAMOKU_Char unset_text[] = {'?', 0};
ZAMOKU_RomKanaElement unset_candidate = {nullptr, unset_text, unset_text, unset_text, unset_text, nullptr};

Lookup lookup(ZAMOKU_RomKanaRuleTable *table, const std::vector<ZAMOKU_Char> &pending)
{
    std::vector<ZAMOKU_Char> s = pending;
    s.push_back(0);
    Lookup l{ZAMOKU_RomKana_NoCandidate, &unset_candidate};
    l.state = ZAMOKU_RomKanaRuleTable_get(table, s.data(), &l.candidate);
    return l;
}

// Rule files are written into a directory of the test's own, in the bytes
// given: the tests choose the encoding of their texts themselves.
class RuleFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }

    std::string write(const std::string &bytes) { return dir_.write(bytes); }
    RulesPtr load(const std::string &bytes)
    {
        RulesPtr t(ZAMOKU_RomKanaRuleTable_new(write(bytes).c_str()));
        EXPECT_NE(t, nullptr);
        return t;
    }

    TempDir dir_{"zamoku_rules"};
    EncodingScope enc_{ZAMOKU_EUCJP};
};

} // namespace

TEST_F(RuleFile, FourOutcomes)
{
    // The same rules in both orders: the outcome must not depend on whether
    // the equal key or the longer ones are met first.
    for (const char *file : {"n\t\t\t\nnya\t\t\t\nnyu\t\t\t\n", "nyu\t\t\t\nnya\t\t\t\nn\t\t\t\n"}) {
        RulesPtr table = load(file);
        ASSERT_NE(table, nullptr);
        struct {
            std::string pending;
            ZAMOKU_RomKanaSolveState state;
            const char *candidate;  // key of the candidate rule, or none
        } cases[] = {
            {"n", ZAMOKU_RomKana_UnresolvedCandidate, "n"},
            {"ny", ZAMOKU_RomKana_SomeCandidates, nullptr},
            {"nya", ZAMOKU_RomKana_OneCandidate, "nya"},
            {"nyu", ZAMOKU_RomKana_OneCandidate, "nyu"},
            {"nx", ZAMOKU_RomKana_NoCandidate, nullptr},
            {"x", ZAMOKU_RomKana_NoCandidate, nullptr},
            {"nyan", ZAMOKU_RomKana_NoCandidate, nullptr},  // keys shorter than the text never match
            {"nyaa", ZAMOKU_RomKana_NoCandidate, nullptr},
            {"", ZAMOKU_RomKana_SomeCandidates, nullptr},   // the start of every key
        };
        for (auto &c : cases) {
            Lookup l = lookup(table.get(), A(c.pending));
            EXPECT_EQ(l.state, c.state) << "file \"" << file << "\" text \"" << c.pending << "\"";
            if (c.candidate == nullptr) {
                EXPECT_EQ(l.candidate, nullptr) << "text \"" << c.pending << "\"";
            } else if (l.candidate == nullptr) {
                ADD_FAILURE() << "no candidate for \"" << c.pending << "\"";
            } else {
                EXPECT_EQ(chars(l.candidate->key), A(c.candidate)) << "text \"" << c.pending << "\"";
            }
        }
    }
}

TEST_F(RuleFile, EmptyKeys)
{
    struct {
        std::string file, pending;
        ZAMOKU_RomKanaSolveState state;
        bool empty_key_candidate;
    } cases[] = {
        {"", "", ZAMOKU_RomKana_NoCandidate, false},  // an empty table
        {"", "a", ZAMOKU_RomKana_NoCandidate, false},
        {"\t\tX\tx\n", "", ZAMOKU_RomKana_OneCandidate, true},
        {"\t\tX\tx\na\t\t\t\n", "", ZAMOKU_RomKana_UnresolvedCandidate, true},
        {"a\t\t\t\n\t\tX\tx\n", "", ZAMOKU_RomKana_UnresolvedCandidate, true},
        {"\t\tX\tx\n", "a", ZAMOKU_RomKana_NoCandidate, false},
    };
    for (auto &c : cases) {
        RulesPtr table = load(c.file);
        ASSERT_NE(table, nullptr);
        Lookup l = lookup(table.get(), A(c.pending));
        EXPECT_EQ(l.state, c.state) << "file \"" << c.file << "\" text \"" << c.pending << "\"";
        if (!c.empty_key_candidate) {
            EXPECT_EQ(l.candidate, nullptr) << "file \"" << c.file << "\"";
        } else if (l.candidate == nullptr) {
            ADD_FAILURE() << "no candidate in file \"" << c.file << "\"";
        } else {
            EXPECT_EQ(chars(l.candidate->key), A(""));
            EXPECT_EQ(chars(l.candidate->hiragana), A("x"));
        }
    }
}

TEST_F(RuleFile, LinesBecomeRules)
{
    // A line of fewer fields is a rule too, in a file with one full rule
    // line at least (without one it is no rule file): such lines stand after
    // this one, whose rule comes last.
    const std::string full = "z\t\tZ\tz\n";
    const Rule z{A("z"), {}, A("Z"), A("z")};
    struct {
        std::string file;
        std::vector<Rule> rules;  // from the top: the last line first
    } cases[] = {
        {"", {}},
        {";; a comment\n;;\n", {}},
        {" a\t\tX\tx\n", {}},
        {"\n\n", {}},
        {"\r\n", {}},  // a blank line with a CR LF end
        {";\t\t\xA1\xA8\t\xA1\xA8\n", {{A(";"), {}, V({0xA1A8}), V({0xA1A8})}}},
        {full + ";a\n", {{A(";a"), {}, {}, {}}, z}},  // one semicolon is no comment
        {"\tq\tQ\tr\n", {{{}, A("q"), A("Q"), A("r")}}},  // a leading TAB: the empty key
        {full + "ka\n", {{A("ka"), {}, {}, {}}, z}},  // a key alone: the three texts empty
        {full + "ka\tk\n", {{A("ka"), A("k"), {}, {}}, z}},
        {full + "ka\t\tK\n", {{A("ka"), {}, A("K"), {}}, z}},
        {"ka\t\t\xA5\xAB\t\xA4\xAB\n", {{A("ka"), {}, V({0xA5AB}), V({0xA4AB})}}},  // katakana, then hiragana
        {"a\tb\tC\tD\tE\tF\n", {{A("a"), A("b"), A("C"), A("D")}}},                // beyond the fourth: ignored
        {"a\t\t\t\n", {{A("a"), {}, {}, {}}}},
        {"a b\t c\tC \t d \n", {{A("a b"), A(" c"), A("C "), A(" d ")}}},          // nothing is trimmed
        // A CR LF line end is a line end: the CR belongs to no field.
        {"a\tb\tC\tD\r\nk\r\n", {{A("k"), {}, {}, {}}, {A("a"), A("b"), A("C"), A("D")}}},
        {"a\tb\tC\tD\rx\n", {{A("a"), A("b"), A("C"), A("D\rx")}}},  // a CR elsewhere is text
        // The last line without a newline.
        {"a\t\tA\ta\nb\t\tB\tb", {{A("b"), {}, A("B"), A("b")}, {A("a"), {}, A("A"), A("a")}}},
        // A NUL ends the line for its fields; the next line is read as usual.
        {"ab\0c\tx\tX\tY\nn\t\tN\tm\n"s, {{A("n"), {}, A("N"), A("m")}, {A("ab"), {}, {}, {}}}},
        {"a\tb\tC\tD\0junk\tE\n"s, {{A("a"), A("b"), A("C"), A("D")}}},
        {full + "a\tb\0junk\tC\tD\n"s, {{A("a"), A("b"), {}, {}}, z}},
        {full + "\0a\t\tX\tY\nq\n"s, {{A("q"), {}, {}, {}}, z}},  // nothing before the NUL: no rule
    };
    for (auto &c : cases) {
        RulesPtr table = load(c.file);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(rules(table.get()), c.rules) << "file " << ::testing::PrintToString(c.file);
    }
}

TEST_F(RuleFile, BadBytesAreLeftOutOfFields)
{
    struct {
        ZAMOKU_Encoding enc;
        std::string file;
        Rule rule;
    } cases[] = {
        {ZAMOKU_EUCJP, "k\x90" "a\t\x80\t\xA5\xAB\x9F\t\xA4\xAB\x8D\n", {A("ka"), {}, V({0xA5AB}), V({0xA4AB})}},
        {ZAMOKU_UTF8, "k\xFF" "a\t\xFE\t\xE3\x82\xAB\xFF\t\xE3\x81\x8B\xFE\n", {A("ka"), {}, V({0x30AB}), V({0x304B})}},
        {ZAMOKU_SJIS, "k\xA0" "a\t\xFD\t\x83\x4A\x80\t\x82\xA9\xB1\n", {A("ka"), {}, V({0x834A}), V({0x82A9})}},
    };
    for (auto &c : cases) {
        EncodingScope enc(c.enc);
        RulesPtr table = load(c.file + "z\t\t\t\n");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(rules(table.get()), (std::vector<Rule>{{A("z"), {}, {}, {}}, c.rule})) << "encoding " << c.enc;
    }
}

TEST_F(RuleFile, LongLinesAreReadWhole)
{
    std::string key(5000, 'a'), hiragana, katakana;
    for (int i = 0; i < 3000; i++) hiragana += "\xA4\xAB";
    for (int i = 0; i < 2500; i++) katakana += "\xA5\xAB";
    RulesPtr table = load(key + "\t\t" + katakana + "\t" + hiragana + "\nb\t\t\t\n");
    ASSERT_NE(table, nullptr);

    std::vector<Rule> got = rules(table.get());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Rule{A("b"), {}, {}, {}}));
    EXPECT_EQ(got[1].key, A(key));
    EXPECT_EQ(got[1].next_state, A(""));
    EXPECT_EQ(got[1].katakana, std::vector<ZAMOKU_Char>(2500, 0xA5AB));
    EXPECT_EQ(got[1].hiragana, std::vector<ZAMOKU_Char>(3000, 0xA4AB));
    EXPECT_EQ(lookup(table.get(), A(key)).state, ZAMOKU_RomKana_OneCandidate);
}

TEST_F(RuleFile, LaterRulesComeFirst)
{
    RulesPtr table = load("a\t\t\t\nb\t\t\t\nc\t\t\t\n");
    ASSERT_NE(table, nullptr);
    for (const char *k : {"d", "e"})
        ZAMOKU_RomKanaRuleTable_add(table.get(), ZAMOKU_Str_new(ascii(k).data()), ZAMOKU_Str_new(ascii("n").data()),
                                    ZAMOKU_Str_new(ascii("h").data()), ZAMOKU_Str_new(ascii("K").data()));
    std::vector<std::vector<ZAMOKU_Char>> keys;
    for (const Rule &r : rules(table.get())) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector{A("e"), A("d"), A("c"), A("b"), A("a")}));
    // The arguments of an added rule land in their own fields.
    EXPECT_EQ(rules(table.get())[0], (Rule{A("e"), A("n"), A("K"), A("h")}));
}

TEST_F(RuleFile, RepeatedKeyGivesTheRuleLaterInTheFile)
{
    struct {
        std::string file;
        ZAMOKU_RomKanaSolveState state;
    } cases[] = {
        {"ka\t\tK\tfirst\nka\t\tK\tsecond\n", ZAMOKU_RomKana_OneCandidate},
        {"ka\t\tK\tfirst\nkai\t\t\t\nka\t\tK\tsecond\n", ZAMOKU_RomKana_UnresolvedCandidate},
        {"kai\t\t\t\nka\t\tK\tfirst\nka\t\tK\tsecond\n", ZAMOKU_RomKana_UnresolvedCandidate},
        {"ka\t\tK\tfirst\nka\t\tK\tsecond\nkai\t\t\t\n", ZAMOKU_RomKana_UnresolvedCandidate},
    };
    for (auto &c : cases) {
        RulesPtr table = load(c.file);
        ASSERT_NE(table, nullptr);
        Lookup l = lookup(table.get(), A("ka"));
        EXPECT_EQ(l.state, c.state) << ::testing::PrintToString(c.file);
        ASSERT_NE(l.candidate, nullptr) << ::testing::PrintToString(c.file);
        EXPECT_EQ(chars(l.candidate->hiragana), A("second")) << ::testing::PrintToString(c.file);
    }
}

TEST_F(RuleFile, MissingFileGivesNoTable)
{
    // The sanitizer build reports the table if it is left allocated.
    EXPECT_EQ(ZAMOKU_RomKanaRuleTable_new(dir_.path("absent").c_str()), nullptr);
    EXPECT_EQ(ZAMOKU_RomKanaRuleTable_new(dir_.path("no/such/dir/rules").c_str()), nullptr);
}

TEST(ShippedRules, SameRulesInEveryEncoding)
{
    struct Kana {
        ZAMOKU_Char ka_hiragana, ka_katakana, small_tsu_hiragana, small_tsu_katakana, n_hiragana, n_katakana,
            semicolon;
    };
    struct {
        ZAMOKU_Encoding enc;
        const char *file;
        Kana kana;
    } encodings[] = {
        {ZAMOKU_UTF8, "romkana.utf8", {0x304B, 0x30AB, 0x3063, 0x30C3, 0x3093, 0x30F3, 0xFF1B}},
        {ZAMOKU_EUCJP, "romkana.eucjp", {0xA4AB, 0xA5AB, 0xA4C3, 0xA5C3, 0xA4F3, 0xA5F3, 0xA1A8}},
        {ZAMOKU_SJIS, "romkana.sjis", {0x82A9, 0x834A, 0x82C1, 0x8362, 0x82F1, 0x8393, 0x8147}},
    };
    std::vector<Rule> utf8_rules;
    for (auto &e : encodings) {
        EncodingScope enc(e.enc);
        const std::string path = std::string(ZAMOKU_DATA_DIR) + "/" + e.file;
        RulesPtr table(ZAMOKU_RomKanaRuleTable_new(path.c_str()));
        ASSERT_NE(table, nullptr) << path;

        std::vector<Rule> got = rules(table.get());
        if (e.enc == ZAMOKU_UTF8) {
            EXPECT_GT(got.size(), 100u);
            utf8_rules = got;
        } else {
            // Same rules in the same order; only the kana codes differ, and
            // never in length.
            ASSERT_EQ(got.size(), utf8_rules.size()) << e.file;
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_EQ(got[i].key, utf8_rules[i].key) << e.file << " rule " << i;
                EXPECT_EQ(got[i].next_state, utf8_rules[i].next_state) << e.file << " rule " << i;
                EXPECT_EQ(got[i].katakana.size(), utf8_rules[i].katakana.size()) << e.file << " rule " << i;
                EXPECT_EQ(got[i].hiragana.size(), utf8_rules[i].hiragana.size()) << e.file << " rule " << i;
            }
        }

        struct {
            std::string pending;
            ZAMOKU_RomKanaSolveState state;
            Rule rule;
        } cases[] = {
            {"ka", ZAMOKU_RomKana_OneCandidate, {A("ka"), {}, V({e.kana.ka_katakana}), V({e.kana.ka_hiragana})}},
            {"kk", ZAMOKU_RomKana_OneCandidate,
             {A("kk"), A("k"), V({e.kana.small_tsu_katakana}), V({e.kana.small_tsu_hiragana})}},
            {"n", ZAMOKU_RomKana_UnresolvedCandidate,
             {A("n"), {}, V({e.kana.n_katakana}), V({e.kana.n_hiragana})}},
            {";", ZAMOKU_RomKana_OneCandidate, {A(";"), {}, V({e.kana.semicolon}), V({e.kana.semicolon})}},
        };
        for (auto &c : cases) {
            Lookup l = lookup(table.get(), A(c.pending));
            EXPECT_EQ(l.state, c.state) << e.file << " \"" << c.pending << "\"";
            ASSERT_NE(l.candidate, nullptr) << e.file << " \"" << c.pending << "\"";
            EXPECT_EQ((Rule{chars(l.candidate->key), chars(l.candidate->next_state), chars(l.candidate->katakana),
                            chars(l.candidate->hiragana)}),
                      c.rule)
                << e.file << " \"" << c.pending << "\"";
        }
    }
}
