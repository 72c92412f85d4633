/*
 * Turns pointer, keyboard and focus events into button state that a derived widget can paint from,
 * and exposes that state to assistive technology. Entering or leaving restarts a short animation,
 * whose values become the hover level and trigger repaints. The accessible object keeps no copy of
 * its own: it asks the widget each time it is queried, so the setters only have to store a value
 * and, where a reader should hear of it, send an event. Activation by Return, Enter or the
 * accessible press action goes through click().
 */
#include "kit/widgets/pressable.h"

#include "kit/keyboard_focus.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace norvale::kit {

namespace {

constexpr int kHoverFadeMs = 100;

// What assistive technology sees of a pressable: its role, its name (the label when no accessible
// name is set), whether it is pressed or checked, and the press action.
class PressableAccessible : public QAccessibleWidget {
public:
    explicit PressableAccessible(Pressable* pressable) : QAccessibleWidget(pressable, QAccessible::Button) {}

    QAccessible::Role role() const override { return pressable()->accessibleRole(); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && pressable()->accessibleName().isEmpty() &&
            !pressable()->label().isEmpty()) {
            return pressable()->label();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = pressable()->isDown();
        if (pressable()->isCheckable()) {
            state.checkable = true;
            state.checked = pressable()->isChecked();
        }
        // Selection is reported for these two roles only: a pressable with the Button role stays
        // unselected here even after setSelected(true).
        const QAccessible::Role role = pressable()->accessibleRole();
        if (role == QAccessible::PageTab || role == QAccessible::ListItem) {
            state.selectable = true;
            state.selected = pressable()->isSelected();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (pressable()->isEnabled()) {
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        // click() does nothing on a disabled button, so a press requested after the widget was
        // disabled has no effect.
        if (action == pressAction()) {
            pressable()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    Pressable* pressable() const { return static_cast<Pressable*>(widget()); }
};

// Qt asks with the class name of the object and then of each base class, so a subclass with its
// own meta-object is still matched once the search reaches Pressable. Returning null lets the
// search go on.
QAccessibleInterface* pressableAccessibleFactory(const QString& className, QObject* object)
{
    if (object != nullptr && object->isWidgetType() &&
        className == QLatin1String(Pressable::staticMetaObject.className())) {
        return new PressableAccessible(static_cast<Pressable*>(object));
    }
    return nullptr;
}

} // namespace

Pressable::Pressable(QWidget* parent) : QAbstractButton(parent), m_fade(new QVariantAnimation(this))
{
    // The initialiser of a local static runs once, so the first pressable built installs the
    // factory for all.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&pressableAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    // QAbstractButton sets up a push button's sizing and palette roles; a pressable lays out and
    // inherits its colours as any other widget does.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Must follow setSizePolicy, which sets this attribute; clearing it makes the policy count as
    // a default, not an explicit choice.
    setAttribute(Qt::WA_WState_OwnSizePolicy, false);
    setForegroundRole(QPalette::NoRole);
    setBackgroundRole(QPalette::NoRole);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    m_fade->setDuration(kHoverFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverLevel = value.toReal();
        update();
    });
}

void Pressable::setLabel(const QString& label)
{
    if (label == m_label) {
        return;
    }
    m_label = label;
    if (accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Pressable::setAccessibleRole(QAccessible::Role role)
{
    // Sends no event; role() and state() use the new value the next time they are asked.
    m_role = role;
}

void Pressable::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    update();
    // Marks which state changed, not its new value, so it is true on deselection too.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void Pressable::setFocusRingRadius(qreal radius)
{
    m_focusRingRadius = radius;
    // Without a ring yet, the stored radius is enough: focusInEvent applies it.
    if (auto* ring = findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly)) {
        ring->setRadius(radius);
    }
}

void Pressable::setHovered(bool hovered)
{
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    m_fade->stop();
    // Starts from the level reached so far, so a reversal does not jump: leaving at 0.4 fades from
    // 0.4 to 0, still over the full duration.
    m_fade->setStartValue(m_hoverLevel);
    m_fade->setEndValue(hovered ? 1.0 : 0.0);
    m_fade->start();
    update();
    Q_EMIT hoveredChanged(hovered);
}

// Needed although empty: the base class leaves paintEvent pure virtual, and a plain Pressable
// could not be created without it.
void Pressable::paintEvent(QPaintEvent* /*event*/) {}

void Pressable::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void Pressable::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void Pressable::keyPressEvent(QKeyEvent* event)
{
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; with Ctrl or Shift the
    // key goes to the base class.
    if (activates && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held key clicks once; its repeats are still accepted below, so they do not reach the
        // parent.
        if (!event->isAutoRepeat()) {
            click();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Pressable::focusInEvent(QFocusEvent* event)
{
    FocusRing::of(this)->setRadius(m_focusRingRadius);
    FocusRing::showOn(this, true);
    QAbstractButton::focusInEvent(event);
}

void Pressable::focusOutEvent(QFocusEvent* event)
{
    FocusRing::showOn(this, false);
    QAbstractButton::focusOutEvent(event);
}

void Pressable::mousePressEvent(QMouseEvent* event)
{
    // The base class ignores buttons other than the left, which would pass the press to the
    // parent.
    if (m_reportsSecondary && event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Pressable::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_reportsSecondary && event->button() == Qt::RightButton) {
        event->accept();
        Q_EMIT secondaryClicked(event->globalPosition().toPoint());
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

} // namespace norvale::kit
