// SPDX-License-Identifier: Zlib
// mkimage: compiles a dictionary file into a dictionary image, the form of
// a system dictionary that ZAMOKU_Dict_load maps and reads in place.  The
// file is read by the library itself, in the encoding of the files (taken
// from their bytes, or given), so the image holds exactly what a load of
// the text would have made, for that encoding.
//
// The records go to the image as they are laid out, one reading at a time,
// so that the tool holds little more than the text it loads.  --check reads
// images whole, as a load does not: their checksum and every record.
//
//   zamoku-mkimage [--encoding utf8|eucjp|sjis] -o OUT.img DICT...
//   zamoku-mkimage --check IMAGE...

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"
#include "encoding_check.h"
#include "image_writer.h"
#include "tool_io.h"

namespace {

using encoding_check::Encoding;

// The library's encoding of the name the check gives e, from the library's
// own descriptors: none when the library has no such encoding.
std::optional<ZAMOKU_Encoding> library_encoding(Encoding e)
{
    for (unsigned id = 0; const zamoku::Encoding *lib = zamoku::encoding_of(id); id++)
        if (std::strcmp(lib->name, encoding_check::display_name(e)) == 0) return lib->id;
    return std::nullopt;
}

const char usage_text[] =
    "usage: zamoku-mkimage [--encoding utf8|eucjp|sjis] -o OUT.img DICT...\n"
    "       zamoku-mkimage --check IMAGE...\n"
    "  --encoding E  the encoding of the dictionaries and of the image; without it,\n"
    "                the one the dictionaries' bytes are well formed in: UTF-8 when\n"
    "                they are UTF-8 throughout, else EUC-JP or Shift_JIS, refusing\n"
    "                files that are neither or could be both\n"
    "  -o OUT.img    the image to write\n"
    "  --check       checks each image whole (its checksum, every record and the\n"
    "                reading order that completion searches), which a load leaves\n"
    "                to the lookups that meet them; status 1 when one is damaged\n";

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
// stderr, when there is none, no telling or a file could not be read.  The
// files are read one at a time and let go, so that no more than one of them
// is held.
std::optional<Encoding> input_encoding(const std::vector<std::string> &paths, std::optional<Encoding> given)
{
    encoding_check::Set common = encoding_check::every_encoding;
    for (const std::string &path : paths) {
        Input in{path, {}};
        try {
            in.bytes = tool_io::read_file(in.path);
        } catch (const tool_io::Fatal &e) {
            std::fprintf(stderr, "zamoku-mkimage: %s\n", e.what());
            return std::nullopt;
        }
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

// Checks the image at path whole; false, with a message, when it is damaged
// or no image.
bool check_image(const std::string &path)
{
    std::string bytes;
    try {
        bytes = tool_io::read_file(path);
    } catch (const tool_io::Fatal &e) {
        std::fprintf(stderr, "zamoku-mkimage: %s\n", e.what());
        return false;
    }
    ZAMOKU_ImageHeader h{};
    std::memcpy(&h, bytes.data(), std::min(bytes.size(), sizeof h));
    if (bytes.size() < sizeof h || std::memcmp(h.magic, ZAMOKU_IMAGE_MAGIC, sizeof h.magic) != 0) {
        std::fprintf(stderr, "zamoku-mkimage: %s: no dictionary image\n", path.c_str());
        return false;
    }
    if (h.encoding < 3) ZAMOKU_set_encoding(static_cast<ZAMOKU_Encoding>(h.encoding));  // the image's own
    std::vector<uint64_t> aligned(bytes.size() / 8 + 1);  // as a mapping is
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    ZAMOKU_Image img;
    const char *wrong = zamoku_image_open(&img, aligned.data(), bytes.size()) ? zamoku_image_verify(&img)
                                                                               : "its header is not one this tool reads";
    if (wrong != nullptr) {
        std::fprintf(stderr, "zamoku-mkimage: %s: a damaged dictionary image: %s\n", path.c_str(), wrong);
        return false;
    }
    std::printf("%s: sound, %u readings\n", path.c_str(), img.entries);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::optional<Encoding> given;
    std::string out;
    std::vector<std::string> inputs;
    bool check = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (a == "--encoding" && i + 1 < argc) {
            given = encoding_check::from_option(argv[++i]);
            if (!given) return usage();
        } else if (a == "--check") {
            check = true;
        } else if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (!a.empty() && a[0] != '-') {
            inputs.push_back(a);
        } else {
            return usage();
        }
    }
    if (check) {
        if (!out.empty() || given || inputs.empty()) return usage();
        bool sound = true;
        for (const std::string &path : inputs) sound = check_image(path) && sound;
        return sound ? 0 : 1;
    }
    if (out.empty() || inputs.empty()) return usage();
    std::optional<Encoding> enc = input_encoding(inputs, given);
    if (!enc) return 1;
    std::optional<ZAMOKU_Encoding> library = library_encoding(*enc);
    if (!library) {
        std::fprintf(stderr, "zamoku-mkimage: the library reads no %s\n", encoding_check::display_name(*enc));
        return 1;
    }
    ZAMOKU_set_encoding(*library);
    ZAMOKU_Dictionary *dict = ZAMOKU_Dict_new();
    for (const std::string &path : inputs) {
        if (ZAMOKU_Dict_load(dict, path.c_str(), 0) != 1 || !dict->images[dict->image_count - 1].text) {
            std::fprintf(stderr, "zamoku-mkimage: %s: not a dictionary file that can be read\n", path.c_str());
            return 1;
        }
    }
    const char *why = nullptr;
    if (!zamoku_write_image(dict, out, &why)) {  // which deletes dict
        std::fprintf(stderr, "zamoku-mkimage: %s: %s\n", out.c_str(), why);
        return 1;
    }
    return 0;
}
