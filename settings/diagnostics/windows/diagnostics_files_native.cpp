// The Windows side of the diagnostics file steps: FindFirstFileExW, GetFileAttributesExW, and
// CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT then a look at the open handle. A reparse point (a
// symbolic link, a junction) is what a link is on Linux: never taken, never read through.
#include "core/utils/windows/windows_errors.h"
#include "settings/diagnostics/diagnostics_files.h"

#include <QDir>

#include <windows.h>

#include <algorithm>
#include <string>

namespace norvale::settings {

namespace {

[[noreturn]] void failWith(const QString& what, DWORD code)
{
    throw DiagnosticsFileError((what + QStringLiteral(": ") + core::windowsErrorText(code)).toStdString());
}

std::wstring nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr qint64 kEpochOffset = 116444736000000000LL;

std::optional<qint64> epochMs(const FILETIME& time)
{
    const qint64 ticks =
        static_cast<qint64>((static_cast<quint64>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    if (ticks < kEpochOffset) {
        return std::nullopt; // before 1970, as a negative time is on Linux
    }
    return (ticks - kEpochOffset) / 10000;
}

bool isRegular(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ==
           0;
}

// Closes a handle when it goes.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE) {
            CloseHandle(m_handle);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace

QStringList listFolderEntries(const QString& folder)
{
    const std::wstring pattern = nativePath(folder) + L"\\*";
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return {}; // nothing at all, not even "." (a drive's root)
        }
        failWith(QStringLiteral("cannot list %1").arg(folder), code);
    }
    QStringList names;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QStringLiteral(".") && name != QStringLiteral("..")) {
            names << name;
        }
    } while (FindNextFileW(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        failWith(QStringLiteral("cannot list %1").arg(folder), code);
    }
    return names;
}

LogEntryFacts inspectLogEntry(const QString& path)
{
    // The entry itself: for a reparse point these are the link's own attributes, not its target's.
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    if (!GetFileAttributesExW(nativePath(path).c_str(), GetFileExInfoStandard, &facts)) {
        failWith(path, GetLastError());
    }
    LogEntryFacts result;
    result.regularFile = isRegular(facts.dwFileAttributes);
    result.length =
        static_cast<qint64>((static_cast<quint64>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow);
    result.modifiedMs = epochMs(facts.ftLastWriteTime);
    return result;
}

QByteArray readLogPrefix(const QString& path, qint64 maxBytes, qint64 offset)
{
    // The running logger keeps writing and rotating the file: reading shares all of that.
    const FileHandle file(CreateFileW(
        nativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        failWith(path, GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(file.get(), &facts)) {
        failWith(path, GetLastError());
    }
    if (!isRegular(facts.dwFileAttributes) || GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw DiagnosticsFileError(QStringLiteral("%1: not a regular file").arg(path).toStdString());
    }
    QByteArray bytes;
    const qint64 limit = std::max<qint64>(0, maxBytes);
    bytes.resize(static_cast<qsizetype>(limit));
    qint64 done = 0;
    while (done < limit) {
        const quint64 at = static_cast<quint64>(std::max<qint64>(0, offset) + done);
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<qint64>(limit - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, wanted, &got, &position)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                break; // the file became shorter since it was measured
            }
            failWith(path, code);
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    bytes.truncate(static_cast<qsizetype>(done));
    return bytes;
}

} // namespace norvale::settings
