// SPDX-License-Identifier: Zlib
// platform_posix.cpp: the platform layer over POSIX (and Linux's own calls
// where they do better): descriptors, stat, mmap, rename, flock.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace {

// Calls f again for as long as it fails with EINTR.
template <typename F>
auto retry(F f) -> decltype(f())
{
    decltype(f()) r;
    do r = f();
    while (r < 0 && errno == EINTR);
    return r;
}

long long ns_of(const struct timespec &t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

int kind_of(mode_t m)
{
    if (S_ISREG(m)) return ZAMOKU_FILE_REGULAR;
    if (S_ISDIR(m)) return ZAMOKU_FILE_DIRECTORY;
    if (S_ISLNK(m)) return ZAMOKU_FILE_LINK;
    return ZAMOKU_FILE_OTHER;
}

int info_of(int r, const struct stat &st, ZAMOKU_FileInfo *info)
{
    if (r != 0) return 0;
    *info = {static_cast<unsigned long long>(st.st_dev),
             static_cast<unsigned long long>(st.st_ino),
             st.st_size > 0 ? static_cast<unsigned long long>(st.st_size) : 0,
             ns_of(st.st_mtim),
             ns_of(st.st_ctim),
             kind_of(st.st_mode),
             static_cast<unsigned>(st.st_mode & 07777),
             static_cast<unsigned long>(st.st_uid),
             static_cast<unsigned long>(st.st_gid)};
    return 1;
}

} // namespace

int zamoku_os_open_read(const char *path)
{
    return retry([&] { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
}

int zamoku_os_create_new(const char *path, unsigned mode)
{
    return retry([&] { return open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)); });
}

int zamoku_os_open_lock(const char *path)
{
    int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = retry([&] { return open(path, O_RDWR | flags, 0666); });
    if (fd < 0 && errno == EACCES) fd = retry([&] { return open(path, O_RDONLY | flags, 0666); });
    return fd;
}

// On Linux a close that reports EINTR has released the descriptor already:
// trying again could close one another thread has just opened.
int zamoku_os_close(int fd) { return close(fd) == 0 || errno == EINTR ? 1 : 0; }

long long zamoku_os_read(int fd, void *buf, size_t n) { return retry([&] { return read(fd, buf, n); }); }

long long zamoku_os_read_at(int fd, void *buf, size_t n, unsigned long long off)
{
    return retry([&] { return pread(fd, buf, n, static_cast<off_t>(off)); });
}

long long zamoku_os_write(int fd, const void *buf, size_t n) { return retry([&] { return write(fd, buf, n); }); }

int zamoku_os_write_at(int fd, const void *buf, size_t n, unsigned long long off)
{
    for (size_t done = 0; done < n;) {
        ssize_t w = retry([&] {
            return pwrite(fd, static_cast<const char *>(buf) + done, n - done, static_cast<off_t>(off + done));
        });
        if (w <= 0) return 0;
        done += static_cast<size_t>(w);
    }
    return 1;
}

int zamoku_os_rewind(int fd) { return zamoku_os_seek(fd, 0); }

int zamoku_os_seek(int fd, unsigned long long off)
{
    return off <= static_cast<unsigned long long>(INT64_MAX) &&
                   lseek(fd, static_cast<off_t>(off), SEEK_SET) == static_cast<off_t>(off)
               ? 1
               : 0;
}

int zamoku_os_fstat(int fd, ZAMOKU_FileInfo *info)
{
    struct stat st;
    return info_of(retry([&] { return fstat(fd, &st); }), st, info);
}

int zamoku_os_stat(const char *path, ZAMOKU_FileInfo *info)
{
    struct stat st;
    return info_of(retry([&] { return stat(path, &st); }), st, info);
}

int zamoku_os_lstat(const char *path, ZAMOKU_FileInfo *info)
{
    struct stat st;
    return info_of(retry([&] { return lstat(path, &st); }), st, info);
}

char *zamoku_os_read_link(const char *path)
{
    for (size_t cap = 256;; cap *= 2) {
        auto *dest = static_cast<char *>(ZAMOKU_malloc(cap));
        if (dest == nullptr) return nullptr;
        ssize_t n = readlink(path, dest, cap);
        if (n > 0 && static_cast<size_t>(n) < cap) {
            dest[n] = 0;
            return dest;
        }
        int why = n == 0 ? EINVAL : errno;
        std::free(dest);
        if (n < 0 || n == 0 || cap >= (1u << 20)) {
            errno = n < 0 ? why : ENAMETOOLONG;
            return nullptr;
        }
    }
}

