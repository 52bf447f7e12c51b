// SPDX-License-Identifier: Zlib
// mkimage: compiles a dictionary file into a dictionary image, the form of
// a system dictionary that ZAMOKU_Dict_load maps and reads in place.  The
// file is read by the library itself, in the encoding given, so the image
// holds exactly what a load of the text would have made.
//
//   zamoku-mkimage [--encoding utf8|eucjp|sjis] -o OUT.img DICT...

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_writer.h"

namespace {

struct EncodingName {
    const char *name;
    ZAMOKU_Encoding enc;
};
constexpr EncodingName encodings[] = {{"eucjp", ZAMOKU_EUCJP}, {"utf8", ZAMOKU_UTF8}, {"sjis", ZAMOKU_SJIS}};

const char usage_text[] =
    "usage: zamoku-mkimage [--encoding utf8|eucjp|sjis] -o OUT.img DICT...\n"
    "  --encoding E  the encoding of the dictionaries and of the image (default eucjp)\n"
    "  -o OUT.img    the image to write\n";

int usage()
{
    std::fputs(usage_text, stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    ZAMOKU_Encoding enc = ZAMOKU_EUCJP;
    std::string out;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a == "--encoding" && i + 1 < argc) {
            std::string name = argv[++i];
            bool known = false;
            for (const auto &e : encodings)
                if (name == e.name) enc = e.enc, known = true;
            if (!known) return usage();
        } else if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (!a.empty() && a[0] != '-') {
            inputs.push_back(a);
        } else {
            return usage();
        }
    }
    if (out.empty() || inputs.empty()) return usage();
    ZAMOKU_set_encoding(enc);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    for (const std::string &in : inputs) {
        if (ZAMOKU_Dict_load(dict, in.c_str(), 0) != 1 || !dict->images[dict->image_count - 1].text) {
            std::fprintf(stderr, "zamoku-mkimage: %s: not a dictionary file that can be read\n", in.c_str());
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
