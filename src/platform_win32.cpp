// SPDX-License-Identifier: Zlib
// platform_win32.cpp: the platform layer over Win32.  Paths arrive in UTF-8
// and go to the wide calls as UTF-16, so that a profile directory of any
// name works; files are opened in binary mode with every sharing mode, so
// that a file being read can still be replaced; reparse points (symbolic
// links, junctions) are never followed and count as special files; a
// file's identity is its volume serial and file index.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr long long unix_epoch_ticks = 116444736000000000LL;  // 100 ns ticks from 1601 to 1970
constexpr LONG lock_offset_high = 0x7fffffff;  // the byte locked lies far past any content
constexpr int replace_retries = 10;            // a scanner or indexer may hold the target a moment
constexpr int replace_retry_ms = 10;

// Win32 error codes as the errno values the library's messages give.
int errno_of(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING:
        return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    default:
        return EIO;
    }
}

int fail_win32()
{
    errno = errno_of(GetLastError());
    return 0;
}

// A UTF-8 path as UTF-16, freed with the object.  Bytes that are no UTF-8
// name no file.
struct Wide {
    wchar_t *s = nullptr;
    explicit Wide(const char *utf8)
    {
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
        if (n <= 0) {
            errno = ENOENT;
            return;
        }
        s = static_cast<wchar_t *>(ZAMOKU_malloc(static_cast<size_t>(n) * sizeof(wchar_t)));
        if (s == nullptr) errno = ENOMEM;
        else MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, s, n);
    }
    ~Wide() { std::free(s); }
    Wide(const Wide &) = delete;
    Wide &operator=(const Wide &) = delete;
};

char *utf8_of(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    auto *s = static_cast<char *>(ZAMOKU_malloc(static_cast<size_t>(n)));
    if (s != nullptr) WideCharToMultiByte(CP_UTF8, 0, w, -1, s, n, nullptr, nullptr);
    return s;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

HANDLE open_handle(const char *path, DWORD access, DWORD disposition, DWORD flags)
{
    Wide w(path);
    if (w.s == nullptr) return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(w.s, access, share_all, nullptr, disposition,
                           flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail_win32();
    return h;
}

// A C runtime descriptor that owns h, or -1 (and h closed).
int descriptor_of(HANDLE h, int flags)
{
    if (h == INVALID_HANDLE_VALUE) return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

long long ns_of(const FILETIME &t)
{
    long long ticks = static_cast<long long>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
    return (ticks - unix_epoch_ticks) * 100;
}

int info_of_handle(HANDLE h, ZAMOKU_FileInfo *info)
{
    BY_HANDLE_FILE_INFORMATION bh;
    if (!GetFileInformationByHandle(h, &bh)) return fail_win32();
    FILE_BASIC_INFO basic;
    long long mtime = ns_of(bh.ftLastWriteTime), ctime = mtime;
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        ctime = (basic.ChangeTime.QuadPart - unix_epoch_ticks) * 100;
    DWORD a = bh.dwFileAttributes;
    int kind = ZAMOKU_FILE_REGULAR;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) kind = ZAMOKU_FILE_OTHER;  // refused, never followed
    else if (a & FILE_ATTRIBUTE_DIRECTORY) kind = ZAMOKU_FILE_DIRECTORY;
    else if (GetFileType(h) != FILE_TYPE_DISK) kind = ZAMOKU_FILE_OTHER;
    *info = {bh.dwVolumeSerialNumber,
             static_cast<unsigned long long>(bh.nFileIndexHigh) << 32 | bh.nFileIndexLow,
             static_cast<unsigned long long>(bh.nFileSizeHigh) << 32 | bh.nFileSizeLow,
             mtime,
             ctime,
             kind,
             static_cast<unsigned>(a),
             0,
             0};
    return 1;
}

OVERLAPPED at_offset(unsigned long long off)
{
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(off);
    ov.OffsetHigh = static_cast<DWORD>(off >> 32);
    return ov;
}

DWORD chunk(size_t n) { return n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n); }

// A read or write at an offset moves a synchronous handle's file pointer:
// it is put back, so that a text load reading on from the start after the
// image check sees the file from its first byte.
template <typename F>
long long keeping_position(HANDLE h, F f)
{
    LARGE_INTEGER zero{}, pos;
    if (!SetFilePointerEx(h, zero, &pos, FILE_CURRENT)) return fail_win32() - 1;
    long long r = f();
    int why = errno;
    SetFilePointerEx(h, pos, nullptr, FILE_BEGIN);
    errno = why;
    return r;
}

bool process_gone(long pid)
{
    HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (p == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process; denied: it runs
    bool gone = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
    CloseHandle(p);
    return gone;
}

} // namespace

int zamoku_os_open_read(const char *path)
{
    return descriptor_of(open_handle(path, GENERIC_READ, OPEN_EXISTING, 0), _O_RDONLY);
}

// Windows has no permission bits to give: the file gets its directory's
// rights, and take_identity gives it the replaced file's attributes.
int zamoku_os_create_new(const char *path, unsigned)
{
    return descriptor_of(open_handle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL), _O_RDWR);
}

