// The log file's claim on Windows: path + ".lock" held open without sharing its writing or its
// deletion, so a second process cannot open it for writing until the holder's handle is gone,
// whichever way the holder ends; no stale claim is left. A reparse point planted under the name (a
// symbolic link, a junction) is opened as itself, never followed, and refused.
#include "core/log/log_file_ops.h"
#include "core/utils/private_files.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <string>

namespace norvale::core {

LogFileClaim takeLogFileClaim(const QString& path)
{
    if (!makePrivateFolders(QFileInfo(path).absolutePath())) {
        return nullptr;
    }
    const std::wstring lockPath = QDir::toNativeSeparators(path + QStringLiteral(".lock")).toStdWString();
    HANDLE file = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr; // ERROR_SHARING_VIOLATION: another process holds it
    }
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(file, &facts) ||
        (facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        return nullptr;
    }
    return std::shared_ptr<void>(file, [](void* held) { CloseHandle(held); });
}

} // namespace norvale::core
