// SPDX-License-Identifier: Zlib
// Arbitrary everyday signals files and UniDic lines, as the dictionary
// builder reads them.  A signals file is read whole or refused with the
// number of a line that is not a signals line; what it read, written back
// and read again, is the same.  A UniDic line, whatever it holds, adds at
// most one word, and only a wanted one.
//
// Input: the file; its first line is also read as a UniDic line.
#include <cstdint>
#include <string>
#include <string_view>

#include "everyday.h"
#include "fuzz_common.h"
#include "tool_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view file(reinterpret_cast<const char *>(data), size);
    everyday::Signals signals;
    try {
        signals.add_text(file, "signals");
    } catch (const tool_io::Fatal &e) {
        CHECK(std::string_view(e.what()).starts_with("signals:"));
        signals = everyday::Signals();
    }
    std::string text = signals.text();
    everyday::Signals again;
    again.add_text(text, "written");
    CHECK(again.text() == text);

    std::string_view first = file.substr(0, file.find('\n'));
    everyday::Signals unidic;
    const std::string wanted_key = "えき\t駅";
    everyday::read_unidic_line(first, {wanted_key}, unidic);
    CHECK(unidic.size() == 0 || (unidic.size() == 1 && unidic.get(wanted_key)));
    return 0;
}