int zamoku_os_can_write(const char *path) { return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 1 : 0; }

// The owner first: changing it may clear set-id bits, which the mode then
// gives back.  The umask must not narrow the user's mode either.
int zamoku_os_take_identity(int fd, const ZAMOKU_FileInfo *was, int *owner_failed)
{
    *owner_failed = 0;
    struct stat now;
    if (retry([&] { return fstat(fd, &now); }) != 0) return 0;
    if ((now.st_uid != was->uid || now.st_gid != was->gid) &&
        retry([&] { return fchown(fd, static_cast<uid_t>(was->uid), static_cast<gid_t>(was->gid)); }) != 0) {
        *owner_failed = 1;
        return 0;
    }
    return retry([&] { return fchmod(fd, static_cast<mode_t>(was->mode & 07777)); }) == 0 ? 1 : 0;
}

void *zamoku_os_map(int fd, size_t size)
{
    void *base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    return base != MAP_FAILED ? base : nullptr;
}

void zamoku_os_unmap(void *base, size_t size) { munmap(base, size); }

int zamoku_os_sync(int fd) { return retry([&] { return fsync(fd); }) == 0 ? 1 : 0; }

void zamoku_os_sync_directory(const char *dir)
{
    int fd = retry([&] { return open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return;
    retry([&] { return fsync(fd); });
    close(fd);
}

int zamoku_os_replace(const char *from, const char *to) { return retry([&] { return rename(from, to); }) == 0 ? 1 : 0; }

namespace {

// Renames from to to unless to exists (EEXIST then).  The browser build's
// in-memory file system has neither hard links nor renameat2, and its one
// thread is the only writer, so a check before the rename holds there.
int rename_if_absent(const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    return retry([&] { return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
#else
    struct stat st;
    if (stat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return retry([&] { return rename(from, to); });
#endif
}

} // namespace

// A hard link fails when the name is taken; a file system without hard
// links gets a rename that refuses to replace.
int zamoku_os_place_new(const char *from, const char *to)
{
    int r = retry([&] { return link(from, to); });
    if (r != 0 && errno != EEXIST)
        r = rename_if_absent(from, to);
    else if (r == 0)
        retry([&] { return unlink(from); });
    return r == 0 ? 1 : 0;
}

int zamoku_os_remove(const char *path) { return retry([&] { return unlink(path); }) == 0 ? 1 : 0; }

int zamoku_os_lock(int fd, int wait_ms)
{
    constexpr int poll_ms = 10;
    for (int waited = 0;; waited += poll_ms) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || waited >= wait_ms) return 0;
        zamoku_os_sleep_ms(poll_ms);
    }
}

void zamoku_os_close_lock(int fd) { close(fd); }  // releases the lock, whatever close says

void zamoku_os_remove_stale(const char *dir, long (*owner)(const char *name, void *ctx), void *ctx)
{
    DIR *d = opendir(dir);
    if (d == nullptr) return;
    int dfd = dirfd(d);
    for (struct dirent *ent; (ent = readdir(d)) != nullptr;) {
        long pid = owner(ent->d_name, ctx);
        if (pid < 0) continue;
        bool dead = pid == static_cast<long>(getpid()) || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        struct stat st;
        if (dead && fstatat(dfd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            retry([&] { return unlinkat(dfd, ent->d_name, 0); });
    }
    closedir(d);
}

long zamoku_os_pid(void) { return static_cast<long>(getpid()); }

// The browser build has no getrandom; its getentropy reads the page's
// crypto, up to 256 bytes a call.
int zamoku_os_random(void *buf, size_t n)
{
#ifdef __EMSCRIPTEN__
    return n <= 256 && getentropy(buf, n) == 0 ? 1 : 0;
#else
    return getrandom(buf, n, GRND_NONBLOCK) == static_cast<ssize_t>(n) ? 1 : 0;
#endif
}

long long zamoku_os_now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

// File times come from the coarse clock: a change within one of its ticks
// may leave them as they were.  Two ticks leave a margin.
long long zamoku_os_file_tick_ns(void)
{
    struct timespec res;
    return clock_getres(CLOCK_REALTIME_COARSE, &res) == 0 ? 2 * ns_of(res) : 20000000LL;
}

void zamoku_os_sleep_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}
