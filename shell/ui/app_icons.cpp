/*
 * Draws icons as filled vector outlines laid out on a square grid of 24 units. The outline for an
 * icon is built afresh on each call, then scaled into the target rectangle and filled with a
 * single colour. The image, the QIcon and the widget all go through that same painting routine, so
 * a change to a shape or to the scaling shows in all three.
 */
#include "shell/ui/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <cmath>

namespace norvale::shell {

namespace {

// A four-pointed star centred at `centre` with arms of length `radius`.
QPainterPath starPath(QPointF centre, qreal radius)
{
    // The control points sit 0.35 of the waist from the centre on both axes, which pulls the edges
    // inwards and leaves thin arms. For a radius of 8 the waist is 2.24 and the offset 0.784, so
    // an edge passes about 2.39 from the centre on each axis at its middle.
    const qreal waist = radius * 0.28;
    QPainterPath path;
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre.x() + waist * 0.35, centre.y() - waist * 0.35, centre.x() + radius, centre.y());
    path.quadTo(centre.x() + waist * 0.35, centre.y() + waist * 0.35, centre.x(), centre.y() + radius);
    path.quadTo(centre.x() - waist * 0.35, centre.y() + waist * 0.35, centre.x() - radius, centre.y());
    path.quadTo(centre.x() - waist * 0.35, centre.y() - waist * 0.35, centre.x(), centre.y() - radius);
    path.closeSubpath();
    return path;
}

// Turns an open line into a closed outline, which can then be filled, united or subtracted like
// the other shapes; the painter itself draws without a pen. The width is in grid units.
QPainterPath strokeOf(const QPainterPath& line, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

// The filled outline of `icon` on the 24-unit grid.
QPainterPath iconPath(AppIcon icon)
{
    QPainterPath path;
    // Holds for sparkle, which appends to this path; the other cases assign a finished path, which
    // brings its own fill rule.
    path.setFillRule(Qt::WindingFill);
    switch (icon) {
    case AppIcon::errorOutline: {
        QPainterPath outer;
        outer.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath inner;
        inner.addEllipse(QPointF(12, 12), 8, 8);
        QPainterPath mark;
        mark.addRoundedRect(QRectF(11, 6.5, 2, 7), 1, 1);
        mark.addEllipse(QPointF(12, 16.5), 1.2, 1.2);
        // Radius 10 less radius 8 leaves a ring 2 units wide, and the mark is joined inside it.
        path = outer.subtracted(inner).united(mark);
        break;
    }
    case AppIcon::checkCircle: {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath tick;
        tick.moveTo(7.5, 12.3);
        tick.lineTo(10.6, 15.3);
        tick.lineTo(16.5, 9.2);
        // The tick is a hole in the disc, so whatever lies behind the icon shows through it.
        path = disc.subtracted(strokeOf(tick, 2.2));
        break;
    }
    case AppIcon::sparkle:
        path.addPath(starPath(QPointF(10, 14), 8));
        path.addPath(starPath(QPointF(18.5, 5.5), 3.5));
        break;
    case AppIcon::image: {
        QPainterPath outer;
        outer.addRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(5, 6, 14, 12), 1, 1);
        QPainterPath mountain;
        mountain.moveTo(6, 17);
        mountain.lineTo(10, 11.5);
        mountain.lineTo(13, 15);
        mountain.lineTo(15, 12.8);
        mountain.lineTo(18, 17);
        mountain.closeSubpath();
        mountain.addEllipse(QPointF(15.5, 9), 1.5, 1.5);
        // The frame is 2 units wide on all sides, and the mountain and the circle fit within its
        // opening.
        path = outer.subtracted(inner).united(mountain);
        break;
    }
    case AppIcon::close: {
        QPainterPath cross;
        cross.moveTo(6.5, 6.5);
        cross.lineTo(17.5, 17.5);
        cross.moveTo(17.5, 6.5);
        cross.lineTo(6.5, 17.5);
        path = strokeOf(cross, 2.2);
        break;
    }
    case AppIcon::checklist: {
        QPainterPath marks;
        // Two rows start with a tick; the third, at 19, gets a short dash below instead.
        for (qreal y : {6.5, 12.5}) {
            marks.moveTo(3, y);
            marks.lineTo(5, y + 2);
            marks.lineTo(8.5, y - 1.8);
        }
        for (qreal y : {7.0, 13.0, 19.0}) {
            marks.moveTo(11.5, y);
            marks.lineTo(21, y);
        }
        marks.moveTo(4, 19);
        marks.lineTo(7.5, 19);
        path = strokeOf(marks, 2);
        break;
    }
    }
    return path;
}

} // namespace

void paintAppIcon(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& color)
{
    // The icon stays square and centred: in a rectangle of 40 by 24 the side is 24 and the drawing
    // starts 8 from the left. The translation comes before the scaling because its offset is in
    // the caller's units, not grid units.
    const qreal side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(iconPath(icon));
    painter.restore();
}

QImage appIconImage(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // Rounded up so that a fractional size is not cut off: 15 at a ratio of 1.5 gives 23 pixels.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The scope ends the painter before the image is changed further and returned.
        QPainter painter(&image);
        paintAppIcon(painter, QRectF(0, 0, pixels, pixels), icon, color);
    }
    // Set after painting, since the painting above counts in device pixels; set earlier, the ratio
    // would scale the drawing a second time.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon appIcon(AppIcon icon, const QColor& color, int size)
{
    QIcon result;
    // At size 16 this adds pixmaps of 16 and 32 pixels, from which QIcon can choose for ordinary
    // and high-density screens.
    for (qreal ratio : {1.0, 2.0}) {
        result.addPixmap(QPixmap::fromImage(appIconImage(icon, color, size, ratio)));
    }
    return result;
}

AppIconView::AppIconView(AppIcon icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIconView::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void AppIconView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    paintAppIcon(painter, QRectF(rect()), m_icon, m_color);
}

} // namespace norvale::shell
