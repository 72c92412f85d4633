#pragma once

#include "kit/widgets/pressable.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace norvale::kit {

// Makes a clickable row of `child`: while the pointer is over it, the child is drawn on a light
// highlight (the hover colour, or the on-surface colour at 4 %) with rounded corners, fading in and
// out over 100 ms; a click runs `onTap`; the pointer shows the click cursor. The hovered flag is
// reported through hoveredChanged so the child can restyle itself.
class HoverBuilder : public Pressable {
    Q_OBJECT
public:
    HoverBuilder(QWidget* child, std::function<void()> onTap, qreal borderRadius = 0,
                 std::optional<QColor> hoverColor = std::nullopt, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QColor hoverColor() const { return m_hoverColor; }
    // How far the highlight has faded in, 0 to 1.
    qreal highlightLevel() const { return hoverLevel(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    qreal m_borderRadius;
    QColor m_hoverColor;
};

} // namespace norvale::kit
