// The icon set: every icon of the program resolves to a glyph of the shipped font, fills its
// square at the sizes the pages use, stays inside it, and is drawn only in the colour asked for.
#include "kit/app_icons.h"

#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

using namespace norvale::kit;
using namespace norvale::kit;

namespace {

// The share of `image`'s pixels that are not fully transparent.
double iconInkShare(const QImage& image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return double(inked) / (image.width() * image.height());
}

} // namespace

TEST(AppIcons, EveryIconHasItsOwnGlyphInTheShippedFont)
{
    ASSERT_FALSE(iconFontPath().isEmpty()) << "the icon font is not in the bundle's data folder";
    QSet<QString> names;
    QSet<char32_t> codePoints;
    for (const AppIcon icon : allAppIcons()) {
        const QString name = appIconName(icon);
        EXPECT_TRUE(hasAppIconGlyph(icon)) << name.toStdString();
        EXPECT_FALSE(names.contains(name)) << name.toStdString() << " is listed twice";
        EXPECT_FALSE(codePoints.contains(appIconCodePoint(icon))) << name.toStdString() << " repeats a glyph";
        names.insert(name);
        codePoints.insert(appIconCodePoint(icon));
    }
}

TEST(AppIcons, EveryIconRendersInsideItsSquareAtEverySizeAndRatio)
{
    for (const AppIcon icon : allAppIcons()) {
        const std::string name = appIconName(icon).toStdString();
        for (const int size : {16, 20, 24, 48}) {
            for (const qreal ratio : {1.0, 2.0}) {
                const QImage image = appIconImage(icon, Qt::black, size, ratio);
                ASSERT_EQ(image.size(), QSize(size, size) * ratio) << name;
                EXPECT_EQ(image.devicePixelRatio(), ratio) << name;
                // Even the thinnest glyphs (a rule, a check) cover a few per cent of the square.
                EXPECT_GT(iconInkShare(image), 0.02) << name << " at " << size << " x" << ratio;
            }
        }
        // Drawn into the middle of a larger canvas, nothing spills out of the square asked for.
        QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paintAppIcon(painter, QRectF(12, 12, 24, 24), icon, Qt::black);
        painter.end();
        EXPECT_GT(iconInkShare(canvas.copy(12, 12, 24, 24)), 0.02) << name;
        // The band between the square and the canvas edge stays clear (antialiasing may touch the
        // pixel row right beside the square).
        EXPECT_EQ(iconInkShare(canvas.copy(0, 0, 48, 11)) + iconInkShare(canvas.copy(0, 37, 48, 11)) +
                      iconInkShare(canvas.copy(0, 0, 11, 48)) + iconInkShare(canvas.copy(37, 0, 11, 48)),
                  0.0)
            << name;
    }
}

TEST(AppIcons, TakesTheTintItIsGivenAndNoOther)
{
    for (const QColor tint : {QColor(0xFF, 0x3B, 0x30), QColor(0x0A, 0x6F, 0xE4), QColor(Qt::white)}) {
        for (const AppIcon icon : {AppIcon::errorOutline, AppIcon::mic, AppIcon::lock, AppIcon::network}) {
            const QImage image = appIconImage(icon, tint, 24, 2.0).convertToFormat(QImage::Format_ARGB32);
            int solid = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() == 255) {
                        ++solid;
                        EXPECT_EQ(pixel.rgb(), tint.rgb()) << appIconName(icon).toStdString();
                    }
                }
            }
            EXPECT_GT(solid, 0) << appIconName(icon).toStdString();
        }
    }
}

TEST(AppIcons, QIconCarriesSharpPixmapsForBothRatios)
{
    const QIcon icon = appIcon(AppIcon::folder, Qt::black, 16);
    const QPixmap normal = icon.pixmap(QSize(16, 16), 1.0);
    const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(normal.size(), QSize(16, 16));
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // The 2x pixmap is painted at its own resolution, not the 1x one scaled up: its edges are finer.
    const QImage scaledUp = normal.toImage().scaled(32, 32).convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(sharp.toImage().convertToFormat(QImage::Format_ARGB32), scaledUp);
}

TEST(AppIcons, IconViewRepaintsWithANewIconOrColour)
{
    AppIconView view(AppIcon::star, 24, Qt::black);
    EXPECT_EQ(view.size(), QSize(24, 24));
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage before = view.grab().toImage();
    view.setIcon(AppIcon::starOutline);
    EXPECT_EQ(view.icon(), AppIcon::starOutline);
    EXPECT_NE(view.grab().toImage(), before);
    view.setColor(Qt::red);
    EXPECT_EQ(view.color(), QColor(Qt::red));
}
