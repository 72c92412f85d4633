// Writes the program's icon files from the application mark, so they never drift from it:
//   tray_icon_maker <folder>
// leaves app_icon.ico (the mark) and app_icon_recording.ico (the mark with a red recording dot) in
// <folder>, each holding 32-bit images of 16, 20, 24, 32, 48 and 256 pixels, and
// app_icon_window.ico with the 16, 24, 32, 48, 64, 128 and 256 pixel images of the executable.
#include "kit/widgets/app_logo.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>

#include <cstdio>
#include <initializer_list>

namespace {

using norvale::kit::AppLogoPainter;

QImage markImage(int side, bool recording)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AppLogoPainter(side <= 32).paint(painter, side);
    if (recording) {
        // A red dot in the lower right corner, ringed in white so it stands apart from the tile.
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = side * 0.25;
        const QPointF centre(side - radius, side - radius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, radius, radius);
        painter.setBrush(QColor(0xFF, 0x3B, 0x30));
        const qreal inner = radius - qMax(1.0, side / 16.0);
        painter.drawEllipse(centre, inner, inner);
    }
    painter.end();
    return image;
}

void putLe16(QByteArray& out, quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void putLe32(QByteArray& out, quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof le);
}

// One icon image as a device-independent bitmap: the header, the colour rows bottom-up in BGRA,
// then the one-bit transparency mask (all opaque: the alpha channel decides).
QByteArray bitmapEntry(const QImage& image)
{
    const int side = image.width();
    QByteArray out;
    putLe32(out, 40);
    putLe32(out, static_cast<quint32>(side));
    putLe32(out, static_cast<quint32>(side * 2));
    putLe16(out, 1);
    putLe16(out, 32);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            const QRgb pixel = row[x];
            out.append(static_cast<char>(qBlue(pixel)));
            out.append(static_cast<char>(qGreen(pixel)));
            out.append(static_cast<char>(qRed(pixel)));
            out.append(static_cast<char>(qAlpha(pixel)));
        }
    }
    const int maskRowBytes = ((side + 31) / 32) * 4;
    out.append(QByteArray(maskRowBytes * side, '\0'));
    return out;
}

QByteArray icoFile(std::initializer_list<int> sides, bool recording)
{
    QList<QByteArray> entries;
    for (const int side : sides) {
        entries.append(bitmapEntry(markImage(side, recording)));
    }
    QByteArray out;
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, static_cast<quint16>(entries.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(entries.size());
    int index = 0;
    for (const int side : sides) {
        const QByteArray& entry = entries.at(index++);
        out.append(static_cast<char>(side >= 256 ? 0 : side));
        out.append(static_cast<char>(side >= 256 ? 0 : side));
        out.append('\0');
        out.append('\0');
        putLe16(out, 1);
        putLe16(out, 32);
        putLe32(out, static_cast<quint32>(entry.size()));
        putLe32(out, offset);
        offset += static_cast<quint32>(entry.size());
    }
    for (const QByteArray& entry : entries) {
        out.append(entry);
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        std::fprintf(stderr, "tray_icon_maker: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tray_icon_maker <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tray_icon_maker: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool written = writeFile(folder.filePath(QStringLiteral("app_icon.ico")),
                                   icoFile({16, 20, 24, 32, 48, 256}, false)) &&
                         writeFile(folder.filePath(QStringLiteral("app_icon_recording.ico")),
                                   icoFile({16, 20, 24, 32, 48, 256}, true)) &&
                         writeFile(folder.filePath(QStringLiteral("app_icon_window.ico")),
                                   icoFile({16, 24, 32, 48, 64, 128, 256}, false));
    return written ? 0 : 1;
}
