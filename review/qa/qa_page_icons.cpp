/*
 * Draws the Q&A page's icons as vector strokes and wraps them as QIcon. qaPageIcon binds the
 * chosen icon to paintQaPageIcon and hands that painter to the shell's helpers, so a direct paint
 * call and an icon of a requested size share one set of coordinates.
 */
#include "review/qa/qa_page_icons.h"

#include "kit/app_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace norvale::review {

void paintQaPageIcon(QPainter& painter, const QRectF& rect, QaPageIcon icon, const QColor& color)
{
    // Kept in a named local so that it lives until the function returns; a temporary would be gone
    // before the first stroke.
    const shell::IconGridScope grid(painter, rect, color, 2.0);
    switch (icon) {
    case QaPageIcon::edit: {
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(4.8, 16);
        pencil.lineTo(15.5, 5.3);
        pencil.lineTo(18.7, 8.5);
        pencil.lineTo(8, 19.2);
        pencil.closeSubpath();
        painter.drawPath(pencil);
        painter.drawLine(QPointF(13.5, 7.3), QPointF(16.7, 10.5));
        break;
    }
    case QaPageIcon::trash:
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        painter.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        painter.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        painter.drawRoundedRect(QRectF(6, 6.5, 12, 14), 1.5, 1.5);
        painter.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
        painter.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
        break;
    case QaPageIcon::search:
        painter.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        painter.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case QaPageIcon::more:
        // The dots are filled discs: with the pen left on, its stroke would widen each one beyond
        // its radius of 2.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const qreal x : {5.0, 12.0, 19.0}) {
            painter.drawEllipse(QPointF(x, 12), 2, 2);
        }
        break;
    case QaPageIcon::collapseLeft:
    case QaPageIcon::expandRight: {
        const bool left = icon == QaPageIcon::collapseLeft;
        for (const qreal x : {7.0, 13.0}) {
            QPainterPath angle;
            // For x = 7, pointing left puts the tip at 7 and the open ends at 12; pointing right
            // swaps them.
            const qreal tip = left ? x : x + 5;
            const qreal back = left ? x + 5 : x;
            angle.moveTo(back, 6);
            angle.lineTo(tip, 12);
            angle.lineTo(back, 18);
            painter.drawPath(angle);
        }
        break;
    }
    }
}

QIcon qaPageIcon(QaPageIcon icon, const QColor& color, int size)
{
    return shell::paintedIcon(size, color, shell::iconPainter(paintQaPageIcon, icon));
}

} // namespace norvale::review
