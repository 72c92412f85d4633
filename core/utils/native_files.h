#pragma once

// The few file-system steps whose meaning differs between Linux and Windows: the native form of a
// path, what is at a path without following a link, moving a file over another, and writing a file
// that must be new.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

namespace norvale::core {

// `path` as the standard library's path: the file-name bytes on Linux, the UTF-16 text on Windows
// (never the ANSI code page, which cannot spell every user's folder).
inline std::filesystem::path nativeFsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// What is at `path` itself, a link not followed: std::filesystem::symlink_status, except that on
// Windows every reparse point (a symbolic link, a junction, a mount point) is reported as
// file_type::symlink, which the standard library there does not do.
std::filesystem::file_status entryStatus(const std::filesystem::path& path, std::error_code& error);

// Renames `from` to `to`, replacing a file there. On Windows a file another process has open
// without sharing its deletion cannot be moved for that while; the move is tried again for a short
// while before it fails.
void moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::error_code& error);
// Removes the file at `path` (a link itself, not its target), tried again on Windows as above.
// False with `error` set when it fails; a missing file is no failure.
bool removeEntry(const std::filesystem::path& path, std::error_code& error);

// The outcome of writeExclusiveFile.
struct ExclusiveWrite {
    enum class Outcome {
        written,
        nameTaken,    // something is there already: a file, or a link planted under the name
        createFailed, // the file could not be created
        writeFailed,  // created, but not written in full or not flushed to the disk (it is removed)
    };
    Outcome outcome = Outcome::written;
    // The system's text for a failure.
    QString error;
};

// The rights of a file writeExclusiveFile makes, on Linux; on Windows the file takes the rights of
// its folder, the user's own, either way.
enum class NewFileRights {
    ownerOnly,     // mode 0600
    systemDefault, // what the umask leaves of 0666, as any new file gets
};

// Writes `bytes` to a new file at `path`: created exclusively, with `rights`, never through a link,
// and flushed to the disk before it is closed. A partly written file is removed.
ExclusiveWrite writeExclusiveFile(const QString& path, const QByteArray& bytes,
                                  NewFileRights rights = NewFileRights::ownerOnly);

} // namespace norvale::core
