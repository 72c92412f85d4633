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
// The temporary file is named temporaryFileName(<name>): a mark no user gives a file of their own,
// so that once the write has succeeded, the temporary files of the same name that a run ended
// half-way left beside it are removed, and nothing else (not "<name>.backup", not "<name>.old001").
std::optional<WholeFileFailure> writeWholeFile(const QString& path, const QByteArray& bytes,
                                               std::optional<QFileDevice::Permissions> permissions = {});

// The name of a temporary file for a target named `name`: "." + the name + ".norvale-" + twelve
// random lower-case hexadecimal digits + ".part", the name cut by whole code points where the whole
// would be longer than the file system takes (255 UTF-16 units on Windows, 255 bytes on Linux).
QString temporaryFileName(const QString& name);

// Whether `candidate` is a temporary file's name for a target named `name`, as temporaryFileName
// makes them.
bool isTemporaryFileName(const QString& candidate, const QString& name);

} // namespace norvale::core
