#pragma once

// The image on the system clipboard as bytes, and the local files of a drop.

#include <QByteArray>
#include <QStringList>

#include <optional>

class QMimeData;

namespace norvale::platform {

// The clipboard's image: the raw bytes of its first image format (PNG, JPEG, BMP, WebP as offered),
// else its decoded image encoded as PNG; none when it holds no image.
std::optional<QByteArray> readClipboardImage();

// The same from given mime data.
std::optional<QByteArray> imageBytesOf(const QMimeData* mime);

// The local paths of the dropped files in drop order; entries that are not local files are left out.
QStringList droppedLocalFiles(const QMimeData* mime);

} // namespace norvale::platform
