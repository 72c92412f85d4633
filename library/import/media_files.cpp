/*
 * Decides by extension which files count as media, measures dropped files and lets the user pick
 * one in a dialog. The name check and the dialog filter share one extension list, so a format
 * added there reaches both. A dropped file is opened before its size is trusted, while a picked
 * one is measured from its file information alone.
 */
#include "library/import/media_files.h"

#include "core/utils/file_dialog.h"
#include "kit/app_host.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace norvale::library {

const QStringList& mediaFileExtensions()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const QStringList extensions{QStringLiteral("mp3"), QStringLiteral("wav"),  QStringLiteral("m4a"),
                                        QStringLiteral("wma"), QStringLiteral("aac"),  QStringLiteral("ogg"),
                                        QStringLiteral("amr"), QStringLiteral("flac"), QStringLiteral("aiff"),
                                        QStringLiteral("mp4"), QStringLiteral("wmv"),  QStringLiteral("m4v"),
                                        QStringLiteral("flv"), QStringLiteral("rmvb"), QStringLiteral("dat"),
                                        QStringLiteral("mov"), QStringLiteral("mkv"),  QStringLiteral("webm"),
                                        QStringLiteral("avi"), QStringLiteral("mpeg"), QStringLiteral("3gp")};
    return extensions;
}

bool isMediaFileName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "a.mp3" the dot is at 1 and the text from 2 on is compared; for "a." the dot is the last
    // character and nothing would follow it.
    if (dot < 0 || dot == name.size() - 1) {
        return false;
    }
    return mediaFileExtensions().contains(name.mid(dot + 1).toLower());
}

bool isDroppedMediaFile(const QString& path)
{
    const QFileInfo info(path);
    return !info.isDir() && isMediaFileName(info.fileName());
}

QString droppedFileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString materialBaseName(const QString& path)
{
    QString normalized = path;
    // Both separators are unified on a copy, so "C:\docs/a.pdf" gives "a.pdf" on every platform.
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : normalized.mid(slash + 1);
}

std::optional<qint64> readDroppedFileSize(const QString& path, QString* error)
{
    const QFileInfo info(path);
    QString problem;
    if (!info.exists()) {
        problem = QStringLiteral("no such file");
    } else if (!info.isFile()) {
        problem = QStringLiteral("not a regular file");
    } else {
        // Opening the file proves that it can be read, which existence and type alone do not.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            return file.size();
        }
    }
    // Callers may pass null; on success the target is left untouched.
    if (error) {
        *error = problem;
    }
    return std::nullopt;
}

QString mediaFileDialogFilter()
{
    QStringList patterns;
    for (const QString& extension : mediaFileExtensions()) {
        patterns << QStringLiteral("*.") + extension;
    }
    return QStringLiteral("音视频文件 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::optional<PickedMediaFile>> pickMediaFileWithDialog()
{
    auto* dialog =
        core::newFileDialog(kit::appHost(), QStringLiteral("选择音视频文件"), QStringLiteral("media"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(mediaFileDialogFilter());
    // Cancelled, or closed with the window: no file.
    const QStringList files = co_await core::chosenFiles(dialog);
    if (files.isEmpty()) {
        co_return std::nullopt;
    }
    // ExistingFile mode allows a single selection, so the first entry is the whole choice.
    const QFileInfo info(files.front());
    co_return PickedMediaFile{info.absoluteFilePath(), info.fileName(), info.size()};
}

} // namespace norvale::library
