#pragma once

// A widget as it paints itself, for tests that read its pixels.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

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

} // namespace norvale::test
