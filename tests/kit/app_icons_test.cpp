// The icon set: every icon of the program resolves to a glyph of the shipped font, fills its
// square at the sizes the pages use, stays inside it, is drawn only in the colour asked for, and as a
// QIcon is painted at the device pixels of every scale.
#include "kit/app_icons.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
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

// The glyph painted straight into `pixels` device pixels, the reference a sharp icon must match.
QImage paintedAt(AppIcon icon, const QColor& color, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, QRectF(0, 0, pixels, pixels), icon, color);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage argb(const QPixmap& pixmap)
{
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    return image;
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

TEST(AppIcons, QIconIsPaintedAtTheDevicePixelsOfEveryScale)
{
    struct Case {
        qreal ratio;
        int pixels;
    };
    for (const AppIcon glyph : {AppIcon::folder, AppIcon::checkCircle}) {
        const QIcon icon = appIcon(glyph, Qt::black, 16);
        const QImage normal = argb(icon.pixmap(QSize(16, 16), 1.0));
        for (const Case c : {Case{1.0, 16}, Case{1.25, 20}, Case{1.5, 24}, Case{2.0, 32}}) {
            SCOPED_TRACE(testing::Message() << appIconName(glyph).toStdString() << " x" << c.ratio);
            const QPixmap pixmap = icon.pixmap(QSize(16, 16), c.ratio);
            EXPECT_EQ(pixmap.size(), QSize(c.pixels, c.pixels));
            EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
            // Pixel for pixel the glyph drawn at that size: its edges are as crisp as the font's.
            EXPECT_EQ(argb(pixmap), paintedAt(glyph, Qt::black, c.pixels));
            if (c.ratio > 1) {
                EXPECT_NE(argb(pixmap),
                          normal.scaled(c.pixels, c.pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                    << "not the 1x pixmap blown up";
            }
        }
    }
}

TEST(AppIcons, QIconNeverGrowsPastItsSizeAndShrinksSharply)
{
    const QIcon icon = appIcon(AppIcon::star, Qt::black, 18);
    EXPECT_EQ(icon.actualSize(QSize(24, 24)), QSize(18, 18));
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 1.0).size(), QSize(18, 18));
    EXPECT_EQ(icon.actualSize(QSize(16, 16)), QSize(16, 16));
    EXPECT_EQ(argb(icon.pixmap(QSize(16, 16), 1.0)), paintedAt(AppIcon::star, Qt::black, 16));
}

TEST(AppIcons, QIconPaintsIntoAFractionalScaleDeviceAndGreysWhenDisabled)
{
    const QIcon icon = appIcon(AppIcon::mic, Qt::black, 16);
    QImage canvas(QSize(16, 16) * 1.5, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(1.5);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(0, 0, 16, 16));
    painter.end();
    canvas.setDevicePixelRatio(1);
    EXPECT_EQ(canvas.convertToFormat(QImage::Format_ARGB32), paintedAt(AppIcon::mic, Qt::black, 24));

    const QPixmap disabled = icon.pixmap(QSize(16, 16), 1.5, QIcon::Disabled);
    EXPECT_EQ(disabled.size(), QSize(24, 24));
    EXPECT_NE(argb(disabled), paintedAt(AppIcon::mic, Qt::black, 24)) << "the style's disabled look";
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
