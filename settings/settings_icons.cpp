/*
 * Paints each settings icon as strokes and small filled shapes in fixed coordinates, so one
 * drawing serves all sizes and colours. The painting routine picks the shape by enum value. The
 * two entry points after it bind that routine to one icon and hand it to the shared kit code,
 * which yields either a QIcon or a fixed-size widget. No state is kept between paints.
 */
#include "settings/settings_icons.h"

#include "kit/app_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace norvale::settings {

void paintSettingsIcon(QPainter& painter, const QRectF& rect, SettingsIcon icon, const QColor& color)
{
    // Named so that it lives until the function returns; an unnamed temporary would be destroyed
    // before the first stroke.
    const shell::IconGridScope grid(painter, rect, color, 1.8);
    switch (icon) {
    case SettingsIcon::sliders:
        // The tracks lie at y = 6, 12 and 18, with knobs at x = 9, 15 and 9, so the middle one
        // stands out to the right.
        for (int i = 0; i < 3; ++i) {
            const qreal y = 6 + i * 6;
            painter.drawLine(QPointF(4, y), QPointF(20, y));
            const qreal x = i == 1 ? 15 : 9;
            // The knob is solid, so the brush is set for it alone and cleared before the next
            // pass.
            painter.setBrush(color);
            painter.drawEllipse(QPointF(x, y), 2.2, 2.2);
            painter.setBrush(Qt::NoBrush);
        }
        break;
    case SettingsIcon::folderCopy: {
        // An open L along the left and bottom edges, the part that shows past the front folder,
        // which spans 6 to 21 across and 5 to 16 down.
        QPainterPath back;
        back.moveTo(3, 8);
        back.lineTo(3, 19);
        back.lineTo(17, 19);
        painter.drawPath(back);
        QPainterPath front;
        front.moveTo(6, 5);
        front.lineTo(11, 5);
        front.lineTo(13, 7);
        front.lineTo(21, 7);
        front.lineTo(21, 16);
        front.lineTo(6, 16);
        front.closeSubpath();
        painter.drawPath(front);
        break;
    }
    case SettingsIcon::shield: {
        QPainterPath path;
        path.moveTo(12, 3);
        path.lineTo(19, 6);
        path.lineTo(19, 11);
        // The two curves mirror each other about x = 12: matching x values add up to 24, such as
        // 19 and 5 or 16 and 8. Keep that sum when changing one side.
        path.cubicTo(19, 16, 16, 19.5, 12, 21);
        path.cubicTo(8, 19.5, 5, 16, 5, 11);
        path.lineTo(5, 6);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    case SettingsIcon::feedback: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        painter.drawPath(path);
        // The tail starts and ends on the bubble's bottom edge, y = 4 + 13 = 17.
        painter.drawLine(QPointF(7, 17), QPointF(6, 21));
        painter.drawLine(QPointF(6, 21), QPointF(11, 17));
        painter.drawLine(QPointF(12, 7.5), QPointF(12, 11.5));
        painter.drawPoint(QPointF(12, 14));
        break;
    }
    case SettingsIcon::info:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        painter.drawPoint(QPointF(12, 7.8));
        break;
    case SettingsIcon::network:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawEllipse(QRectF(8, 3, 8, 18));
        painter.drawLine(QPointF(3, 12), QPointF(21, 12));
        // At 4.5 units from the centre a circle of radius 9 is about 7.8 wide on each side, so
        // reaching 7.5 keeps these lines just inside the ring.
        painter.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        painter.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
        break;
    case SettingsIcon::audioFile: {
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        painter.drawPath(page);
        painter.drawLine(QPointF(13, 10), QPointF(13, 16));
        painter.drawLine(QPointF(13, 10), QPointF(16, 11));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(11.5, 16.5), 1.8, 1.5);
        break;
    }
    case SettingsIcon::download:
        painter.drawLine(QPointF(12, 4), QPointF(12, 15));
        painter.drawLine(QPointF(7.5, 10.5), QPointF(12, 15));
        painter.drawLine(QPointF(16.5, 10.5), QPointF(12, 15));
        painter.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
        break;
    case SettingsIcon::remove:
    case SettingsIcon::autoDelete: {
        // Both bins share this code; the clock variant is narrower to leave room at the lower
        // right. Its lid runs from 4 to 17 instead of 4 to 20, and its handle from 9 to 11 instead
        // of 9 to 14.
        const bool clock = icon == SettingsIcon::autoDelete;
        const qreal right = clock ? 15 : 18;
        painter.drawLine(QPointF(4, 6.5), QPointF(right + 2, 6.5));
        painter.drawLine(QPointF(9, 4), QPointF(right - 4, 4));
        QPainterPath bin;
        // Left open at the top, where the lid line at the same y = 6.5 closes it.
        bin.moveTo(6, 6.5);
        bin.lineTo(7, 20);
        bin.lineTo(right - 1, 20);
        bin.lineTo(right, 6.5);
        painter.drawPath(bin);
        if (clock) {
            painter.drawEllipse(QPointF(18, 16), 4, 4);
            painter.drawLine(QPointF(18, 14), QPointF(18, 16));
            painter.drawLine(QPointF(18, 16), QPointF(19.5, 17));
        }
        break;
    }
    case SettingsIcon::back:
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        painter.drawLine(QPointF(5, 12), QPointF(11, 6));
        painter.drawLine(QPointF(5, 12), QPointF(11, 18));
        break;
    case SettingsIcon::chevronRight:
        painter.drawLine(QPointF(9.5, 6), QPointF(15.5, 12));
        painter.drawLine(QPointF(15.5, 12), QPointF(9.5, 18));
        break;
    }
}

QIcon settingsIcon(SettingsIcon icon, const QColor& color, int size)
{
    return shell::paintedIcon(size, color, shell::iconPainter(paintSettingsIcon, icon));
}

// The icon is bound into the painter here and also kept in m_icon for the accessor, so changing
// m_icon later would not change what is drawn.
SettingsIconView::SettingsIconView(SettingsIcon icon, int size, const QColor& color, QWidget* parent)
    : shell::PaintedIconView(size, color, shell::iconPainter(paintSettingsIcon, icon), parent), m_icon(icon)
{
}

} // namespace norvale::settings
