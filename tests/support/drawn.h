#pragma once

// A widget as it paints itself, for tests that read its pixels.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <QtMath>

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

// `widget` drawn on white at `ratio` device pixels to a unit, its children included.
inline QImage drawnAtRatio(QWidget& widget, qreal ratio)
{
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// `rect` (in units) in the device pixels of `ratio`, every pixel it touches included.
inline QRect deviceRect(const QRect& rect, qreal ratio)
{
    return QRect(QPoint(qFloor(rect.left() * ratio), qFloor(rect.top() * ratio)),
                 QPoint(qCeil((rect.right() + 1) * ratio) - 1, qCeil((rect.bottom() + 1) * ratio) - 1));
}

// The first and last rows (in device pixels) of `area` holding dark ink, text near black on a light
// fill; {-1, -1} for none.
inline std::pair<int, int> inkRows(const QImage& image, const QRect& area)
{
    int first = -1;
    int last = -1;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// How many rows the ink of `text` drawn plainly in `font` spans at `ratio`, with room around it.
inline int plainInkHeight(const QFont& font, const QString& text, qreal ratio)
{
    const QFontMetrics metrics(font);
    QImage image((QSizeF(metrics.horizontalAdvance(text) + 40, 3 * metrics.height()) * ratio).toSize(),
                 QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(20, metrics.height() + metrics.ascent()), text);
    }
    const auto [first, last] = inkRows(image, image.rect());
    return first < 0 ? 0 : last - first + 1;
}

// The ink of the one line `editor` shows, drawn with `root` at each display scale: inside the
// editor's rectangle (which clips it) and not cut at its top or foot, as tall as the same text drawn
// plainly in `font`.
inline void expectLineDrawnWhole(QWidget& root, QWidget& editor, const QFont& font, const QString& text)
{
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "device pixel ratio " << ratio);
        const QImage shot = drawnAtRatio(root, ratio);
        const QRect area = deviceRect(QRect(editor.mapTo(&root, QPoint(0, 0)), editor.size()), ratio);
        const auto [first, last] = inkRows(shot, area);
        ASSERT_GE(first, 0) << "the text is drawn";
        EXPECT_GT(first, area.top()) << "the text's top is cut off by the editor's top";
        EXPECT_LT(last, area.bottom()) << "the text's foot is cut off by the editor's bottom";
        EXPECT_NEAR(last - first + 1, plainInkHeight(font, text, ratio), std::max(2.0, ratio * 1.5))
            << "ink rows " << first << "-" << last << " in the editor's " << area.top() << "-"
            << area.bottom();
    }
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
