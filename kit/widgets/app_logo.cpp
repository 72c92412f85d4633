/*
 * Draws the application mark as layers on a 1024-unit grid scaled to the requested side, and shows
 * it in a fixed-size widget. The widget picks the stroke variant from its size and hands the size
 * to the painter on each paint event.
 */
#include "kit/widgets/app_logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace norvale::kit {

namespace {

constexpr qreal kGrid = 1024.0;

bool isSmallLogo(qreal size)
{
    return size <= 32;
}

} // namespace

void AppLogoPainter::paint(QPainter& painter, qreal side) const
{
    // Paired with restore() below, so the scale, pen and brush set here do not leak into the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is in grid units: at side 32 the scale is 32 / 1024 = 0.03125, so the
    // 140-unit stroke comes out 4.375 wide.
    painter.scale(side / kGrid, side / kGrid);
    painter.setPen(Qt::NoPen);

    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, kGrid, kGrid), 224, 224);

    QLinearGradient base(QPointF(0, 0), QPointF(kGrid, kGrid));
    base.setColorAt(0, QColor(0x2E, 0x9B, 0xFF));
    base.setColorAt(0.5, QColor(0x0A, 0x6F, 0xE4));
    base.setColorAt(1, QColor(0x00, 0x42, 0xA6));
    painter.fillPath(tile, base);

    // A soft light from the upper left.
    QRadialGradient highlight(QPointF(230, 190), 640);
    highlight.setColorAt(0, QColor(255, 255, 255, 90));
    highlight.setColorAt(0.55, QColor(170, 215, 255, 28));
    highlight.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(tile, highlight);

    // Clear up to 0.4 and again from 0.6, so this lightens just a diagonal band through the
    // middle.
    QLinearGradient sheen(QPointF(0, 0), QPointF(kGrid, kGrid));
    sheen.setColorAt(0.4, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 26));
    sheen.setColorAt(0.6, QColor(255, 255, 255, 0));
    painter.fillPath(tile, sheen);

    QLinearGradient rimFade(QPointF(0, 0), QPointF(0, kGrid));
    rimFade.setColorAt(0, QColor(255, 255, 255, 140));
    rimFade.setColorAt(0.22, QColor(255, 255, 255, 0));
    QPainterPath rim;
    // Inset by 3, so the 5-unit stroke, which reaches 2.5 outwards, stays within the tile; the
    // radius shrinks by the same 3.
    rim.addRoundedRect(QRectF(QPointF(3, 3), QPointF(1021, 1021)), 221, 221);
    painter.strokePath(rim, QPen(QBrush(rimFade), 5));

    QPen markPen(Qt::white, markWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(markPen);
    painter.setBrush(Qt::NoBrush);
    const QPointF mark[] = {{300, 690}, {300, 334}, {512, 554}, {724, 334}, {724, 690}};
    painter.drawPolyline(mark, static_cast<int>(std::size(mark)));
    painter.restore();
}

AppLogo::AppLogo(qreal size, QWidget* parent) : QWidget(parent), m_size(size), m_painter(isSmallLogo(size))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

void AppLogo::setLogoSize(qreal size)
{
    const AppLogoPainter next(isSmallLogo(size));
    // Asked before m_painter is replaced, as it compares old with new: 28 to 56 gives true, 20 to
    // 28 false.
    const bool repaint = next.shouldRepaint(m_painter);
    m_size = size;
    m_painter = next;
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side); // a new size repaints by itself
    if (repaint) {
        update();
    }
}

QSize AppLogo::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void AppLogo::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    m_painter.paint(painter, m_size);
}

} // namespace norvale::kit
