#include "kit/app_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <utility>

namespace norvale::shell {

namespace {

// A four-pointed star centred at `centre` with arms of length `radius`.
QPainterPath starPath(QPointF centre, qreal radius)
{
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

// The filled outline of `icon` on the 24-unit grid.
QPainterPath iconPath(AppIcon icon)
{
    QPainterPath path;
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
        path = disc.subtracted(roundStroke(tick, 2.2));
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
        path = outer.subtracted(inner).united(mountain);
        break;
    }
    case AppIcon::close: {
        QPainterPath cross;
        cross.moveTo(6.5, 6.5);
        cross.lineTo(17.5, 17.5);
        cross.moveTo(17.5, 6.5);
        cross.lineTo(6.5, 17.5);
        path = roundStroke(cross, 2.2);
        break;
    }
    case AppIcon::checklist: {
        QPainterPath marks;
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
        path = roundStroke(marks, 2);
        break;
    }
    case AppIcon::home: {
        QPainterPath lines;
        lines.moveTo(3.5, 11.5);
        lines.lineTo(12, 4);
        lines.lineTo(20.5, 11.5);
        lines.moveTo(6, 10);
        lines.lineTo(6, 20);
        lines.lineTo(18, 20);
        lines.lineTo(18, 10);
        lines.moveTo(10, 20);
        lines.lineTo(10, 14.5);
        lines.lineTo(14, 14.5);
        lines.lineTo(14, 20);
        path = roundStroke(lines, 1.8);
        break;
    }
    case AppIcon::history: {
        QPainterPath lines;
        const QRectF face(4, 4, 16, 16);
        lines.arcMoveTo(face, 160);
        lines.arcTo(face, 160, -320);
        lines.moveTo(12, 8);
        lines.lineTo(12, 12);
        lines.lineTo(15, 14);
        path = roundStroke(lines, 1.8);
        // The arrow head where the turn begins.
        QPainterPath head;
        head.moveTo(1.6, 12.2);
        head.lineTo(7.2, 12.2);
        head.lineTo(4.4, 15.4);
        head.closeSubpath();
        path = path.united(head);
        break;
    }
    case AppIcon::questionAnswer: {
        QPainterPath front;
        front.addRoundedRect(QRectF(9.5, 9.5, 11, 8), 2.5, 2.5);
        QPainterPath frontTail;
        frontTail.moveTo(17, 17.5);
        frontTail.lineTo(20, 20.5);
        frontTail.lineTo(20, 16);
        QPainterPath back;
        back.addRoundedRect(QRectF(3.5, 3.5, 12, 9), 2.5, 2.5);
        QPainterPath backTail;
        backTail.moveTo(6.5, 12.5);
        backTail.lineTo(3.5, 15.5);
        backTail.lineTo(3.5, 11);
        QPainterPath frontArea;
        frontArea.addRoundedRect(QRectF(8.6, 8.6, 12.8, 9.8), 3, 3);
        const QPainterPath backLines = roundStroke(back, 1.7).united(roundStroke(backTail, 1.7));
        path = backLines.subtracted(frontArea)
                   .united(roundStroke(front, 1.7))
                   .united(roundStroke(frontTail, 1.7));
        break;
    }
    case AppIcon::settings: {
        QPainterPath outer;
        outer.addEllipse(QPointF(12, 12), 7, 7);
        QPainterPath inner;
        inner.addEllipse(QPointF(12, 12), 5.4, 5.4);
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            QTransform turn;
            turn.translate(12, 12);
            turn.rotate(45.0 * i);
            QPainterPath tooth;
            tooth.addRoundedRect(QRectF(-1.4, -10, 2.8, 4), 0.8, 0.8);
            teeth.addPath(turn.map(tooth));
        }
        QPainterPath hub;
        hub.addEllipse(QPointF(12, 12), 2.6, 2.6);
        path = outer.subtracted(inner).united(teeth.subtracted(inner)).united(roundStroke(hub, 1.6));
        break;
    }
    case AppIcon::add: {
        QPainterPath cross;
        cross.moveTo(12, 5);
        cross.lineTo(12, 19);
        cross.moveTo(5, 12);
        cross.lineTo(19, 12);
        path = roundStroke(cross, 2.2);
        break;
    }
    case AppIcon::uploadFile: {
        QPainterPath page;
        page.moveTo(14, 3.5);
        page.lineTo(6.5, 3.5);
        page.lineTo(6.5, 20.5);
        page.lineTo(17.5, 20.5);
        page.lineTo(17.5, 7);
        page.lineTo(14, 3.5);
        page.lineTo(14, 7);
        page.lineTo(17.5, 7);
        page.moveTo(12, 17.5);
        page.lineTo(12, 10.5);
        page.moveTo(9.3, 13.2);
        page.lineTo(12, 10.5);
        page.lineTo(14.7, 13.2);
        path = roundStroke(page, 1.7);
        break;
    }
    case AppIcon::personOutline:
    case AppIcon::person: {
        QPainterPath head;
        head.addEllipse(QPointF(12, 8), 3.8, 3.8);
        QPainterPath body;
        body.moveTo(4.5, 20);
        body.cubicTo(4.5, 15.5, 8, 13.8, 12, 13.8);
        body.cubicTo(16, 13.8, 19.5, 15.5, 19.5, 20);
        body.closeSubpath();
        if (icon == AppIcon::person) {
            path = head.united(body);
        } else {
            path = roundStroke(head, 1.7).united(roundStroke(body, 1.7));
        }
        break;
    }
    case AppIcon::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(4.2, 18.5, 2.5, 16.6, 2.5, 14.3);
        cloud.cubicTo(2.5, 12.1, 4.2, 10.4, 6.3, 10.2);
        cloud.cubicTo(7.1, 7.2, 9.4, 5.5, 12.2, 5.5);
        cloud.cubicTo(15.6, 5.5, 18.2, 8, 18.5, 11.2);
        cloud.cubicTo(20.3, 11.5, 21.5, 13, 21.5, 14.8);
        cloud.cubicTo(21.5, 16.9, 19.9, 18.5, 17.8, 18.5);
        cloud.closeSubpath();
        cloud.moveTo(4, 4);
        cloud.lineTo(20, 20);
        path = roundStroke(cloud, 1.7);
        break;
    }
    case AppIcon::chevronRight: {
        QPainterPath angle;
        angle.moveTo(9.5, 6);
        angle.lineTo(15.5, 12);
        angle.lineTo(9.5, 18);
        path = roundStroke(angle, 2);
        break;
    }
    }
    return path;
}

} // namespace

