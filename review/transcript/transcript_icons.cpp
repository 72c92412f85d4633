/*
 * Draws five small icons with QPainter and wraps them as QIcons. The pencil, the arrow and the
 * magnifier are given as strokes on a 24 by 24 grid scaled to the shorter side of the target
 * rectangle, so one set of coordinates serves any size, while the stars are computed from the
 * rectangle's centre. The QIcon variant passes the paint function itself to the kit's helper, so
 * both ways share one drawing.
 */
#include "review/transcript/transcript_icons.h"

#include "kit/app_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace norvale::review {

namespace {

// Ten points 36 degrees apart alternate between the outer and the inner radius, starting straight
// up. In a 24 px square the radii are 11.52 and about 4.84. A five-pointed star reaches further
// above its centre than below it, so the points move down by 6 % of the outer radius, here about
// 0.7 px, to look centred.
QPainterPath starPath(const QRectF& rect)
{
    const QPointF centre = rect.center();
    const double outer = std::min(rect.width(), rect.height()) * 0.48;
    const double inner = outer * 0.42;
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(centre.x() + radius * std::cos(angle),
                            centre.y() + radius * std::sin(angle) + outer * 0.06);
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

} // namespace

void paintTranscriptIcon(QPainter& painter, const QRectF& rect, TranscriptIcon icon, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = std::min(rect.width(), rect.height()) / 24.0;
    // The stroke scales with the icon but stops at 1.2: a 24 px icon gets 1.8, a 16 px one exactly
    // 1.2, and smaller ones keep 1.2 so the lines stay visible.
    QPen pen(color, std::max(1.2, 1.8 * unit), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The grid starts at the top left corner, so in a rectangle that is not square these icons sit
    // at the left or top, while the stars stay centred.
    const auto at = [&](double x, double y) {
        return QPointF(rect.left() + x * unit, rect.top() + y * unit);
    };
    switch (icon) {
    case TranscriptIcon::starFilled:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(starPath(rect));
        break;
    case TranscriptIcon::starOutline:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half of the stroke falls outside the path, so the outline is drawn one grid unit further
        // in than the filled star.
        painter.drawPath(starPath(rect.adjusted(unit, unit, -unit, -unit)));
        break;
    case TranscriptIcon::edit: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath pencil;
        pencil.moveTo(at(4, 20));
        pencil.lineTo(at(4.5, 16));
        pencil.lineTo(at(15.5, 5));
        pencil.lineTo(at(19, 8.5));
        pencil.lineTo(at(8, 19.5));
        pencil.closeSubpath();
        painter.drawPath(pencil);
        painter.drawLine(at(13, 7.5), at(16.5, 11));
        break;
    }
    case TranscriptIcon::undo: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath arc;
        arc.moveTo(at(5, 10));
        arc.lineTo(at(15, 10));
        arc.cubicTo(at(22, 10), at(22, 19), at(15, 19));
        arc.lineTo(at(9, 19));
        painter.drawPath(arc);
        painter.drawLine(at(5, 10), at(9, 6));
        painter.drawLine(at(5, 10), at(9, 14));
        break;
    }
    case TranscriptIcon::findReplace:
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(at(3, 3), at(15, 15)));
        painter.drawLine(at(13.5, 13.5), at(20, 20));
        painter.drawLine(at(6.5, 9), at(11.5, 9));
        break;
    }
    painter.restore();
}

QIcon transcriptIcon(TranscriptIcon icon, const QColor& color, int size)
{
    return shell::paintedIcon(size, color, shell::iconPainter(paintTranscriptIcon, icon));
}

} // namespace norvale::review
