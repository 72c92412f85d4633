// The Windows side of the native file steps: reparse points (symbolic links, junctions) count as
// links, files move with MoveFileExW and are made with CREATE_NEW without following a reparse
// point, and FlushFileBuffers puts them on the disk.
#include "core/utils/native_files.h"

#include "core/utils/windows/windows_errors.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace norvale::core {

namespace {

// How often, and how far apart, a move or removal is tried while another process holds the file.
constexpr int kAttempts = 10;
constexpr DWORD kPauseMs = 30;

bool heldByAnother(DWORD code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Whether the reparse point at `path` stands for another name (a symbolic link, a junction, a
// mount point), as against one that only changes how the file's own data is stored. One whose kind
// cannot be read counts as a link.
bool isNameSurrogate(const std::filesystem::path& path)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return true;
    }
    FindClose(search);
    return IsReparseTagNameSurrogate(found.dwReserved0);
}

bool writeAll(HANDLE file, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) {
            return false;
        }
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        left -= written;
    }
    return FlushFileBuffers(file) != 0;
}

} // namespace

std::filesystem::file_status entryStatus(const std::filesystem::path& path, std::error_code& error)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        isNameSurrogate(path)) {
        error.clear();
        return std::filesystem::file_status(std::filesystem::file_type::symlink);
    }
    return std::filesystem::symlink_status(path, error);
}

void moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)
{
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error.clear();
            return;
        }
        const DWORD code = GetLastError();
        if (!heldByAnother(code) || attempt == kAttempts) {
            error = windowsErrorCode(code);
            return;
        }
        Sleep(kPauseMs);
    }
}

bool removeEntry(const std::filesystem::path& path, std::error_code& error)
{
    for (int attempt = 1;; ++attempt) {
        if (DeleteFileW(path.c_str())) {
            error.clear();
            return true;
        }
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            error.clear();
            return true;
        }
        if (!heldByAnother(code) || attempt == kAttempts) {
            error = windowsErrorCode(code);
            return false;
        }
        Sleep(kPauseMs);
    }
}

ExclusiveWrite writeExclusiveFile(const QString& path, const QByteArray& bytes, NewFileRights /*rights*/)
{
    const std::wstring native = path.toStdWString();
    // CREATE_NEW fails on any name that is taken, a reparse point included, and
    // FILE_FLAG_OPEN_REPARSE_POINT makes sure none is ever followed. The handle is not inherited by
    // child processes.
    HANDLE file = CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder under the name refuses the creation as access denied.
        const bool taken =
            code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
            (code == ERROR_ACCESS_DENIED && GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES);
        return {taken ? ExclusiveWrite::Outcome::nameTaken : ExclusiveWrite::Outcome::createFailed,
                windowsErrorText(code)};
    }
    bool ok = writeAll(file, bytes);
    DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        code = GetLastError();
    }
    if (!ok) {
        DeleteFileW(native.c_str());
        return {ExclusiveWrite::Outcome::writeFailed, windowsErrorText(code)};
    }
    return {};
}

} // namespace norvale::core