QPainterPath roundStroke(const QPainterPath& line, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

IconGridScope::IconGridScope(QPainter& painter, const QRectF& rect, const QColor& color, qreal strokeWidth)
    : m_painter(painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

IconGridScope::~IconGridScope()
{
    m_painter.restore();
}

void paintAppIcon(QPainter& painter, const QRectF& rect, AppIcon icon, const QColor& color)
{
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
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintAppIcon(painter, QRectF(0, 0, pixels, pixels), icon, color);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon paintedIcon(int size, const IconPainter& paint, std::initializer_list<qreal> ratios)
{
    QIcon result;
    for (const qreal ratio : ratios) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size));
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

QIcon paintedIcon(int size, const QColor& color, const TintedIconPainter& paint,
                  std::initializer_list<qreal> ratios)
{
    return paintedIcon(
        size, [&](QPainter& painter, const QRectF& rect) { paint(painter, rect, color); }, ratios);
}

QIcon appIcon(AppIcon icon, const QColor& color, int size)
{
    QIcon result;
    for (qreal ratio : {1.0, 2.0}) {
        result.addPixmap(QPixmap::fromImage(appIconImage(icon, color, size, ratio)));
    }
    return result;
}

PaintedIconView::PaintedIconView(int size, const QColor& color, TintedIconPainter paint, QWidget* parent)
    : QWidget(parent), m_paint(std::move(paint)), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedIconView::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void PaintedIconView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    m_paint(painter, QRectF(rect()), m_color);
}

AppIconView::AppIconView(AppIcon icon, int size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIconView::setIcon(AppIcon icon)
{
    if (icon != m_icon) {
        m_icon = icon;
        update();
    }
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
