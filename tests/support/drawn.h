#pragma once

// A widget as it paints itself, for tests that read its pixels.

#include <QImage>
#include <QWidget>

namespace norvale::test {

// `widget` drawn on white at its size, its children included, without its own background.
inline QImage drawnOnWhite(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace norvale::test
