/*
 * Paints a rounded highlight behind a child widget and turns a click into a callback. The base
 * class supplies the hover level and the click signal; the constructor wires up the callback, and
 * painting reads the level. Qt draws a child after its parent, so the child stays on top.
 */
#include "kit/widgets/hover_builder.h"

#include "kit/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace norvale::kit {

HoverBuilder::HoverBuilder(QWidget* child, std::function<void()> onTap, qreal borderRadius,
                           std::optional<QColor> hoverColor, QWidget* parent)
    : Pressable(parent), m_child(child), m_borderRadius(borderRadius),
      m_hoverColor(hoverColor.value_or(withOpacity(appThemeOf(parent).scheme.onSurface, 0.04)))
{
    setFocusRingRadius(borderRadius);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child != nullptr) {
        layout->addWidget(m_child);
    }
    // Without a callback nothing is connected, since calling an empty std::function throws.
    if (onTap) {
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }
}

void HoverBuilder::paintEvent(QPaintEvent* /*event*/)
{
    if (hoverLevel() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_borderRadius, m_borderRadius);
    painter.fillPath(shape, withOpacity(m_hoverColor, hoverLevel()));
}

} // namespace norvale::kit
