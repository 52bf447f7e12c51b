/* SPDX-License-Identifier: Zlib */
/* I/O faults for any program, loaded with LD_PRELOAD: a random fraction of
 * the read, write, fsync, fdatasync, close, rename and renameat calls on
 * files under one directory fail with EIO or EINTR.  Nothing fails unless
 * ZAMOKU_FAULT_DIR is set.
 *
 *   ZAMOKU_FAULT_DIR    only files whose path begins with it are faulted
 *   ZAMOKU_FAULT_RATE   the fraction of those calls that fail (default 0.05)
 *   ZAMOKU_FAULT_CALLS  which calls, comma-separated (default all of them)
 *   ZAMOKU_FAULT_ERRNO  EIO, EINTR or EIO,EINTR (the default)
 *   ZAMOKU_FAULT_SEED   the random sequence (default: from the pid and time)
 *   ZAMOKU_FAULT_LOG    a file that each fault appends a line to ("write EIO")
 *
 * A failed read, write, fsync or rename does nothing; a failed close still
 * releases the descriptor, as Linux's close does whatever it reports. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum { F_READ = 1, F_WRITE = 2, F_FSYNC = 4, F_CLOSE = 8, F_RENAME = 16 };

static const struct {
    const char *name;
    int bit;
} call_names[] = {{"read", F_READ}, {"write", F_WRITE}, {"fsync", F_FSYNC}, {"fdatasync", F_FSYNC},
                  {"close", F_CLOSE}, {"rename", F_RENAME}, {"renameat", F_RENAME}};

static int configured;          /* the environment has been read */
static const char *fault_dir;   /* null: no faults */
static size_t fault_dir_len;
static double rate = 0.05;
static int calls = F_READ | F_WRITE | F_FSYNC | F_CLOSE | F_RENAME;
static int use_eio = 1, use_eintr = 1;
static unsigned long long rng;
static int log_fd = -1;
static int in_shim; /* the shim's own calls are never faulted */

static ssize_t (*real_read)(int, void *, size_t);
static ssize_t (*real_write)(int, const void *, size_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_close)(int);
static int (*real_rename)(const char *, const char *);
static int (*real_renameat)(int, const char *, int, const char *);

static void configure(void)
{
    const char *s;
    configured = 1;
    real_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    real_write = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    real_fdatasync = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    real_rename = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    real_renameat = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
    fault_dir = getenv("ZAMOKU_FAULT_DIR");
    if (fault_dir != NULL && fault_dir[0] == 0) fault_dir = NULL;
    if (fault_dir != NULL) fault_dir_len = strlen(fault_dir);
    if ((s = getenv("ZAMOKU_FAULT_RATE")) != NULL) rate = atof(s);
    if ((s = getenv("ZAMOKU_FAULT_CALLS")) != NULL) {
        size_t i;
        calls = 0;
        for (i = 0; i < sizeof call_names / sizeof call_names[0]; i++) {
            const char *at = strstr(s, call_names[i].name);
            size_t n = strlen(call_names[i].name);
            for (; at != NULL; at = strstr(at + 1, call_names[i].name))
                if ((at == s || at[-1] == ',') && (at[n] == 0 || at[n] == ',')) calls |= call_names[i].bit;
        }
    }
    if ((s = getenv("ZAMOKU_FAULT_ERRNO")) != NULL) {
        use_eio = strstr(s, "EIO") != NULL;
        use_eintr = strstr(s, "EINTR") != NULL;
        if (!use_eio && !use_eintr) use_eio = 1;
    }
    s = getenv("ZAMOKU_FAULT_SEED");
    rng = s != NULL ? strtoull(s, NULL, 10) : ((unsigned long long)getpid() << 32) ^ (unsigned long long)time(NULL);
    rng = rng * 2654435761u + 0x9E3779B97F4A7C15ull;
    if ((s = getenv("ZAMOKU_FAULT_LOG")) != NULL)
        log_fd = open(s, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static double next_random(void)
{
    rng ^= rng << 13; /* xorshift64 */
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return (double)(rng >> 11) / 9007199254740992.0;
}

static int under_dir(const char *path)
{
    return path != NULL && strncmp(path, fault_dir, fault_dir_len) == 0;
}

static int fd_under_dir(int fd)
{
    char link[64], target[4096];
    ssize_t n;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = 0;
    return under_dir(target);
}

/* Whether the file at path, relative to the directory open on at (or to the
 * working directory), or the file open on at when path is null, is faulted. */
static int targeted(int at, const char *path)
{
    char cwd[4096];
    if (path == NULL) return fd_under_dir(at);
    if (path[0] == '/') return under_dir(path);
    if (at != AT_FDCWD) return fd_under_dir(at);
    return getcwd(cwd, sizeof cwd) != NULL && under_dir(cwd);
}

/* Whether this call fails; when it does, errno is set and the fault logged. */
static int inject(int bit, const char *name, int at, const char *path)
{
    int err;
    if (!configured) configure();
    if (fault_dir == NULL || in_shim || !(calls & bit)) return 0;
    in_shim = 1;
    if (!targeted(at, path) || next_random() >= rate) {
        in_shim = 0;
        return 0;
    }
    err = use_eio && use_eintr ? (next_random() < 0.5 ? EIO : EINTR) : use_eio ? EIO : EINTR;
    if (log_fd >= 0) {
        char line[64];
        int len = snprintf(line, sizeof line, "%s %s\n", name, err == EIO ? "EIO" : "EINTR");
        if (real_write(log_fd, line, (size_t)len) < 0) { /* the count is only a report */
        }
    }
    in_shim = 0;
    errno = err;
    return 1;
}

ssize_t read(int fd, void *buf, size_t n)
{
    if (inject(F_READ, "read", fd, NULL)) return -1;
    return real_read(fd, buf, n);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    if (inject(F_WRITE, "write", fd, NULL)) return -1;
    return real_write(fd, buf, n);
}

int fsync(int fd)
{
    if (inject(F_FSYNC, "fsync", fd, NULL)) return -1;
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    if (inject(F_FSYNC, "fdatasync", fd, NULL)) return -1;
    return real_fdatasync(fd);
}

int close(int fd)
{
    if (inject(F_CLOSE, "close", fd, NULL)) {
        int err = errno;
        real_close(fd);
        errno = err;
        return -1;
    }
    return real_close(fd);
}

int rename(const char *from, const char *to)
{
    if (inject(F_RENAME, "rename", AT_FDCWD, to)) return -1;
    return real_rename(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    if (inject(F_RENAME, "renameat", to_dir, to)) return -1;
    return real_renameat(from_dir, from, to_dir, to);
}
