#include "core/utils/whole_file.h"

#include "core/utils/file_names.h"
#include "core/utils/native_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <system_error>

namespace norvale::core {

namespace {

using Step = WholeFileFailure::Step;

// The random part of a temporary file's name, after its ".".
constexpr qsizetype kRandomLength = 6;

// Where the bytes go: the file a link at `path` leads to, as QSaveFile resolves it (the link stays).
QString finalPath(const QString& path)
{
    QFileInfo existing(path);
    for (int depth = 0; depth < 128 && existing.isSymLink(); ++depth) {
        existing.setFile(existing.symLinkTarget());
    }
    return existing.isSymLink() ? path : existing.filePath();
}

bool fitsBesideRandomPart(const QString& name)
{
    return fileNameLength(name) + 1 + kRandomLength <= kMaxFileNameLength;
}

// Writes all of `bytes` to the open `file` and flushes what it buffers; the system's text on failure.
std::optional<QString> writeAll(QFileDevice& file, const QByteArray& bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0) {
            return file.errorString();
        }
        written += n;
    }
    // The bytes still in the file's buffer reach the disk here, where a full disk is seen: a commit
    // would rename the temporary file over the target even when its closing write fails.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        return file.errorString();
    }
    return std::nullopt;
}

std::optional<WholeFileFailure> writeThroughSaveFile(const QString& path, const QByteArray& bytes,
                                                     std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || (permissions && !file.setPermissions(*permissions))) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return WholeFileFailure{Step::open, reason};
    }
    if (const std::optional<QString> reason = writeAll(file, bytes)) {
        file.cancelWriting();
        return WholeFileFailure{Step::write, *reason};
    }
    if (!file.commit()) {
        return WholeFileFailure{Step::save, file.errorString()};
    }
    return std::nullopt;
}

QString randomPart()
{
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString part;
    for (qsizetype i = 0; i < kRandomLength; ++i) {
        part += letters.at(QRandomGenerator::global()->bounded(int(letters.size())));
    }
    return part;
}

// For a name too long for QSaveFile's temporary name: a new file under the cut name, moved over the
// target once written and closed.
std::optional<WholeFileFailure> writeThroughCutName(const QString& path, const QByteArray& bytes,
                                                    std::optional<QFileDevice::Permissions> permissions)
{
    const QFileInfo target(path);
    const QString prefix = target.absoluteDir().filePath(temporaryFilePrefix(path));
    QFile file;
    for (int attempt = 0;; ++attempt) {
        file.setFileName(prefix + randomPart());
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            break;
        }
        const QFileInfo taken(file.fileName());
        if (attempt == 15 || !(taken.exists() || taken.isSymLink())) {
            return WholeFileFailure{Step::open, file.errorString()};
        }
    }
    const std::optional<QFileDevice::Permissions> rights =
        permissions ? permissions : (target.exists() ? std::optional(target.permissions()) : std::nullopt);
    if (rights && !file.setPermissions(*rights)) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return WholeFileFailure{Step::open, reason};
    }
    std::optional<QString> reason = writeAll(file, bytes);
    file.close();
    if (!reason && file.error() != QFileDevice::NoError) {
        reason = file.errorString();
    }
    if (reason) {
        file.remove();
        return WholeFileFailure{Step::write, *reason};
    }
    std::error_code error;
    moveReplacing(nativeFsPath(file.fileName()), nativeFsPath(path), error);
    if (error) {
        file.remove();
        return WholeFileFailure{Step::save, QString::fromLocal8Bit(error.message())};
    }
    return std::nullopt;
}

} // namespace

QString WholeFileFailure::describe(const QString& path) const
{
    const QString what = step == Step::open    ? QStringLiteral("cannot create")
                         : step == Step::write ? QStringLiteral("cannot write")
                                               : QStringLiteral("cannot save");
    return QStringLiteral("%1 %2: %3").arg(what, path, reason);
}

std::optional<WholeFileFailure> writeWholeFile(const QString& path, const QByteArray& bytes,
                                               std::optional<QFileDevice::Permissions> permissions)
{
    const QString final = finalPath(path);
    if (fitsBesideRandomPart(QFileInfo(final).fileName())) {
        return writeThroughSaveFile(path, bytes, permissions);
    }
    return writeThroughCutName(final, bytes, permissions);
}

QString temporaryFilePrefix(const QString& path)
{
    const QString name = QFileInfo(finalPath(path)).fileName();
    return leftFileNameLength(name, kMaxFileNameLength - 1 - kRandomLength) + QLatin1Char('.');
}

} // namespace norvale::core
