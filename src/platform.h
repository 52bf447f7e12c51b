// SPDX-License-Identifier: Zlib
/* platform.h: the operating system under the library, the lowest layer.
 * Files, locks, the clock, random bytes and processes, behind calls that
 * mean the same on every system: platform_posix.cpp and platform_win32.cpp
 * are the only sources that include an operating system's headers.  Paths
 * are UTF-8; files are descriptors of the C runtime.  Every call made again
 * when a signal interrupts it; a failure returns as documented with errno
 * set, a system's own error codes turned into errno values. */
#ifndef ZAMOKU_PLATFORM_H
#define ZAMOKU_PLATFORM_H

#include <stddef.h>

#include "zamoku.h"

#ifndef ZAMOKU_HIDDEN
#if defined(_WIN32)
#define ZAMOKU_HIDDEN
#else
#define ZAMOKU_HIDDEN __attribute__((visibility("hidden")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The characters that end a path's directory part. */
#if defined(_WIN32)
#define ZAMOKU_PATH_SEPARATORS "/\\"
#else
#define ZAMOKU_PATH_SEPARATORS "/"
#endif

/* What a file is.  A symbolic link (or, on Windows, any reparse point) is a
 * kind of its own: only the library's own lookups follow links, and only
 * where the system has them. */
enum { ZAMOKU_FILE_REGULAR = 1, ZAMOKU_FILE_DIRECTORY, ZAMOKU_FILE_LINK, ZAMOKU_FILE_OTHER };

/* What the system tells of one file. */
typedef struct {
    unsigned long long dev, ino;  /* which file: device and inode, or volume serial and file index */
    unsigned long long size;      /* bytes */
    long long mtime, ctime;       /* last change of the bytes and of the file's status, ns since 1970 */
    int kind;                     /* ZAMOKU_FILE_* */
    unsigned mode;                /* permission bits, or on Windows the file's attribute bits */
    unsigned long uid, gid;       /* owner and group; 0 where the system has none of them */
} ZAMOKU_FileInfo;

/* Opens a data file to read: never waits for a FIFO's writer, and on
 * Windows never follows a reparse point (it opens as a file of its own
 * kind, which a data file's check refuses).  A descriptor, or -1. */
ZAMOKU_HIDDEN int zamoku_os_open_read(const char *path);

/* Creates path, which must not exist yet, to write and to read back what was
 * written: permission bits mode (after the umask) where the system has
 * them.  A descriptor, or -1 (errno EEXIST when the name is taken). */
ZAMOKU_HIDDEN int zamoku_os_create_new(const char *path, unsigned mode);

/* Opens, or creates, the lock file path without following a link: to read
 * and write where the user may, else to read only, which a lock needs no
 * more than.  A descriptor, or -1. */
ZAMOKU_HIDDEN int zamoku_os_open_lock(const char *path);

/* Closes fd: 1, or 0 when the close reported a fault.  An interrupted close
 * has released fd all the same: it counts as closed. */
ZAMOKU_HIDDEN int zamoku_os_close(int fd);

/* Reads up to n bytes from fd's offset: the count, 0 at the end, or -1. */
ZAMOKU_HIDDEN long long zamoku_os_read(int fd, void *buf, size_t n);

/* Reads up to n bytes at offset off without moving fd's offset: the count
 * (fewer only at the end or on a short read), 0 at the end, or -1. */
ZAMOKU_HIDDEN long long zamoku_os_read_at(int fd, void *buf, size_t n, unsigned long long off);

/* Writes up to n bytes at fd's offset: the count written, or -1. */
ZAMOKU_HIDDEN long long zamoku_os_write(int fd, const void *buf, size_t n);

/* Writes all n bytes at offset off without moving fd's offset: 1, or 0. */
ZAMOKU_HIDDEN int zamoku_os_write_at(int fd, const void *buf, size_t n, unsigned long long off);

/* Moves fd's offset to the start of the file, or to offset off: 1, or 0. */
ZAMOKU_HIDDEN int zamoku_os_rewind(int fd);
ZAMOKU_HIDDEN int zamoku_os_seek(int fd, unsigned long long off);

