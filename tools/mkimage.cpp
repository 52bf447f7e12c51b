// SPDX-License-Identifier: Zlib
// mkimage: compiles a dictionary file into a dictionary image, the form of
// a system dictionary that ZAMOKU_Dict_load maps and reads in place.  The
// file is read by the library itself, in the encoding of the files (taken
// from their bytes, or given), so the image holds exactly what a load of
// the text would have made, for that encoding.
//
//   zamoku-mkimage [--encoding utf8|eucjp|sjis] -o OUT.img DICT...

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding_check.h"
#include "image_writer.h"
#include "tool_io.h"

namespace {

using encoding_check::Encoding;

constexpr ZAMOKU_Encoding library_encoding(Encoding e)
{
    return e == Encoding::utf8 ? ZAMOKU_UTF8 : e == Encoding::eucjp ? ZAMOKU_EUCJP : ZAMOKU_SJIS;
}

const char usage_text[] =
    "usage: zamoku-mkimage [--encoding utf8|eucjp|sjis] -o OUT.img DICT...\n"
    "  --encoding E  the encoding of the dictionaries and of the image; without it,\n"
    "                the one the dictionaries' bytes are well formed in: UTF-8 when\n"
    "                they are UTF-8 throughout, else EUC-JP or Shift_JIS, refusing\n"
    "                files that are neither or could be both\n"
    "  -o OUT.img    the image to write\n";

int usage()
{
    std::fputs(usage_text, stderr);
    return 2;
}

struct Input {
    std::string path;
    std::string bytes;
};

// The files' encoding: the one given, when every file is well formed in it,
// else the one all of them are well formed in; nothing, with a message on
// stderr, when there is none or no telling.
std::optional<Encoding> input_encoding(const std::vector<Input> &inputs, std::optional<Encoding> given)
{
    encoding_check::Set common = encoding_check::every_encoding;
    for (const Input &in : inputs) {
        if (in.bytes.starts_with(std::string_view(ZAMOKU_IMAGE_MAGIC, 8))) {
            std::fprintf(stderr, "zamoku-mkimage: %s: an image already, not a text dictionary\n", in.path.c_str());
            return std::nullopt;
        }
        encoding_check::Set set = encoding_check::well_formed_in(in.bytes);
        if (given) {
            size_t bad = encoding_check::first_malformed(in.bytes, *given);
            if (bad == encoding_check::well_formed) continue;
            encoding_check::Place at = encoding_check::place_of(in.bytes, bad);
            std::fprintf(stderr, "zamoku-mkimage: %s: not %s: line %zu, byte %zu (0x%02X) starts no character", in.path.c_str(),
                         encoding_check::display_name(*given), at.line, at.column,
                         static_cast<unsigned char>(in.bytes[bad]));
            if (std::optional<Encoding> seems = encoding_check::choose(set))
                std::fprintf(stderr, "; it reads as %s (--encoding %s)", encoding_check::display_name(*seems),
                             encoding_check::option_name(*seems));
            std::fputc('\n', stderr);
            return std::nullopt;
        }
        if (set == 0) {
            std::fprintf(stderr, "zamoku-mkimage: %s: neither UTF-8, EUC-JP nor Shift_JIS\n", in.path.c_str());
            return std::nullopt;
        }
        if ((common & set) == 0) {
            std::fprintf(stderr, "zamoku-mkimage: %s: reads as %s, the files before it as %s\n", in.path.c_str(),
                         encoding_check::describe(set).c_str(), encoding_check::describe(common).c_str());
            return std::nullopt;
        }
        common &= set;
    }
    if (given) return given;
    std::optional<Encoding> chosen = encoding_check::choose(common);
    if (!chosen)
        std::fprintf(stderr, "zamoku-mkimage: the dictionaries read as %s alike: give --encoding\n",
                     encoding_check::describe(common).c_str());
    return chosen;
}

} // namespace

int main(int argc, char **argv)
{
    std::optional<Encoding> given;
    std::string out;
    std::vector<Input> inputs;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a == "--encoding" && i + 1 < argc) {
            given = encoding_check::from_option(argv[++i]);
            if (!given) return usage();
        } else if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (!a.empty() && a[0] != '-') {
            inputs.push_back({a, {}});
        } else {
            return usage();
        }
    }
    if (out.empty() || inputs.empty()) return usage();
    for (Input &in : inputs) {
        try {
            in.bytes = tool_io::read_file(in.path);
        } catch (const tool_io::Fatal &e) {
            std::fprintf(stderr, "zamoku-mkimage: %s\n", e.what());
            return 1;
        }
    }
    std::optional<Encoding> enc = input_encoding(inputs, given);
    if (!enc) return 1;
    ZAMOKU_set_encoding(library_encoding(*enc));
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    for (const Input &in : inputs) {
        if (ZAMOKU_Dict_load(dict, in.path.c_str(), 0) != 1 || !dict->images[dict->image_count - 1].text) {
            std::fprintf(stderr, "zamoku-mkimage: %s: not a dictionary file that can be read\n", in.path.c_str());
            return 1;
        }
    }
    std::string bytes = zamoku_image_bytes(dict);
    ZAMOKU_Dict_delete(dict);
    if (bytes.empty()) {
        std::fprintf(stderr, "zamoku-mkimage: out of memory\n");
        return 1;
    }
    if (!zamoku_write_atomically(out, bytes)) {
        std::fprintf(stderr, "zamoku-mkimage: %s: %s\n", out.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
