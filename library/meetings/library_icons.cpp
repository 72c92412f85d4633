/*
 * Draws the icons of the library pages, either by handing them to the painters of the kit and the
 * live view or from shapes laid out here. The first switch returns for the borrowed icons, so only
 * the own ones reach the grid scope and the second switch. The own shapes use coordinates between
 * 2 and 22 and rely on the scope to fit them to the target rectangle. The icon and widget
 * factories both bind the same paint function, so their drawings stay equal.
 */
#include "library/meetings/library_icons.h"

#include "capture/live/live_icons.h"
#include "kit/app_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace norvale::library {

namespace {

// The sheet shared by audioFile and document. The outline cuts the top right corner from (14, 3)
// to (19, 8), and the two extra lines meet at (14, 8) to form the folded flap.
void drawPage(QPainter& painter)
{
    QPainterPath page;
    page.moveTo(6, 3);
    page.lineTo(14, 3);
    page.lineTo(19, 8);
    page.lineTo(19, 21);
    page.lineTo(6, 21);
    page.closeSubpath();
    painter.drawPath(page);
    painter.drawLine(QPointF(14, 3), QPointF(14, 8));
    painter.drawLine(QPointF(14, 8), QPointF(19, 8));
}

} // namespace

void paintLibraryIcon(QPainter& painter, const QRectF& rect, LibraryIcon icon, const QColor& color)
{
    // Borrowed icons get the caller's rectangle and painter as they are, before the grid scope
    // touches the painter.
    switch (icon) {
    case LibraryIcon::errorOutline:
        shell::paintAppIcon(painter, rect, shell::AppIcon::errorOutline, color);
        return;
    case LibraryIcon::uploadFile:
        shell::paintAppIcon(painter, rect, shell::AppIcon::uploadFile, color);
        return;
    case LibraryIcon::close:
        shell::paintAppIcon(painter, rect, shell::AppIcon::close, color);
        return;
    case LibraryIcon::chevronRight:
        shell::paintAppIcon(painter, rect, shell::AppIcon::chevronRight, color);
        return;
    case LibraryIcon::mic:
        capture::paintLiveIcon(painter, rect, capture::LiveIcon::mic, color);
        return;
    case LibraryIcon::pauseCircle:
        capture::paintLiveIcon(painter, rect, capture::LiveIcon::pauseCircle, color);
        return;
    default:
        break;
    }
    // A named local, so it lasts until the function ends; a temporary would be destroyed before
    // the shapes are drawn.
    const shell::IconGridScope grid(painter, rect, color, 2.0);
    switch (icon) {
    case LibraryIcon::dot:
        // Without a pen the disc keeps its diameter of 12; an outline would widen it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(6, 6, 12, 12));
        break;
    case LibraryIcon::eventNote:
        painter.drawRoundedRect(QRectF(4, 5, 16, 16), 2, 2);
        painter.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
        // The two rings start at 3, above the page's top edge at 5, and end inside it.
        painter.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        painter.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        painter.drawLine(QPointF(8, 13.5), QPointF(16, 13.5));
        painter.drawLine(QPointF(8, 17), QPointF(13, 17));
        break;
    case LibraryIcon::audioFile:
        drawPage(painter);
        painter.drawLine(QPointF(13, 11), QPointF(13, 17));
        painter.drawLine(QPointF(13, 11), QPointF(16, 12));
        // Set after the page is drawn, so that this brush fills the note's head and not the sheet.
        painter.setBrush(color);
        painter.drawEllipse(QRectF(9.5, 15.5, 3.5, 3));
        break;
    case LibraryIcon::document:
        drawPage(painter);
        painter.drawLine(QPointF(9, 12.5), QPointF(16, 12.5));
        painter.drawLine(QPointF(9, 16.5), QPointF(16, 16.5));
        break;
    case LibraryIcon::openFolder: {
        // The back is left open: it ends at (19, 11), on the upper edge of the front flap, which
        // closes the shape.
        QPainterPath back;
        back.moveTo(3, 19);
        back.lineTo(3, 6);
        back.lineTo(9, 6);
        back.lineTo(11, 8);
        back.lineTo(19, 8);
        back.lineTo(19, 11);
        painter.drawPath(back);
        QPainterPath front;
        front.moveTo(3, 19);
        front.lineTo(6, 11);
        front.lineTo(22, 11);
        front.lineTo(19, 19);
        front.closeSubpath();
        painter.drawPath(front);
        break;
    }
    case LibraryIcon::warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(triangle);
        // White stands out against the filled triangle whatever colour was asked for. The round
        // cap turns the single point below the bar into a round dot.
        painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        painter.drawPoint(QPointF(12, 17.5));
        break;
    }
    case LibraryIcon::deleteOutline:
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        painter.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        painter.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        painter.drawRoundedRect(QRectF(6.5, 6.5, 11, 14), 1.5, 1.5);
        painter.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
        painter.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
        break;
    case LibraryIcon::editOutline: {
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(5, 15.5);
        pen.lineTo(15.5, 5);
        pen.lineTo(19, 8.5);
        pen.lineTo(8.5, 19);
        pen.closeSubpath();
        painter.drawPath(pen);
        // Both ends lie on the long edges of the pencil, so the line marks off its upper end.
        painter.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
        break;
    }
    case LibraryIcon::restore:
        // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // starts at 200 degrees, near (4.5, 14.7), and runs 290 degrees clockwise to the bottom;
        // the next two lines put the arrow head at its start.
        painter.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -290 * 16);
        painter.drawLine(QPointF(4.5, 15), QPointF(3, 11.5));
        painter.drawLine(QPointF(4.5, 15), QPointF(7.5, 13));
        painter.drawLine(QPointF(12, 8), QPointF(12, 12));
        painter.drawLine(QPointF(12, 12), QPointF(15, 14));
        break;
    case LibraryIcon::arrowForward:
        painter.drawLine(QPointF(4, 12), QPointF(20, 12));
        painter.drawLine(QPointF(14, 6), QPointF(20, 12));
        painter.drawLine(QPointF(14, 18), QPointF(20, 12));
        break;
    // Every present icon has a case in one of the switches. A new one without a case would draw
    // nothing, and this default can keep the compiler from warning about it.
    default:
        break;
    }
}

QIcon libraryIcon(LibraryIcon icon, const QColor& color, int size)
{
    return shell::paintedIcon(size, color, shell::iconPainter(paintLibraryIcon, icon));
}

// The painter is bound to the icon here; m_icon only answers icon(), so changing it alone would
// not change the drawing.
LibraryIconView::LibraryIconView(LibraryIcon icon, int size, const QColor& color, QWidget* parent)
    : shell::PaintedIconView(size, color, shell::iconPainter(paintLibraryIcon, icon), parent), m_icon(icon)
{
}

} // namespace norvale::library
