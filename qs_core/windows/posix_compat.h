#pragma once

// The POSIX file calls the stand-in core is written with, on Windows terms. Every file of the
// stand-in sees this header first in the Windows build (its CMakeLists force-includes it), so its
// sources stay one set for both systems. Paths of std::filesystem are wide and open as they are; narrow paths
// go to the C runtime as they are. Files are opened in binary mode.
// Rights bits have no meaning on Windows: a user's files under %APPDATA% are the user's already,
// so the calls that set them succeed without doing anything. Symbolic links are not followed
// specially: the stand-in never meets one it did not make itself on Windows.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

// Every open of the stand-in names O_CLOEXEC: it also makes the file binary.
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x40000000
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif

namespace norvale::qs_core::windows {

std::wstring widen(const char* utf8);
std::string narrow(const wchar_t* wide);
int renameReplacing(const wchar_t* from, const wchar_t* to);
int openWide(const wchar_t* path, int flags, int mode);
int syncDescriptor(int fd);
int resizeDescriptor(int fd, long long length);
long long positionalRead(int fd, void* buffer, std::size_t size, long long offset);
long long positionalWrite(int fd, const void* buffer, std::size_t size, long long offset);
int makeFolder(const wchar_t* path);

} // namespace norvale::qs_core::windows

inline int open(const wchar_t* path, int flags, int mode = 0)
{
    return norvale::qs_core::windows::openWide(path, flags, mode);
}
inline int mkdir(const wchar_t* path, int /*mode*/)
{
    return norvale::qs_core::windows::makeFolder(path);
}
inline int mkdir(const char* path, int /*mode*/)
{
    return norvale::qs_core::windows::makeFolder(norvale::qs_core::windows::widen(path).c_str());
}
inline int chmod(const wchar_t* /*path*/, int /*mode*/)
{
    return 0;
}
inline int fchmod(int fd, int /*mode*/)
{
    return _get_osfhandle(fd) == -1 ? (errno = EBADF, -1) : 0;
}
inline int fsync(int fd)
{
    return norvale::qs_core::windows::syncDescriptor(fd);
}
inline int fdatasync(int fd)
{
    return norvale::qs_core::windows::syncDescriptor(fd);
}
// Built with _FILE_OFFSET_BITS=64: struct stat is struct _stat64.
static_assert(sizeof(struct stat) == sizeof(struct _stat64));
inline int stat(const wchar_t* path, struct stat* info)
{
    return _wstat64(path, reinterpret_cast<struct _stat64*>(info));
}
inline int lstat(const char* path, struct stat* info)
{
    return stat(path, info);
}
// The C runtime's ftruncate looks up the file's volume among all volumes and asks for its free
// space before every change of size; a recording grows its file by silence many times a second.
#undef ftruncate
#define ftruncate norvale_qs_core_resize
inline int norvale_qs_core_resize(int fd, long long length)
{
    return norvale::qs_core::windows::resizeDescriptor(fd, length);
}
inline long long pread(int fd, void* buffer, std::size_t size, long long offset)
{
    return norvale::qs_core::windows::positionalRead(fd, buffer, size, offset);
}
inline long long pwrite(int fd, const void* buffer, std::size_t size, long long offset)
{
    return norvale::qs_core::windows::positionalWrite(fd, buffer, size, offset);
}
inline int rename(const wchar_t* from, const wchar_t* to)
{
    return norvale::qs_core::windows::renameReplacing(from, to);
}
namespace std {
inline int remove(const wchar_t* path)
{
    return _wremove(path);
}
} // namespace std
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
inline std::tm* localtime_r(const std::time_t* time, std::tm* out)
{
    return localtime_s(out, time) == 0 ? out : nullptr;
}
inline std::tm* gmtime_r(const std::time_t* time, std::tm* out)
{
    return gmtime_s(out, time) == 0 ? out : nullptr;
}
#endif
