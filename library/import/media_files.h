#pragma once

// The media files an import takes and the picker that chooses one.

#include "platform/state/provider_container.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::library {

// The 21 extensions of importable audio and video files, in the order of the file dialog's filter.
const QStringList& mediaFileExtensions();

// Whether `name` ends in one of the media extensions (compared in lower case, after the last ".");
// a name without "." or ending in "." is none.
bool isMediaFileName(const QString& name);

// Whether a dropped path is taken as the media file: its file name is a media file name and it is
// no folder (a folder named "x.mp3" is none). A file that is gone still counts, so reading its size
// reports it.
bool isDroppedMediaFile(const QString& path);

// The name a dropped file is shown by: the last part of its path.
QString droppedFileName(const QString& path);

// A material's name: the text after the last "/" or backslash, the whole path without either.
QString materialBaseName(const QString& path);

// The size of a dropped file, read at once; none with `error` set when the file is gone, is no
// regular file or cannot be read (where the file system alone would answer 0).
std::optional<qint64> readDroppedFileSize(const QString& path, QString* error);

// The file dialog's filter: "音视频文件 (*.mp3 *.wav ...)".
QString mediaFileDialogFilter();

struct PickedMediaFile {
    std::optional<QString> path; // may be missing
    QString name;
    qint64 size = 0;
    bool operator==(const PickedMediaFile&) const = default;
};

// Chooses one media file; none when the user cancels. May fail.
using MediaFilePicker = std::function<QCoro::Task<std::optional<PickedMediaFile>>()>;

// The open-file dialog with single selection and the media filter, opened without a nested event
// loop over the application's window.
QCoro::Task<std::optional<PickedMediaFile>> pickMediaFileWithDialog();

// The picker the import page uses: the dialog, unless replaced (tests set their own).
inline const platform::StateProvider<std::shared_ptr<const MediaFilePicker>> mediaFilePickerProvider =
    platform::stateProvider<std::shared_ptr<const MediaFilePicker>>(
        QStringLiteral("mediaFilePickerProvider"),
        std::make_shared<const MediaFilePicker>(&pickMediaFileWithDialog));

} // namespace norvale::library
