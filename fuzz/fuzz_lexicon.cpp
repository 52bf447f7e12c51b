// SPDX-License-Identifier: Zlib
// Arbitrary lexicon files, as the dictionary builder reads them: every line
// comes out as it was, and a line read has 12 or 13 fields that rejoin,
// converted back to EUC-JP, to the very bytes read, with the cost its field
// says; a line refused is not EUC-JP, has other than 12 or 13 fields, or no
// whole cost.
//
// Input: the file, in EUC-JP.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_tool_checks.h"
#include "kana_utf8.h"
#include "mkdict_input.h"

using namespace mkdict_input;

namespace {

void check_line(LexiconReader &reader, std::string_view line)
{
    static Converter to_eucjp("EUC-JP", "UTF-8"), from_eucjp("UTF-8", "EUC-JP");
    CHECK(line.find('\n') == std::string_view::npos);
    std::optional<LexiconLine> read = reader.read(line);
    if (!read) {
        std::string utf8;
        if (!from_eucjp.convert(line, utf8)) return;  // not EUC-JP
        std::vector<std::string_view> f = split_fields(utf8, ',');
        CHECK(f.size() == 1 + static_cast<size_t>(std::count(utf8.begin(), utf8.end(), ',')));
        CHECK(f.size() < 12 || f.size() > 13 || !plain_int(f[COST]));
        return;
    }
    const std::vector<std::string_view> &f = read->fields;
    CHECK(f.size() == 12 || f.size() == 13);
    for (std::string_view field : f) {
        CHECK(field.find(',') == std::string_view::npos);
        // What the builder goes on to decode reads back as written.
        CHECK(valid_utf8(field));
        CHECK(kana::utf8_encode(kana::utf8_decode(field)) == field);
    }
    std::string back;
    CHECK(to_eucjp.convert(join(f, ','), back));
    CHECK(back == line);
    std::optional<long long> cost = plain_int(f[COST]);
    CHECK(cost && *cost == read->cost);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view file(reinterpret_cast<const char *>(data), size);
    static LexiconReader reader;  // one for all inputs, as for all files of a run
    std::vector<std::string_view> lines;
    for_each_line(file, [&](std::string_view line) {
        lines.push_back(line);
        check_line(reader, line);
    });
    CHECK(lines == plain_lines(file));
    return 0;
}
