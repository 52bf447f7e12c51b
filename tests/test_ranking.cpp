// SPDX-License-Identifier: Zlib
// Candidate order of the large dictionary: for common readings the first
// candidate is the everyday word, not the cheapest entry of the lexicon
// (換字 for かんじ, クルマ for くるま), nor a word the counted documentation
// never uses that IPADIC happens to cost less (生み for うみ, 皮 for かわ).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_util.h"

namespace {

std::string utf8(const ZAMOKU_Char *s)
{
    char buf[4096];
    return s && ZAMOKU_Str_to_cstr(s, buf, sizeof buf) ? buf : "";
}

struct Reading {
    const char *reading;
    std::set<std::string> everyday;  // any of these may come first
};

const Reading common_readings[] = {
    {"かんじ", {"漢字", "感じ"}}, {"かみ", {"紙", "髪", "神"}}, {"くるま", {"車"}},
    // 医師 is the most used of them in balanced contemporary text.
    {"はし", {"橋", "箸", "端"}},  {"いし", {"石", "意思", "意志", "医師"}}, {"あめ", {"雨"}},
    {"やま", {"山"}},              {"はな", {"花", "鼻"}},         {"くも", {"雲"}},
    {"いえ", {"家"}},              {"よる", {"夜"}},               {"ねこ", {"猫"}},
    {"さかな", {"魚"}},            {"ほん", {"本"}},               {"かお", {"顔"}},
    {"こえ", {"声"}},              {"いろ", {"色"}},               {"かぜ", {"風", "風邪"}},
    {"ほし", {"星"}},              {"えき", {"駅"}},               {"じかん", {"時間"}},
    {"きかい", {"機械", "機会"}},  {"せいかく", {"正確", "性格"}}, {"ことば", {"言葉"}},
    {"かk", {"書"}},               {"よm", {"読"}},                {"つかw", {"使"}},
    {"のm", {"飲"}},               {"ながi", {"長", "永"}},
    // Everyday words that technical text seldom uses.
    {"うみ", {"海"}},              {"とり", {"鳥"}},               {"かわ", {"川"}},
    {"みち", {"道"}},              {"くつ", {"靴"}},               {"め", {"目"}},
    {"て", {"手"}},                {"くち", {"口"}},               {"ふね", {"船", "舟"}},
    {"いぬ", {"犬"}},              {"うま", {"馬"}},               {"そら", {"空"}},
    {"もり", {"森"}},              {"むら", {"村"}},               {"きr", {"切", "着"}},
};

TEST(RankingOnTheLargeDictionary, CommonReadingsOfferTheEverydayWordFirst)
{
    EncodingScope utf8_mode(ZAMOKU_UTF8);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    ASSERT_EQ(ZAMOKU_Dict_load(dict, ZAMOKU_DATA_DIR "/ipadic.utf8.dict", 0), 1);
    for (const Reading &r : common_readings) {
        StrPtr reading(ZAMOKU_Str_new2(r.reading));
        ZAMOKU_DictionaryItem *item = ZAMOKU_Dict_get(dict, reading.get());
        ASSERT_NE(item, nullptr) << r.reading;
        EXPECT_FALSE(ZAMOKU_DictItem_is_end(item)) << r.reading << " has one candidate: nothing to rank";
        std::string first = utf8(ZAMOKU_DictItem_get_current(item));
        EXPECT_TRUE(r.everyday.count(first)) << r.reading << " offers " << first << " first";
        ZAMOKU_DictItem_delete(item);
    }
    ZAMOKU_Dict_delete(dict);
}

}  // namespace
