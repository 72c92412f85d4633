#pragma once

// A widget as it paints itself, for tests that read its pixels.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace norvale::test {

// `widget` drawn on white at its size, its children included, without its own background.
inline QImage drawnOnWhite(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The least and greatest x of the pixels near `colour` in `area` (-1 for the greatest when none is).
inline std::pair<int, int> columnsOf(const QImage& image, const QRect& area, const QColor& colour)
{
    int least = std::numeric_limits<int>::max();
    int greatest = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 24 && std::abs(pixel.green() - colour.green()) < 24 &&
                std::abs(pixel.blue() - colour.blue()) < 24) {
                least = std::min(least, x);
                greatest = std::max(greatest, x);
            }
        }
    }
    return {least, greatest};
}

// A speaker's name and a text in either direction, for the rows that draw the name before the text.
struct NameAndText {
    const char* what;
    QString label;
    QString text;
};

inline std::vector<NameAndText> namesAndTextsEitherWay()
{
    return {
        {"Arabic name, Chinese text", QStringLiteral("محمد"), QStringLiteral("我们下周发布新版本")},
        {"Hebrew name, Latin text", QStringLiteral("דוד"), QStringLiteral("ship it on Monday")},
        {"Chinese name, Arabic text", QStringLiteral("王总"), QStringLiteral("مرحبا بالجميع")},
    };
}

// In `area` of `image`, the name's pixels (`nameColour`) open the area and the text's (`textColour`)
// all come after them.
inline void expectNameBeforeText(const QImage& image, const QRect& area, const QColor& nameColour,
                                 const QColor& textColour)
{
    const auto [nameLeft, nameRight] = columnsOf(image, area, nameColour);
    const auto [textLeft, textRight] = columnsOf(image, area, textColour);
    ASSERT_GE(nameRight, 0) << "the name is drawn";
    ASSERT_GE(textRight, 0) << "the text is drawn";
    EXPECT_LT(nameLeft, area.left() + 12) << "the name opens the row";
    EXPECT_LT(nameRight, textLeft) << "the text follows the name";
}

} // namespace norvale::test