/* What the file open on fd, at path (following links), or at path itself
 * (a link not followed) is: 1, or 0 (errno ENOENT when there is no file). */
ZAMOKU_HIDDEN int zamoku_os_fstat(int fd, ZAMOKU_FileInfo *info);
ZAMOKU_HIDDEN int zamoku_os_stat(const char *path, ZAMOKU_FileInfo *info);
ZAMOKU_HIDDEN int zamoku_os_lstat(const char *path, ZAMOKU_FileInfo *info);

/* Where the symbolic link path leads, as written in it: a malloc'd string,
 * or null (errno EINVAL when path is no link). */
ZAMOKU_HIDDEN char *zamoku_os_read_link(const char *path);

/* Whether the user may write the existing file path, by the rights that a
 * write would be checked against: 1, or 0. */
ZAMOKU_HIDDEN int zamoku_os_can_write(const char *path);

/* Gives the file open on fd the owner and group of was (only where the
 * system has them; never widening another user's rights), then its
 * permission bits, or on Windows its attributes: 1, or 0.  *owner_failed is
 * set when the owner could not be given. */
ZAMOKU_HIDDEN int zamoku_os_take_identity(int fd, const ZAMOKU_FileInfo *was, int *owner_failed);

/* Maps size bytes of fd read-only: the base, or null.  The mapping stays
 * when fd is closed, until zamoku_os_unmap. */
ZAMOKU_HIDDEN void *zamoku_os_map(int fd, size_t size);
ZAMOKU_HIDDEN void zamoku_os_unmap(void *base, size_t size);

/* Flushes fd's bytes to the disk: 1, or 0. */
ZAMOKU_HIDDEN int zamoku_os_sync(int fd);

/* Makes the renames done in the directory dir durable, where the system
 * needs it asked; a directory that cannot be synced is left as it is. */
ZAMOKU_HIDDEN void zamoku_os_sync_directory(const char *dir);

/* Puts the file from in place of the existing file to, in one step, written
 * through to the disk: 1, or 0. */
ZAMOKU_HIDDEN int zamoku_os_replace(const char *from, const char *to);

/* Puts the file from at the name to only if no file has it: 1, or 0 (errno
 * EEXIST when one has appeared there). */
ZAMOKU_HIDDEN int zamoku_os_place_new(const char *from, const char *to);

/* Removes the file path: 1, or 0. */
ZAMOKU_HIDDEN int zamoku_os_remove(const char *path);

/* Takes the exclusive lock of the lock file open on fd, waiting wait_ms at
 * the most for another program's: 1, or 0 (errno EWOULDBLOCK when the wait
 * ran out).  Released by zamoku_os_close_lock. */
ZAMOKU_HIDDEN int zamoku_os_lock(int fd, int wait_ms);
ZAMOKU_HIDDEN void zamoku_os_close_lock(int fd);

/* Removes every regular file of the directory dir whose name owner takes
 * for a temporary file of a process that runs no more (or of this one):
 * owner gives that process's id, or -1 for a name that is none. */
ZAMOKU_HIDDEN void zamoku_os_remove_stale(const char *dir, long (*owner)(const char *name, void *ctx), void *ctx);

/* This process's id. */
ZAMOKU_HIDDEN long zamoku_os_pid(void);

/* Fills buf with n bytes from the system's random source without waiting
 * for it: 1, or 0. */
ZAMOKU_HIDDEN int zamoku_os_random(void *buf, size_t n);

/* The wall clock in ns since 1970, the finest step in which the system
 * moves a file's times forward, and a pause. */
ZAMOKU_HIDDEN long long zamoku_os_now_ns(void);
ZAMOKU_HIDDEN long long zamoku_os_file_tick_ns(void);
ZAMOKU_HIDDEN void zamoku_os_sleep_ms(long ms);

#ifdef __cplusplus
}
#endif

#endif /* ZAMOKU_PLATFORM_H */
