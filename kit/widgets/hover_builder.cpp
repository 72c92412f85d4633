#include "kit/widgets/hover_builder.h"

#include "kit/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace norvale::kit {

HoverBuilder::HoverBuilder(QWidget* child, std::function<void()> onTap, qreal borderRadius,
                           std::optional<QColor> hoverColor, QWidget* parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)), m_borderRadius(borderRadius),
      m_hoverColor(hoverColor.value_or(withOpacity(appThemeOf(parent).scheme.onSurface, 0.04))),
      m_fade(new QVariantAnimation(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child != nullptr) {
        layout->addWidget(m_child);
    }
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_fade->setDuration(100);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_level = value.toReal();
        update();
    });
}

void HoverBuilder::setHovered(bool hovered)
{
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    m_fade->stop();
    m_fade->setStartValue(m_level);
    m_fade->setEndValue(hovered ? 1.0 : 0.0);
    m_fade->start();
    Q_EMIT hoveredChanged(hovered);
}

void HoverBuilder::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void HoverBuilder::leaveEvent(QEvent* event)
{
    setHovered(false);
    m_pressed = false;
    QWidget::leaveEvent(event);
}

void HoverBuilder::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HoverBuilder::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped) {
        event->accept();
        if (m_onTap) {
            m_onTap();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HoverBuilder::paintEvent(QPaintEvent* /*event*/)
{
    if (m_level <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_borderRadius, m_borderRadius);
    painter.fillPath(shape, withOpacity(m_hoverColor, m_level));
}

} // namespace norvale::kit
