/*
 * Draws the header's icons as vector paths on a 24-unit grid and scales them to the rectangle
 * asked for. Lines are first turned into outlines, so each path built here is painted with a plain
 * fill in one colour. iconPath() covers the icons that are a single path; paintPostMeetingIcon()
 * draws the filled chat icon itself, in two layers, and passes the outlined chat and the link on
 * to the question-answering icons. postMeetingIcon() wraps the same painter in a QIcon.
 */
#include "review/postmeeting/post_meeting_icons.h"

#include "kit/app_icons.h"
#include "review/qa/rag_qa_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace norvale::review {

namespace {

QPainterPath stroked(const QPainterPath& line, qreal width = 1.8)
{
    return shell::roundStroke(line, width);
}

// Leaves the line open; callers that need a closed shape call closeSubpath() themselves. The first
// point must be a moveTo, or the line would start at the origin.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first) {
            path.moveTo(p);
            first = false;
        } else {
            path.lineTo(p);
        }
    }
    return path;
}

// The step from (14, 3) to (19, 8) cuts off the top right corner of the page.
QPainterPath page()
{
    QPainterPath path;
    path.moveTo(6, 3);
    path.lineTo(14, 3);
    path.lineTo(19, 8);
    path.lineTo(19, 21);
    path.lineTo(6, 21);
    path.closeSubpath();
    return path;
}

QPainterPath pageLines()
{
    QPainterPath lines;
    lines.addPath(polyline({{9, 12}, {16, 12}}));
    lines.addPath(polyline({{9, 15}, {16, 15}}));
    lines.addPath(polyline({{9, 18}, {13.5, 18}}));
    return lines;
}

QPainterPath iconPath(PostMeetingIcon icon)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (icon) {
    case PostMeetingIcon::chevronLeft:
        return stroked(polyline({{15, 5}, {8, 12}, {15, 19}}), 2.0);
    case PostMeetingIcon::pencil: {
        QPainterPath body = polyline({{4, 20}, {5, 15.5}, {15.5, 5}, {19, 8.5}, {8.5, 19}});
        body.closeSubpath();
        body.addPath(polyline({{13.5, 7}, {17, 10.5}}));
        return stroked(body);
    }
    case PostMeetingIcon::document:
        return stroked(page()).united(stroked(pageLines()));
    case PostMeetingIcon::documentFilled: {
        // Uniting the page with its own outline gives the filled icon the same outer edge as the
        // outlined one, so the icon keeps its size when the two are exchanged.
        QPainterPath filled = page().united(stroked(page()));
        return filled.subtracted(stroked(pageLines(), 1.6));
    }
    case PostMeetingIcon::download: {
        path.addPath(polyline({{12, 3.5}, {12, 15}}));
        path.addPath(polyline({{7, 10}, {12, 15}, {17, 10}}));
        path.addPath(polyline({{4, 16}, {4, 20}, {20, 20}, {20, 16}}));
        return stroked(path);
    }
    case PostMeetingIcon::share: {
        QPainterPath dots;
        dots.addEllipse(QPointF(17.5, 5.5), 2.6, 2.6);
        dots.addEllipse(QPointF(6.5, 12), 2.6, 2.6);
        dots.addEllipse(QPointF(17.5, 18.5), 2.6, 2.6);
        QPainterPath joins;
        // The joins end at the rims, not the centres, so the rings stay open: (8.8, 10.7) is about
        // 2.64 units from the centre (6.5, 12) of a dot with radius 2.6.
        joins.addPath(polyline({{8.8, 10.7}, {15.2, 6.9}}));
        joins.addPath(polyline({{8.8, 13.3}, {15.2, 17.1}}));
        return stroked(dots).united(stroked(joins));
    }
    case PostMeetingIcon::arrowForward: {
        path.addPath(polyline({{4, 12}, {19, 12}}));
        path.addPath(polyline({{13, 6}, {19, 12}, {13, 18}}));
        return stroked(path, 2.0);
    }
    case PostMeetingIcon::table: {
        QPainterPath grid;
        grid.addRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
        grid.addPath(polyline({{4, 10}, {20, 10}}));
        grid.addPath(polyline({{4, 14.5}, {20, 14.5}}));
        grid.addPath(polyline({{10, 10}, {10, 19}}));
        return stroked(grid);
    }
    // Painted by paintPostMeetingIcon() before it would come here; the path stays empty for them.
    case PostMeetingIcon::chat:
    case PostMeetingIcon::chatFilled:
    case PostMeetingIcon::link:
        break;
    }
    return path;
}

} // namespace

void paintPostMeetingIcon(QPainter& painter, const QRectF& rect, PostMeetingIcon icon, const QColor& color)
{
    if (icon == PostMeetingIcon::chat || icon == PostMeetingIcon::link) {
        paintRagQaIcon(painter, rect, icon == PostMeetingIcon::chat ? RagQaIcon::chat : RagQaIcon::link,
                       color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    if (icon == PostMeetingIcon::chatFilled) {
        QPainterPath back;
        back.addRoundedRect(QRectF(8, 3, 13, 10), 3, 3);
        QPainterPath front;
        front.addRoundedRect(QRectF(3, 8, 13, 10), 3, 3);
        // The tail starts at y = 17.5, inside the bubble that ends at 18, so the union below is
        // one shape without a seam.
        QPainterPath tail = polyline({{5, 17.5}, {4, 21.5}, {9, 17.5}});
        tail.closeSubpath();
        front = front.united(tail);
        // The overlap, x 8 to 16 and y 8 to 13, is taken out of the back bubble before stroking,
        // so its outline stops at the front one.
        painter.fillPath(stroked(back.subtracted(front)), color);
        painter.fillPath(front.united(stroked(front)), color);
    } else {
        painter.fillPath(iconPath(icon), color);
    }
    painter.restore();
}

QIcon postMeetingIcon(PostMeetingIcon icon, const QColor& color, int size)
{
    return shell::paintedIcon(size, color, shell::iconPainter(paintPostMeetingIcon, icon));
}

} // namespace norvale::review
