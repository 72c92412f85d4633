/*
 * Extracts image bytes and local file paths from Qt mime data, whether it comes from the clipboard
 * or a drop. Encoded bytes are passed on untouched where possible, and re-encoding as PNG is the
 * fallback.
 */
#include "platform/desktop/clipboard_image_reader.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace norvale::platform {

std::optional<QByteArray> imageBytesOf(const QMimeData* mime)
{
    if (!mime) {
        return std::nullopt;
    }
    static const QStringList rawFormats{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                        QStringLiteral("image/bmp"), QStringLiteral("image/webp")};
    // The order of this list decides, not the order of the offer: with both JPEG and PNG present,
    // PNG wins. A format that is announced but yields no bytes is passed over.
    for (const QString& format : rawFormats) {
        if (mime->hasFormat(format)) {
            QByteArray bytes = mime->data(format);
            if (!bytes.isEmpty()) {
                return bytes;
            }
        }
    }
    if (!mime->hasImage()) {
        return std::nullopt;
    }
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return png;
}

std::optional<QByteArray> readClipboardImage()
{
    // The clipboard needs a QGuiApplication; under a plain QCoreApplication, or none, there is no
    // image.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return std::nullopt;
    }
    return imageBytesOf(QGuiApplication::clipboard()->mimeData());
}

QStringList droppedLocalFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        // toLocalFile() gives an empty string for URLs that are not local files, such as web
        // links.
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) {
            paths << path;
        }
    }
    return paths;
}

} // namespace norvale::platform