int zamoku_os_open_lock(const char *path)
{
    HANDLE h = open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE && errno == EACCES) h = open_handle(path, GENERIC_READ, OPEN_ALWAYS, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    ZAMOKU_FileInfo info;
    if (!info_of_handle(h, &info) || info.kind != ZAMOKU_FILE_REGULAR) {  // a link stands in for the lock file
        CloseHandle(h);
        errno = ELOOP;
        return -1;
    }
    return descriptor_of(h, _O_RDWR);
}

int zamoku_os_close(int fd) { return _close(fd) == 0 ? 1 : 0; }

long long zamoku_os_read(int fd, void *buf, size_t n)
{
    DWORD got = 0;
    if (!ReadFile(handle_of(fd), buf, chunk(n), &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : fail_win32() - 1;
    return got;
}

long long zamoku_os_read_at(int fd, void *buf, size_t n, unsigned long long off)
{
    HANDLE h = handle_of(fd);
    return keeping_position(h, [&]() -> long long {
        OVERLAPPED ov = at_offset(off);
        DWORD got = 0;
        if (ReadFile(h, buf, chunk(n), &got, &ov)) return got;
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : fail_win32() - 1;
    });
}

long long zamoku_os_write(int fd, const void *buf, size_t n)
{
    DWORD put = 0;
    if (!WriteFile(handle_of(fd), buf, chunk(n), &put, nullptr)) return fail_win32() - 1;
    return put;
}

int zamoku_os_write_at(int fd, const void *buf, size_t n, unsigned long long off)
{
    HANDLE h = handle_of(fd);
    return static_cast<int>(keeping_position(h, [&]() -> long long {
        for (size_t done = 0; done < n;) {
            OVERLAPPED ov = at_offset(off + done);
            DWORD put = 0;
            if (!WriteFile(h, static_cast<const char *>(buf) + done, chunk(n - done), &put, &ov)) return fail_win32();
            if (put == 0) return 0;
            done += put;
        }
        return 1;
    }));
}

int zamoku_os_rewind(int fd) { return zamoku_os_seek(fd, 0); }

int zamoku_os_seek(int fd, unsigned long long off)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(off);
    return off <= 0x7fffffffffffffffULL && SetFilePointerEx(handle_of(fd), at, nullptr, FILE_BEGIN) ? 1 : fail_win32();
}

int zamoku_os_fstat(int fd, ZAMOKU_FileInfo *info) { return info_of_handle(handle_of(fd), info); }

// No link is followed on Windows: what path names is described, a reparse
// point as a file of its own kind.
int zamoku_os_stat(const char *path, ZAMOKU_FileInfo *info) { return zamoku_os_lstat(path, info); }

int zamoku_os_lstat(const char *path, ZAMOKU_FileInfo *info)
{
    HANDLE h = open_handle(path, 0, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int r = info_of_handle(h, info);
    int why = errno;
    CloseHandle(h);
    errno = why;
    return r;
}

char *zamoku_os_read_link(const char *)
{
    errno = EINVAL;
    return nullptr;
}

// Opening to write is what checks the rights: the read-only attribute and
// the access list alike.
int zamoku_os_can_write(const char *path)
{
    HANDLE h = open_handle(path, GENERIC_WRITE, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(h);
    return 1;
}

// Files have no owner to give here: the new file keeps the attributes the
// user set on the old one (hidden, say), never the read-only one, which no
// save passes.
int zamoku_os_take_identity(int fd, const ZAMOKU_FileInfo *was, int *owner_failed)
{
    *owner_failed = 0;
    DWORD keep = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD a = static_cast<DWORD>(was->mode) & keep;
    if (a == 0) return 1;
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = a;
    return SetFileInformationByHandle(handle_of(fd), FileBasicInfo, &basic, sizeof basic) ? 1 : fail_win32();
}

void *zamoku_os_map(int fd, size_t size)
{
    HANDLE m = CreateFileMappingW(handle_of(fd), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (m == nullptr) {
        fail_win32();
        return nullptr;
    }
    void *base = MapViewOfFile(m, FILE_MAP_READ, 0, 0, size);
    if (base == nullptr) fail_win32();
    CloseHandle(m);  // the view holds the mapping
    return base;
}

void zamoku_os_unmap(void *base, size_t) { UnmapViewOfFile(base); }

int zamoku_os_sync(int fd) { return FlushFileBuffers(handle_of(fd)) ? 1 : fail_win32(); }

// A move written through is durable with its directory entry: nothing more
// to ask.
void zamoku_os_sync_directory(const char *) {}

int zamoku_os_replace(const char *from, const char *to)
{
    Wide f(from), t(to);
    if (f.s == nullptr || t.s == nullptr) return 0;
    for (int attempt = 0;; attempt++) {
        if (MoveFileExW(f.s, t.s, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
        DWORD e = GetLastError();
        if ((e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) || attempt == replace_retries) break;
        Sleep(replace_retry_ms);
    }
    return fail_win32();
}

int zamoku_os_place_new(const char *from, const char *to)
{
    Wide f(from), t(to);
    if (f.s == nullptr || t.s == nullptr) return 0;
    return MoveFileExW(f.s, t.s, MOVEFILE_WRITE_THROUGH) ? 1 : fail_win32();
}

int zamoku_os_remove(const char *path)
{
    Wide w(path);
    if (w.s == nullptr) return 0;
    return DeleteFileW(w.s) ? 1 : fail_win32();
}

int zamoku_os_lock(int fd, int wait_ms)
{
    constexpr int poll_ms = 10;
    HANDLE h = handle_of(fd);
    for (int waited = 0;; waited += poll_ms) {
        OVERLAPPED ov{};
        ov.OffsetHigh = lock_offset_high;
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) return 1;
        DWORD e = GetLastError();
        if ((e != ERROR_LOCK_VIOLATION && e != ERROR_IO_PENDING) || waited >= wait_ms) return fail_win32();
        Sleep(poll_ms);
    }
}

void zamoku_os_close_lock(int fd)
{
    OVERLAPPED ov{};
    ov.OffsetHigh = lock_offset_high;
    UnlockFileEx(handle_of(fd), 0, 1, 0, &ov);
    _close(fd);
}

void zamoku_os_remove_stale(const char *dir, long (*owner)(const char *name, void *ctx), void *ctx)
{
    size_t n = std::strlen(dir);
    auto *pattern = static_cast<char *>(ZAMOKU_malloc(n + 3));
    if (pattern == nullptr) return;
    std::memcpy(pattern, dir, n);
    std::memcpy(pattern + n, "/*", 3);
    Wide w(pattern);
    std::free(pattern);
    if (w.s == nullptr) return;
    WIN32_FIND_DATAW found;
    HANDLE f = FindFirstFileW(w.s, &found);
    if (f == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        char *name = utf8_of(found.cFileName);
        if (name == nullptr) continue;
        long pid = owner(name, ctx);
        if (pid >= 0 && (pid == zamoku_os_pid() || process_gone(pid))) {
            size_t len = std::strlen(name);
            auto *path = static_cast<char *>(ZAMOKU_malloc(n + len + 2));
            if (path != nullptr) {
                std::memcpy(path, dir, n);
                path[n] = '/';
                std::memcpy(path + n + 1, name, len + 1);
                zamoku_os_remove(path);
                std::free(path);
            }
        }
        std::free(name);
    } while (FindNextFileW(f, &found));
    FindClose(f);
}

long zamoku_os_pid(void) { return static_cast<long>(GetCurrentProcessId()); }

int zamoku_os_random(void *buf, size_t n)
{
    return n <= ULONG_MAX && BCRYPT_SUCCESS(BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(n),
                                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG))
               ? 1
               : 0;
}

long long zamoku_os_now_ns(void)
{
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    return ns_of(t);
}

// File times follow the system's timer tick, about 15.6 ms; two leave a
// margin.
long long zamoku_os_file_tick_ns(void) { return 32000000LL; }

void zamoku_os_sleep_ms(long ms) { Sleep(static_cast<DWORD>(ms)); }
