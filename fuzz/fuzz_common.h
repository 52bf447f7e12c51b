// SPDX-License-Identifier: Zlib
// Helpers shared by the fuzz targets: a failed check aborts with its line,
// and outside bytes reach the loaders through a file of the process's own.
#ifndef ZAMOKU_FUZZ_COMMON_H
#define ZAMOKU_FUZZ_COMMON_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#define CHECK(cond)                                                                      \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

// A path private to this process, with a suffix for several files.  Memory
// backed when the machine has /dev/shm: saving syncs every file it writes.
inline std::string scratch_path(const char *suffix)
{
    const char *dir = std::getenv("TMPDIR");
    std::string base = dir && *dir ? dir : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return base + "/zamoku-fuzz-" + std::to_string(getpid()) + suffix;
}

inline void write_file(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    CHECK(f != nullptr);
    CHECK(std::fwrite(data, 1, size, f) == size);
    CHECK(std::fclose(f) == 0);
}

inline std::string read_file(const std::string &path)
{
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    CHECK(f != nullptr);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

#endif
