#include "core/utils/whole_file.h"

#include "core/utils/file_names.h"
#include "core/utils/native_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <system_error>

namespace norvale::core {

namespace {

using Step = WholeFileFailure::Step;

// A temporary file's name around its target's: "." + name + kMark + random digits + kEnding.
const QString kMark = QStringLiteral(".norvale-");
const QString kEnding = QStringLiteral(".part");
constexpr qsizetype kRandomLength = 12;
// Names taken by someone else's file before one is free.
constexpr int kAttempts = 16;

// The target's name as it stands inside its temporary files' names.
QString innerName(const QString& name)
{
    const qsizetype wrapping = 1 + kMark.size() + kRandomLength + kEnding.size();
    return leftFileNameLength(name, kMaxFileNameLength - wrapping);
}

QString randomPart()
{
    static const QString digits = QStringLiteral("0123456789abcdef");
    QString part;
    for (qsizetype i = 0; i < kRandomLength; ++i) {
        part += digits.at(QRandomGenerator::global()->bounded(int(digits.size())));
    }
    return part;
}

bool isRandomPart(QStringView part)
{
    if (part.size() != kRandomLength) {
        return false;
    }
    for (const QChar c : part) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

// Where the bytes go: the file a link at `path` leads to (the link stays).
QString finalPath(const QString& path)
{
    QFileInfo existing(path);
    for (int depth = 0; depth < 128 && existing.isSymLink(); ++depth) {
        existing.setFile(existing.symLinkTarget());
    }
    return existing.isSymLink() ? path : existing.filePath();
}

// Temporary files of `target`'s name beside it, left by a run that ended between making one and
// renaming it: of no use once a later write of that name has succeeded.
void removeStaleTemporaries(const QFileInfo& target)
{
    const QDir folder = target.absoluteDir();
    const QString name = target.fileName();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& candidate : names) {
        if (isTemporaryFileName(candidate, name)) {
            QFile::remove(folder.filePath(candidate));
        }
    }
}

} // namespace

QString WholeFileFailure::describe(const QString& path) const
{
    const QString what = step == Step::open    ? QStringLiteral("cannot create")
                         : step == Step::write ? QStringLiteral("cannot write")
                                               : QStringLiteral("cannot save");
    return QStringLiteral("%1 %2: %3").arg(what, path, reason);
}

QString temporaryFileName(const QString& name)
{
    return QLatin1Char('.') + innerName(name) + kMark + randomPart() + kEnding;
}

bool isTemporaryFileName(const QString& candidate, const QString& name)
{
    const QString head = QLatin1Char('.') + innerName(name) + kMark;
    if (candidate.size() != head.size() + kRandomLength + kEnding.size() || !candidate.startsWith(head) ||
        !candidate.endsWith(kEnding)) {
        return false;
    }
    return isRandomPart(QStringView(candidate).mid(head.size(), kRandomLength));
}

std::optional<WholeFileFailure> writeWholeFile(const QString& path, const QByteArray& bytes,
                                               std::optional<QFileDevice::Permissions> permissions)
{
    const QFileInfo target(finalPath(path));
    const QDir folder = target.absoluteDir();
    const bool replacing = target.exists();
    // Owner-only until it has its own rights, when it takes any others.
    const NewFileRights created =
        permissions || replacing ? NewFileRights::ownerOnly : NewFileRights::systemDefault;
    QString temporary;
    for (int attempt = 1;; ++attempt) {
        temporary = folder.filePath(temporaryFileName(target.fileName()));
        const ExclusiveWrite written = writeExclusiveFile(temporary, bytes, created);
        if (written.outcome == ExclusiveWrite::Outcome::written) {
            break;
        }
        if (written.outcome == ExclusiveWrite::Outcome::writeFailed) {
            return WholeFileFailure{Step::write, written.error};
        }
        if (written.outcome == ExclusiveWrite::Outcome::createFailed || attempt == kAttempts) {
            return WholeFileFailure{Step::open, written.error};
        }
    }
    const std::optional<QFileDevice::Permissions> rights =
        permissions ? permissions : (replacing ? std::optional(target.permissions()) : std::nullopt);
    QFile file(temporary);
    if (rights && !file.setPermissions(*rights)) {
        const QString reason = file.errorString();
        file.remove();
        return WholeFileFailure{Step::open, reason};
    }
    std::error_code error;
    moveReplacing(nativeFsPath(temporary), nativeFsPath(target.filePath()), error);
    if (error) {
        file.remove();
        return WholeFileFailure{Step::save, QString::fromLocal8Bit(error.message())};
    }
    removeStaleTemporaries(target);
    return std::nullopt;
}

} // namespace norvale::core
