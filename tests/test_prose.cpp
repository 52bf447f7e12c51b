// SPDX-License-Identifier: Zlib
// The word counter's prose reader on the cases it once got wrong: what it
// keeps of a page, a manual page and a paragraph.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "prose.h"

namespace {

using prose_reader::Paragraphs;

struct Case {
    const char *what;
    Paragraphs (*read)(std::string_view);
    const char *text;
    Paragraphs prose;
};

const Case cases[] = {
    // A script's comparison looked like a tag that hid the script's end,
    // and the whole page after it was lost.
    {"script comparing with <", prose_reader::html_prose,
     "<script>for (i = 0; i < n; i++) x();</script><p>本文</p><style>a<b{}</style>続き",
     {"本文", "続き"}},
    {"script ends at its own closing tag only", prose_reader::html_prose,
     "<SCRIPT>if (a</b) {}</Script ><p>本文</p>", {"本文"}},
    // A '>' inside a quoted attribute value ended the tag there, and the
    // rest of the tag was read as text.
    {"quoted '>' in a tag", prose_reader::html_prose,
     "<p><a title=\"a > b\" href = 'x>y'>リンク</a>の説明</p><p title=\"unclosed>本文</p>", {"リンクの説明", "本文"}},
    // A surrogate is no character: written as one, it broke the UTF-8.
    {"surrogate entities", prose_reader::html_prose, "<p>前&#xD800;後&#57343;終</p>", {"前 後 終"}},
    // A backslash ending a line continues it, and was kept as text; an
    // escape before a Japanese character left the rest of its bytes.
    {"roff line continued", prose_reader::roff_prose, ".B ls\\\n末尾の\\\n行\n", {"ls 末尾の行"}},
    {"roff escapes before Japanese", prose_reader::roff_prose, "\\fあ太字\\(あい記号\\え文字\n",
     {"太字 記号文字"}},
};

TEST(ProseReader, KeepsThePageTextAndOnlyIt)
{
    for (const Case &c : cases) EXPECT_EQ(c.read(c.text), c.prose) << c.what;
}

// The search for the end of each sentence ran to the end of the paragraph,
// so a long paragraph took time growing with the square of its length
// (3.3 MB, 100 000 sentences: seconds).  The bound is far above the linear
// time and far below the old one.
TEST(ProseReader, ALongParagraphIsCutInLinearTime)
{
    std::string para;
    for (int i = 0; i < 100000; i++) para += "あいうえおかきくけこ。";
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string_view> pieces = prose_reader::sentences(para);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(pieces.size(), 100000u);
    EXPECT_EQ(pieces.front(), "あいうえおかきくけこ。");
    EXPECT_LT(took.count(), 1.0);
}

}  // namespace
