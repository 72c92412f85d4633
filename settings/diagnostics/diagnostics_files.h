#pragma once

// The file steps of a diagnostics package, done without following links: the log folder is listed
// as it is, a log is taken only when it is a regular file (not a link to one), opened so that a link
// planted in its place is refused, checked again once open, and read no further than the length
// measured for the budget.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace norvale::settings {

// A file step failed; the text says what and why.
class DiagnosticsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The names in a folder (not "." and ".."), unsorted. Throws DiagnosticsFileError when the folder
// cannot be listed (a folder without read rights lists nothing rather than looking empty).
using FolderLister = std::function<QStringList(const QString& folder)>;
QStringList listFolderEntries(const QString& folder);

// What a look at one entry found, without following a link.
struct LogEntryFacts {
    bool regularFile = false; // false for a link, a folder, a device, a pipe
    qint64 length = 0;
    std::optional<qint64> modifiedMs; // none when the time cannot be read
};
// Throws DiagnosticsFileError when the entry cannot be looked at.
LogEntryFacts inspectLogEntry(const QString& path);

// At most `maxBytes` of the regular file at `path`, from byte `offset` on. Refuses a link (it is
// not opened through), and anything that is not a regular file once open. Throws
// DiagnosticsFileError.
QByteArray readLogPrefix(const QString& path, qint64 maxBytes, qint64 offset = 0);

// `bytes` with every occurrence of each of `secrets` (longest first; empty ones skipped) replaced
// by `mark`.
QByteArray redactSecrets(QByteArray bytes, const QStringList& secrets, const QByteArray& mark);

} // namespace norvale::settings
