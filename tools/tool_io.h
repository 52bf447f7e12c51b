// SPDX-License-Identifier: Zlib
// Reading and writing whole files for the build tools: a failure ends the
// run with one line, and an output is never left half written.
#ifndef ZAMOKU_TOOLS_TOOL_IO_H
#define ZAMOKU_TOOLS_TOOL_IO_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tool_io {

// Any failure that ends the run; main() prints it as one line.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string errno_text() { return std::strerror(errno); }

inline std::string read_file(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw Fatal("cannot read " + path + ": " + errno_text());
    std::string data;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec) data.reserve(size);  // one allocation of the file's size, not a doubling string
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool failed = std::ferror(f);
    int saved = errno;
    std::fclose(f);
    errno = saved;
    if (failed) throw Fatal("cannot read " + path + ": " + errno_text());
    return data;
}

// Writes beside the target and renames, so a failed run leaves no half file.
inline void write_atomically(const std::string &path, const std::string &data)
{
    // Renaming over a device or directory would replace it, not write to it.
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw Fatal("cannot write " + path + ": not a regular file");
    std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw Fatal("cannot write " + tmp + ": " + errno_text());
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fflush(f) == 0 && ok;
    int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (saved == 0) saved = errno;
        std::remove(tmp.c_str());
        errno = saved;
        throw Fatal("cannot write " + tmp + ": " + errno_text());
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        saved = errno;
        std::remove(tmp.c_str());
        errno = saved;
        throw Fatal("cannot rename " + tmp + " to " + path + ": " + errno_text());
    }
}

}  // namespace tool_io

#endif
