// The icon files drawn at build time from the application mark: the sizes they hold, that they
// show the mark itself, and that the recording one carries its red dot.
#include "kit/widgets/app_logo.h"
#include "platform/desktop/tray_backend.h"
#include "support/test_paths.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The images of an .ico file by their side.
QMap<int, QImage> trayIcoImages(const QString& relative)
{
    QMap<int, QImage> images;
    QImageReader reader(norvale::platform::assetPath(relative), "ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) {
            break;
        }
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        images.insert(image.width(), image);
    }
    return images;
}

QImage trayLogoAt(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    norvale::kit::AppLogoPainter(side <= 32).paint(painter, side);
    painter.end();
    return image;
}

// Whether two pictures of the mark agree: the same coverage everywhere and, where a pixel is opaque,
// the same colour (a file's edge pixels may round differently once read back).
bool sameMark(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.alpha() - q.alpha()) > 1) {
                return false;
            }
            if (p.alpha() == 255 && (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
                                     std::abs(p.blue() - q.blue()) > 2)) {
                return false;
            }
        }
    }
    return true;
}

bool isRecordingRed(const QColor& c)
{
    return c.alpha() > 200 && c.red() > 200 && c.green() < 110 && c.blue() < 110;
}

} // namespace

TEST(TrayIconFiles, HoldTheMarkAtEverySizeTheShellAsksFor)
{
    struct Case {
        const char* file;
        QList<int> sides;
    };
    const QList<Case> cases = {
        {"tray/app_icon.ico", {16, 20, 24, 32, 48, 256}},
        {"tray/app_icon_recording.ico", {16, 20, 24, 32, 48, 256}},
        {"tray/app_icon_window.ico", {16, 24, 32, 48, 64, 128, 256}},
    };
    for (const Case& c : cases) {
        const QMap<int, QImage> images = trayIcoImages(QString::fromLatin1(c.file));
        EXPECT_EQ(images.keys(), c.sides) << c.file;
        for (const int side : c.sides) {
            const QImage& image = images.value(side);
            ASSERT_FALSE(image.isNull()) << c.file << " " << side;
            // The tile's rounded corners are transparent; the upper middle is the blue tile.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << c.file << " " << side;
            const QColor tile = image.pixelColor(side / 2, side / 6);
            EXPECT_GT(tile.blue(), 150) << c.file << " " << side;
            EXPECT_LT(tile.red(), 120) << c.file << " " << side;
        }
    }
}

TEST(TrayIconFiles, IdleAndWindowIconsAreTheMarkItselfAndRecordingAddsARedDot)
{
    const QMap<int, QImage> idle = trayIcoImages(QStringLiteral("tray/app_icon.ico"));
    const QMap<int, QImage> recording = trayIcoImages(QStringLiteral("tray/app_icon_recording.ico"));
    const QMap<int, QImage> window = trayIcoImages(QStringLiteral("tray/app_icon_window.ico"));
    for (const int side : {16, 32, 256}) {
        EXPECT_TRUE(sameMark(idle.value(side), trayLogoAt(side))) << side;
        EXPECT_TRUE(sameMark(window.value(side), trayLogoAt(side))) << side;
        const QImage& dotted = recording.value(side);
        ASSERT_FALSE(dotted.isNull()) << side;
        const int dot = side - side / 4;
        EXPECT_TRUE(isRecordingRed(dotted.pixelColor(dot, dot))) << side;
        EXPECT_FALSE(isRecordingRed(idle.value(side).pixelColor(dot, dot))) << side;
        // Away from the dot the recording image is the same mark.
        EXPECT_TRUE(sameMark(dotted.copy(0, 0, side, side / 2), idle.value(side).copy(0, 0, side, side / 2)))
            << side;
    }
}

TEST(TrayIconFiles, TheExecutablesIconIsTheWindowIconTheBuildDraws)
{
    // The Windows resource script embeds runner/windows/app_icon.ico; the cross build cannot run the
    // tool, so the file is kept in the repository and must match what the tool draws today.
    QFile kept(norvale::test::sourceDir() + QStringLiteral("/runner/windows/app_icon.ico"));
    QFile drawn(norvale::platform::assetPath(QStringLiteral("tray/app_icon_window.ico")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    ASSERT_TRUE(drawn.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == drawn.readAll())
        << "copy build/<kind>/bundle/data/assets/tray/app_icon_window.ico to runner/windows/app_icon.ico";
}
