/*
 * Draws each icon from lines, arcs and filled shapes at fixed coordinates, laid out around the
 * centre (12, 12). A grid scope set up from the target rectangle and colour is in force while one
 * branch of the switch draws. Outline icons use the painter as the scope leaves it, while solid
 * ones swap the pen for a brush. The same routine serves direct painting and the building of a
 * QIcon.
 */
#include "capture/live/live_icons.h"

#include "kit/app_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace norvale::capture {

namespace {

// Ten corners, 36 degrees apart, alternate between the outer and inner radius. The first angle is
// -90 degrees, which is the top because y grows downwards. For the 20-unit square at (2, 2), outer
// is 10 and inner 4.5, so the walk starts at (12, 2) and goes on to about (14.6, 8.4). Both radii
// come from the width, so the rectangle has to be square.
QPainterPath starPath(const QRectF& r)
{
    QPainterPath path;
    const QPointF c = r.center();
    const qreal outer = r.width() / 2;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? outer : inner;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    // Adds the edge from the tenth corner back to the first; a stroked star would show a gap there
    // without it.
    path.closeSubpath();
    return path;
}

} // namespace

void paintLiveIcon(QPainter& painter, const QRectF& rect, LiveIcon icon, const QColor& color)
{
    // Named so that it lives until the function returns; an unnamed temporary would be gone before
    // the first shape is drawn.
    const shell::IconGridScope grid(painter, rect, color, 2.0);
    switch (icon) {
    case LiveIcon::mic:
    case LiveIcon::micOff:
        painter.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so this
        // is the lower half of the ellipse. Its lowest point is (12, 18), where the stem begins.
        painter.drawArc(QRectF(5, 6, 14, 12), 180 * 16, 180 * 16);
        painter.drawLine(QPointF(12, 18), QPointF(12, 21));
        if (icon == LiveIcon::micOff) {
            painter.drawLine(QPointF(4, 4), QPointF(20, 20));
        }
        break;
    case LiveIcon::pause:
        // With no pen, each bar is exactly 4 units wide; a stroke would add half its width on
        // every side.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRect(QRectF(6, 5, 4, 14));
        painter.drawRect(QRectF(14, 5, 4, 14));
        break;
    case LiveIcon::stop:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        break;
    case LiveIcon::play: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath path;
        path.moveTo(8, 5);
        path.lineTo(19, 12);
        path.lineTo(8, 19);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case LiveIcon::pauseCircle:
        painter.drawEllipse(QRectF(2.5, 2.5, 19, 19));
        painter.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
        painter.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
        break;
    case LiveIcon::star:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(starPath(QRectF(2, 2, 20, 20)));
        break;
    case LiveIcon::starOutline:
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The square is half a unit smaller on each side than the filled star's, since half of the
        // stroke falls outside the path.
        painter.drawPath(starPath(QRectF(2.5, 2.5, 19, 19)));
        break;
    case LiveIcon::soundWave:
        for (int i = 0; i < 5; ++i) {
            // Gives heights 6, 10, 14, 10, 6, each centred on y = 12; the middle bar runs from 5
            // to 19.
            const qreal h = (i == 2) ? 14 : (i % 2 ? 10 : 6);
            painter.drawLine(QPointF(4 + i * 4, 12 - h / 2), QPointF(4 + i * 4, 12 + h / 2));
        }
        break;
    case LiveIcon::arrowDown:
        painter.drawLine(QPointF(12, 4), QPointF(12, 19));
        painter.drawLine(QPointF(6, 13), QPointF(12, 19));
        painter.drawLine(QPointF(18, 13), QPointF(12, 19));
        break;
    case LiveIcon::people:
        painter.drawEllipse(QRectF(5, 4, 7, 7));
        painter.drawArc(QRectF(2, 13, 13, 12), 0, 180 * 16);
        painter.drawEllipse(QRectF(14, 6, 5, 5));
        painter.drawArc(QRectF(13, 14, 9, 9), 0, 180 * 16);
        break;
    }
}

QIcon liveIcon(LiveIcon icon, const QColor& color, int size)
{
    return shell::paintedIcon(size, color, shell::iconPainter(paintLiveIcon, icon), {2.0});
}

} // namespace norvale::capture
