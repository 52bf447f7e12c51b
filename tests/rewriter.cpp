// SPDX-License-Identifier: Zlib
// Rewrites a file in place over and over with the content it already has, as
// cp onto it or an editor saving in place would: emptied, then written back
// a chunk at a time, so that a reader meanwhile sees it short or empty.
//
//   rewriter FILE SECONDS [CHUNK_BYTES [PAUSE_MICROSECONDS [REST_MILLISECONDS]]]
//
// Between rounds it rests a random time of up to twice REST_MILLISECONDS, as
// a person's editor saves now and then: a save of the library may then begin
// while the file is still, or in the middle of a round.
//
// Each round reads the file and writes it back through the one descriptor,
// so a round never puts back content older than a save that replaced the
// file meanwhile (it then writes into the file that was replaced).  SIGTERM
// ends the run after the round in progress: the file is never left short.
// Prints "rewrites N" at the end; exits 1 when the file cannot be opened.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stop;
void on_term(int) { stop = 1; }

bool read_all(int fd, std::string &out)
{
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// One round; false when the file could not be opened or written.
bool rewrite(const char *path, size_t chunk, long pause_us, std::string &content)
{
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = read_all(fd, content) && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    for (size_t at = 0; ok && at < content.size(); at += chunk) {
        ok = write_all(fd, content.data() + at, std::min(chunk, content.size() - at));
        if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
    }
    close(fd);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: rewriter FILE SECONDS [CHUNK_BYTES [PAUSE_MICROSECONDS [REST_MILLISECONDS]]]\n");
        return 2;
    }
    double seconds = std::atof(argv[2]);
    size_t chunk = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 4096;
    long pause_us = argc > 4 ? std::atol(argv[4]) : 0;
    long rest_ms = argc > 5 ? std::atol(argv[5]) : 0;
    std::mt19937 random(static_cast<unsigned>(getpid()));
    if (chunk == 0) chunk = 4096;
    std::signal(SIGTERM, on_term);
    std::string content;
    auto start = std::chrono::steady_clock::now();
    long rounds = 0;
    while (!stop && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        if (!rewrite(argv[1], chunk, pause_us, content)) {
            std::perror(argv[1]);
            return 1;
        }
        rounds++;
        if (rest_ms > 0) usleep(static_cast<useconds_t>(random() % (2 * rest_ms * 1000 + 1)));
    }
    std::printf("rewrites %ld\n", rounds);
    return 0;
}
