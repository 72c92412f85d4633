#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QString>

class QVariantAnimation;

namespace norvale::kit {

// The kit's one pressable piece: a button with no look of its own. Rows, cards, tiles and the small
// painted buttons derive from it (or it is the click area around their content) and keep only their
// painting, which reads isHovered() or hoverLevel(), isDown() and isChecked().
// - Hover: isHovered() follows the pointer at once; hoverLevel() fades from 0 to 1 and back over
//   100 ms; hoveredChanged reports each change.
// - Mouse: a left press shows isDown(); the release inside emits clicked, a release outside nothing.
//   Other buttons go on to the parent, unless secondary clicks are reported: then a right click is
//   taken here and its release emits secondaryClicked with the pointer's global position.
// - Keyboard: it takes the focus by Tab (a click leaves the focus where it was); Space, Enter and
//   Return activate it; while it has the focus it wears the kit's focus ring (its corners follow
//   setFocusRingRadius). Disabled, it takes no input.
// - Accessibility: the role is Button unless set otherwise (a list item, a page tab); the name is the
//   accessible name when one is set, else the visible label. A page tab or a list item is read as
//   selectable, and as selected while it is the current one of its group (setSelected).
// It draws nothing of its own and shows the pointing-hand cursor.
class Pressable : public QAbstractButton {
    Q_OBJECT
public:
    explicit Pressable(QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // How far the hover has faded in, 0 to 1.
    qreal hoverLevel() const { return m_hoverLevel; }

    // The visible label, when there is one: the accessible name unless another is set. Plain text
    // (no mnemonic), unlike QAbstractButton's text.
    QString label() const { return m_label; }
    void setLabel(const QString& label);

    QAccessible::Role accessibleRole() const { return m_role; }
    void setAccessibleRole(QAccessible::Role role);

    // The current one of its group: the open page's sidebar entry, the shown settings section.
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal focusRingRadius() const { return m_focusRingRadius; }
    void setFocusRingRadius(qreal radius);

    bool reportsSecondaryClicks() const { return m_reportsSecondary; }
    void setReportsSecondaryClicks(bool reports) { m_reportsSecondary = reports; }

Q_SIGNALS:
    void hoveredChanged(bool hovered);
    void secondaryClicked(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_label;
    QAccessible::Role m_role = QAccessible::Button;
    bool m_reportsSecondary = false;
    bool m_selected = false;
    qreal m_focusRingRadius = 8;
    bool m_hovered = false;
    qreal m_hoverLevel = 0;
    QVariantAnimation* m_fade;
};

} // namespace norvale::kit
