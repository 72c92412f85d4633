/*
 * Paints a filled circle with an optional centred text; the setters store a value and schedule a
 * repaint, and paintEvent reads them all.
 */
#include "kit/widgets/color_dot.h"

#include <QPainter>

namespace norvale::kit {

ColorDot::ColorDot(int diameter, const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setFixedSize(diameter, diameter);
}

void ColorDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ColorDot::setText(const QString& text, const QColor& textColor)
{
    m_text = text;
    m_textColor = textColor;
    update();
}

void ColorDot::setScale(qreal scale)
{
    m_scale = scale;
    update();
}

void ColorDot::setFillOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void ColorDot::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Scale shrinks the radius about a fixed centre: a width of 20 at scale 0.5 gives a radius of
    // 5. The text keeps its font size, but fades with the circle because the painter's opacity
    // covers both.
    const qreal radius = width() / 2.0 * m_scale;
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
    if (!m_text.isEmpty()) {
        painter.setPen(m_textColor);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }
}

} // namespace norvale::kit
