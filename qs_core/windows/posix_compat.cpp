/*
 * Gives the rest of the core POSIX-like file operations on top of Win32: they return 0, a
 * descriptor or a byte count, and on failure -1 with errno set from the Windows error. openWide
 * wraps a Win32 handle in a C runtime descriptor, and the functions that take a descriptor get the
 * handle back with _get_osfhandle. widen and narrow convert between UTF-8 and UTF-16 and signal
 * failure by an empty string.
 */
#include "qs_core/windows/posix_compat.h"

#include <windows.h>

namespace norvale::qs_core::windows {

// With -1 as the input length, the count includes the closing zero, hence length - 1; the second
// call writes that zero onto the string's own terminator. An empty input and a failed conversion
// both give an empty string.
std::wstring widen(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
    return wide;
}

// Sizes first and converts second, as widen does. "é" is one UTF-16 unit but two bytes, so length
// is 3 and the result holds 2.
std::string narrow(const wchar_t* wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), length, nullptr, nullptr);
    return out;
}

int renameReplacing(const wchar_t* from, const wchar_t* to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target would make the move fail, unlike POSIX
    // rename. Write-through makes the call return only once the move has reached the disk.
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    errno =
        GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
    return -1;
}

int openWide(const wchar_t* path, int flags, int mode)
{
    if ((flags & O_DIRECTORY) != 0) {
        // A folder opened for syncing or checking: Windows opens folders only as handles.
        const DWORD attributes = GetFileAttributesW(path);
        // Checked before opening, because CreateFileW with the flag below would open a plain file
        // just as well.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
            return -1;
        }
        // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
        HANDLE folder =
            CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) {
            errno = EACCES;
            return -1;
        }
        return _open_osfhandle(reinterpret_cast<intptr_t>(folder), _O_RDONLY);
    }
    // Others may read, write, rename and delete the file while it is open, as on Linux.
    const DWORD access = (flags & _O_RDWR) != 0     ? GENERIC_READ | GENERIC_WRITE
                         : (flags & _O_WRONLY) != 0 ? GENERIC_WRITE
                                                    : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & _O_CREAT) != 0) {
        // _O_EXCL counts only together with _O_CREAT: CREATE_NEW fails if the file exists,
        // CREATE_ALWAYS empties it and OPEN_ALWAYS keeps its content.
        disposition =
            (flags & _O_EXCL) != 0 ? CREATE_NEW : ((flags & _O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS);
    } else if ((flags & _O_TRUNC) != 0) {
        disposition = TRUNCATE_EXISTING;
    }
    // The third field lets child processes inherit the handle, which holds unless _O_NOINHERIT was
    // given.
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, (flags & _O_NOINHERIT) == 0};
    HANDLE file = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            errno = ENOENT;
            break;
        // Everything else, such as a sharing conflict with another process, is reported as EACCES.
        default:
            errno = EACCES;
            break;
        }
        return -1;
    }
    // Creating and truncating are already done, so only the access and append bits are passed on.
    // _O_BINARY keeps the runtime from translating line ends, which would damage binary data.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                   (flags & (_O_RDWR | _O_WRONLY | _O_APPEND)) | _O_BINARY);
    // On success the descriptor owns the handle and closes it; only on failure is it still ours to
    // close.
    if (fd < 0) {
        CloseHandle(file);
    }
    (void)mode;
    return fd;
}

int syncDescriptor(int fd)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // A folder's handle has nothing to flush: its entries are written by the file system itself.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    // Windows flushes only handles opened for writing, so a read-only file descriptor ends here
    // with EIO.
    if (!FlushFileBuffers(handle)) {
        errno = EIO;
        return -1;
    }
    return 0;
}

int resizeDescriptor(int fd, long long length)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (length < 0) {
        errno = EINVAL;
        return -1;
    }
    // Zeros beyond the old end, and the file's own position kept, as ftruncate does.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof(end))) {
        const DWORD error = GetLastError();
        // A full disk gets its own code, so callers can tell it from other failures.
        errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return 0;
}

namespace {

// One body for both directions; write selects which. At most size bytes are moved, and the result
// is the number that were.
long long positional(int fd, void* buffer, std::size_t size, long long offset, bool write)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // The file's own position is kept, as pread and pwrite keep it.
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    // Reading or writing at an offset moves the position of a synchronous handle, so it is saved
    // here and put back after the transfer.
    SetFilePointerEx(handle, zero, &position, FILE_CURRENT);
    OVERLAPPED at{};
    // The offset travels in two halves: 5 GiB (0x140000000) becomes Offset 0x40000000 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xffffffffULL);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD done = 0;
    const BOOL ok = write ? WriteFile(handle, buffer, static_cast<DWORD>(size), &done, &at)
                          : ReadFile(handle, buffer, static_cast<DWORD>(size), &done, &at);
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    // Reading at or past the end fails with ERROR_HANDLE_EOF on Windows; it passes as 0 bytes, as
    // pread reports it.
    if (!ok && GetLastError() != ERROR_HANDLE_EOF) {
        errno = EIO;
        return -1;
    }
    return done;
}

} // namespace

long long positionalRead(int fd, void* buffer, std::size_t size, long long offset)
{
    return positional(fd, buffer, size, offset, false);
}

long long positionalWrite(int fd, const void* buffer, std::size_t size, long long offset)
{
    // The cast only fits the shared parameter type; with write set, the buffer goes to WriteFile,
    // which just reads it.
    return positional(fd, const_cast<void*>(buffer), size, offset, true);
}

int makeFolder(const wchar_t* path)
{
    // Creates the last folder of the path only: a missing parent gives ENOENT, and a name already
    // taken, by a folder or a file, gives EEXIST.
    if (CreateDirectoryW(path, nullptr)) {
        return 0;
    }
    errno = GetLastError() == ERROR_ALREADY_EXISTS
                ? EEXIST
                : (GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES);
    return -1;
}

} // namespace norvale::qs_core::windows
