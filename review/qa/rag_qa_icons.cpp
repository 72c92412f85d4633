/*
 * Builds an icon as one filled path on a 24 by 24 grid and paints it in a single colour. Outlines
 * become filled shapes first, so that they can be united with or cut out of one another before
 * anything is drawn. paintRagQaIcon fits the path to the caller's rectangle; the QIcon factory and
 * the view widget both pass on that same function, so a shape is described in one place.
 */
#include "review/qa/rag_qa_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace norvale::review {

namespace {

QPainterPath strokeOf(const QPainterPath& line, qreal width)
{
    return shell::roundStroke(line, width);
}

// The pointer's base lies half a unit inside the box, so the union leaves no seam. For the front
// chat bubble, whose bottom is at 18, the base runs from (6, 17.5) to (10, 17.5).
QPainterPath bubble(const QRectF& box, QPointF tail)
{
    QPainterPath path;
    path.addRoundedRect(box, 3, 3);
    QPainterPath pointer;
    pointer.moveTo(box.left() + 3, box.bottom() - 0.5);
    pointer.lineTo(tail);
    pointer.lineTo(box.left() + 7, box.bottom() - 0.5);
    pointer.closeSubpath();
    return path.united(pointer);
}

QPainterPath iconPath(RagQaIcon icon)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (icon) {
    case RagQaIcon::chat: {
        const QPainterPath back = bubble(QRectF(8, 3, 13, 10), QPointF(19, 16));
        const QPainterPath front = bubble(QRectF(3, 8, 13, 10), QPointF(4, 21.5));
        // The front bubble is cut from the back one before stroking, so the cut edge is stroked
        // too, right under the front bubble's own outline.
        path = strokeOf(back.subtracted(front), 1.8).united(strokeOf(front, 1.8));
        break;
    }
    case RagQaIcon::thinking: {
        // A light bulb with rays.
        QPainterPath bulb;
        bulb.moveTo(9.5, 17);
        bulb.lineTo(9.5, 15.2);
        bulb.cubicTo(7.4, 14, 6, 11.9, 6, 9.5);
        bulb.cubicTo(6, 6.2, 8.7, 3.5, 12, 3.5);
        bulb.cubicTo(15.3, 3.5, 18, 6.2, 18, 9.5);
        bulb.cubicTo(18, 11.9, 16.6, 14, 14.5, 15.2);
        bulb.lineTo(14.5, 17);
        bulb.closeSubpath();
        QPainterPath base;
        base.moveTo(9.5, 19.5);
        base.lineTo(14.5, 19.5);
        base.moveTo(10.5, 22);
        base.lineTo(13.5, 22);
        QPainterPath spark;
        spark.moveTo(12, 7.5);
        spark.lineTo(10.5, 10.5);
        spark.lineTo(13.5, 10.5);
        spark.lineTo(12, 13.5);
        path = strokeOf(bulb, 1.8).united(strokeOf(base, 1.8)).united(strokeOf(spark, 1.4));
        break;
    }
    case RagQaIcon::send: {
        path.moveTo(3, 11);
        path.lineTo(21, 3);
        path.lineTo(14, 21);
        path.lineTo(11, 13.5);
        path.closeSubpath();
        QPainterPath fold;
        fold.moveTo(11, 13.5);
        fold.lineTo(21, 3);
        // Cuts the fold out as a gap, so whatever lies behind the icon shows through.
        path = path.subtracted(strokeOf(fold, 1.4));
        break;
    }
    case RagQaIcon::copy: {
        QPainterPath back;
        back.addRoundedRect(QRectF(8.5, 3, 12, 13), 2, 2);
        QPainterPath front;
        front.addRoundedRect(QRectF(3.5, 8, 12, 13), 2, 2);
        // Here the back outline is stroked first and then cut, so it simply stops at the front
        // sheet.
        path = strokeOf(back, 1.8).subtracted(front).united(strokeOf(front, 1.8));
        break;
    }
    case RagQaIcon::link: {
        QPainterPath first;
        first.addRoundedRect(QRectF(2.5, 8.5, 11, 7), 3.5, 3.5);
        QPainterPath second;
        second.addRoundedRect(QRectF(10.5, 8.5, 11, 7), 3.5, 3.5);
        QTransform turn;
        // Points go through these calls last to first: centre to origin, turn, and back, which
        // leaves (12, 12) in place. The right end (21.5, 12) lands near (18.7, 5.3), so the chain
        // rises to the right.
        turn.translate(12, 12);
        turn.rotate(-45);
        turn.translate(-12, -12);
        path = turn.map(strokeOf(first, 1.8).united(strokeOf(second, 1.8)));
        break;
    }
    }
    return path;
}

} // namespace

void paintRagQaIcon(QPainter& painter, const QRectF& rect, RagQaIcon icon, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // In a 48-pixel square one grid unit is 2 pixels; a rectangle that is not square stretches the
    // icon.
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(iconPath(icon));
    painter.restore();
}

QIcon ragQaIcon(RagQaIcon icon, const QColor& color, int size)
{
    return shell::paintedIcon(size, color, shell::iconPainter(paintRagQaIcon, icon));
}

RagQaIconView::RagQaIconView(RagQaIcon icon, int size, const QColor& color, QWidget* parent)
    : shell::PaintedIconView(size, color, shell::iconPainter(paintRagQaIcon, icon), parent), m_icon(icon)
{
}

} // namespace norvale::review
