#pragma once

// Files the user saves (exports, the diagnostics package), written whole or not at all: into a
// temporary file beside the target, renamed over it once every byte is written.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace norvale::core {

// What went wrong in writeWholeFile, and the system's text for it.
struct WholeFileFailure {
    enum class Step {
        open,  // the temporary file could not be made
        write, // not every byte reached it
        save,  // it could not be renamed over the target
    };
    Step step = Step::open;
    QString reason;

    // "cannot create <path>: <reason>" and so on, for the log.
    QString describe(const QString& path) const;
};

// Writes `bytes` to `path` whole: what was at `path` stays as it was until the new file replaces it,
// and after a failure no temporary file is left. A new file gets `permissions` when they are given,
// else the rights of the file it replaces, else the system's default ones.
//
// The temporary file is "<name>.XXXXXX" (six random characters), as QSaveFile names it where the
// file system has no unnamed files (on Windows always). For a name too long for those seven more
// characters (a name of 255 UTF-16 units is a name Windows takes) the name before ".XXXXXX" is cut
// to fit: temporaryFilePrefix tells what it starts with.
std::optional<WholeFileFailure> writeWholeFile(const QString& path, const QByteArray& bytes,
                                               std::optional<QFileDevice::Permissions> permissions = {});

// What the names of writeWholeFile's temporary files for `path` start with: the name, cut as above,
// and ".".
QString temporaryFilePrefix(const QString& path);

} // namespace norvale::core
