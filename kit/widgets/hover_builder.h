#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace norvale::kit {

// Makes a clickable row of `child`: while the pointer is over it, the child is drawn on a light
// highlight (the hover colour, or the on-surface colour at 4 %) with rounded corners, fading in and
// out over 100 ms; a click runs `onTap`; the pointer shows the click cursor. The hovered flag is
// reported through hoveredChanged so the child can restyle itself.
class HoverBuilder : public QWidget {
    Q_OBJECT
public:
    HoverBuilder(QWidget* child, std::function<void()> onTap, qreal borderRadius = 0,
                 std::optional<QColor> hoverColor = std::nullopt, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    bool isHovered() const { return m_hovered; }
    QColor hoverColor() const { return m_hoverColor; }
    // How far the highlight has faded in, 0 to 1.
    qreal highlightLevel() const { return m_level; }

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    QWidget* m_child;
    std::function<void()> m_onTap;
    qreal m_borderRadius;
    QColor m_hoverColor;
    bool m_hovered = false;
    bool m_pressed = false;
    qreal m_level = 0;
    QVariantAnimation* m_fade;
};

} // namespace norvale::kit
