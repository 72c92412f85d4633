#include "kit/keyboard_focus.h"

#include "kit/app_theme.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/pressable.h"
#include "platform/router/start_focus.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace norvale::kit {

namespace {

constexpr qreal kRingWidth = 2;
constexpr qreal kInnerLineWidth = 1.5;

bool isActivationKey(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A push or tool button that does nothing of its own on Enter.
QAbstractButton* buttonTakingEnter(QObject* object)
{
    if (qobject_cast<Pressable*>(object) != nullptr || qobject_cast<AppSwitch*>(object) != nullptr) {
        return nullptr;
    }
    if (auto* push = qobject_cast<QPushButton*>(object)) {
        return push->autoDefault() || push->isDefault() ? nullptr : push;
    }
    return qobject_cast<QToolButton*>(object);
}

// A text shown to read (a read-only text view), not one being typed in.
bool isTextToRead(const QObject* object)
{
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object)) {
        return plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(object)) {
        return rich->isReadOnly();
    }
    return false;
}

// A control other than a button that shows the ring when Tab brings the focus: a scroll area or
// list (its arrow keys scroll), a text shown to read, a label's links, a slider. Their own look of
// the focus is faint or none. A text field being typed in has its border and caret.
bool ringsOnTab(QObject* object)
{
    if (qobject_cast<QPlainTextEdit*>(object) != nullptr || qobject_cast<QTextEdit*>(object) != nullptr) {
        return isTextToRead(object);
    }
    return qobject_cast<QAbstractScrollArea*>(object) != nullptr ||
           qobject_cast<QLabel*>(object) != nullptr || qobject_cast<QAbstractSlider*>(object) != nullptr;
}

bool isTabReason(const QFocusEvent* event)
{
    return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
}

// A button turned off while it has the focus (it works: 导出, 测试连接, ...) would hand the focus on
// to the next control, where the next Enter presses something else. The focus waits on the nearest
// enabled widget holding the button instead, and goes back to the button when it is on again,
// unless the user has moved it meanwhile. A window behind a dialog (the file chooser of an export)
// moves its focus without telling: its focus when it was left stands for it.
class BusyButtonFocus {
public:
    void lostFocus(QAbstractButton* button)
    {
        m_button = button;
        m_ringShown = false;
        for (QObject* child : button->children()) {
            if (auto* ring = qobject_cast<FocusRing*>(child)) {
                m_ringShown = ring->isVisible();
            }
        }
        m_park = nullptr;
    }

    void windowActivation(QWidget* window, bool active)
    {
        m_left.removeIf([window](const Left& left) { return !left.window || left.window == window; });
        if (!active) {
            m_left.append(Left{window, window->focusWidget()});
        }
    }

    void enabledChanged(QAbstractButton* button)
    {
        if (!button->isEnabled() && button != m_button && hadFocusInLeftWindow(button)) {
            lostFocus(button);
        }
        if (button != m_button) {
            return;
        }
        if (!button->isEnabled()) {
            if (m_park) {
                return; // parked already
            }
            QWidget* holder = button->parentWidget();
            while (holder != nullptr && !holder->isEnabled()) {
                holder = holder->parentWidget();
            }
            if (holder != nullptr && holder->isVisible()) {
                m_park = holder;
                holder->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
        const QPointer<QWidget> park = std::exchange(m_park, nullptr);
        m_button = nullptr;
        if (park && platform::focusInWindowOf(park) == park && button->isVisible()) {
            button->setFocus(m_ringShown || qobject_cast<Pressable*>(button) != nullptr
                                 ? Qt::OtherFocusReason
                                 : Qt::MouseFocusReason);
        }
    }

    // The widget holding the focus for a button at work, if any.
    const QWidget* park() const { return m_park; }
    QAbstractButton* parkedButton() const { return m_park ? m_button.data() : nullptr; }

private:
    struct Left {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };

    bool hadFocusInLeftWindow(const QAbstractButton* button) const
    {
        const QWidget* window = button->window();
        return !window->isActiveWindow() && window->focusWidget() != button &&
               std::any_of(m_left.cbegin(), m_left.cend(), [window, button](const Left& left) {
                   return left.window == window && left.focus == button;
               });
    }

    QPointer<QAbstractButton> m_button;
    QPointer<QWidget> m_park;
    bool m_ringShown = false;
    QList<Left> m_left;
};

BusyButtonFocus& busyButtonFocus()
{
    static BusyButtonFocus focus;
    return focus;
}

bool enterInReadingOrder(QWidget* widget, const QWidget* from, Qt::FocusReason reason);
bool passOverFrameOfControls(QWidget* widget, Qt::FocusReason reason);

class KeyboardSupport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (auto* window = qobject_cast<QWidget*>(watched); window != nullptr && window->isWindow()) {
                busyButtonFocus().windowActivation(window, event->type() == QEvent::WindowActivate);
            }
            break;
        case QEvent::EnabledChange:
            if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                busyButtonFocus().enabledChanged(button);
            }
            break;
        case QEvent::KeyPress:
            if (watched == QApplication::focusWidget() && isActivationKey(static_cast<QKeyEvent*>(event))) {
                if (watched == busyButtonFocus().park()) {
                    return true; // the button at work has the Enter, not the dialog's main button
                }
                if (QAbstractButton* button = buttonTakingEnter(watched);
                    button != nullptr && button->isEnabled()) {
                    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
                        button->click();
                    }
                    return true;
                }
            }
            break;
        case QEvent::FocusIn:
            if (isTabReason(static_cast<QFocusEvent*>(event)) && watched->isWidgetType() &&
                enterInReadingOrder(static_cast<QWidget*>(watched), m_focusLeft,
                                    static_cast<QFocusEvent*>(event)->reason())) {
                return true; // it went on to where the page's reading order starts
            }
            if (isTabReason(static_cast<QFocusEvent*>(event)) && watched->isWidgetType() &&
                passOverFrameOfControls(static_cast<QWidget*>(watched),
                                        static_cast<QFocusEvent*>(event)->reason())) {
                return true; // it went on to the first control inside, or back past the area
            }
            if (auto* button = qobject_cast<QAbstractButton*>(watched);
                button != nullptr && qobject_cast<Pressable*>(watched) == nullptr &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
                FocusRing::showOn(button, true);
            } else if (ringsOnTab(watched) && isTabReason(static_cast<QFocusEvent*>(event))) {
                FocusRing::showOn(static_cast<QWidget*>(watched), true);
            }
            break;
        case QEvent::FocusOut:
            if (watched->isWidgetType()) {
                m_focusLeft = static_cast<QWidget*>(watched);
            }
            if (auto* button = qobject_cast<QAbstractButton*>(watched);
                button != nullptr && !button->isEnabled()) {
                busyButtonFocus().lostFocus(button);
            }
            if ((qobject_cast<QAbstractButton*>(watched) != nullptr &&
                 qobject_cast<Pressable*>(watched) == nullptr) ||
                ringsOnTab(watched)) {
                FocusRing::showOn(static_cast<QWidget*>(watched), false);
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The widget the focus left last.
    QPointer<QWidget> m_focusLeft;
};

class CtrlEnterAction : public QObject {
public:
    explicit CtrlEnterAction(QAbstractButton* action) : QObject(action), m_action(action) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
                if (m_action->isEnabled() && !key->isAutoRepeat()) {
                    m_action->click();
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton* m_action;
};

} // namespace

namespace {

bool isTabStop(const QWidget* widget, const QWidget* window)
{
    return widget->isVisibleTo(window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           widget->focusProxy() == nullptr;
}

class ReadingOrder final : public QObject {
public:
    ReadingOrder(QWidget* scope, std::function<QList<QWidget*>()> regions)
        : QObject(scope), m_regions(std::move(regions))
    {
    }

    static ReadingOrder* of(const QWidget* scope)
    {
        for (QObject* child : scope->children()) {
            if (auto* order = dynamic_cast<ReadingOrder*>(child)) {
                return order;
            }
        }
        return nullptr;
    }
    QList<QWidget*> regions() const { return m_regions(); }

private:
    std::function<QList<QWidget*>()> m_regions;
};

QList<QWidget*> focusChainOf(QWidget* window)
{
    QList<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w != window && chain.size() < 100000;
         w = w->nextInFocusChain()) {
        chain << w;
    }
    return chain;
}

// The Tab stops of `scope` in its reading order.
QList<QWidget*> readingStops(QWidget* scope, const QList<QWidget*>& chain)
{
    QList<QWidget*> stops;
    const ReadingOrder* order = ReadingOrder::of(scope);
    if (order == nullptr) {
        return stops;
    }
    QWidget* window = scope->window();
    for (const QWidget* region : order->regions()) {
        if (region == nullptr) {
            continue;
        }
        for (QWidget* w : chain) {
            if ((w == region || region->isAncestorOf(w)) && isTabStop(w, window) && !stops.contains(w)) {
                stops << w;
            }
        }
    }
    return stops;
}

// Tab into a scope kept in reading order, from outside it, lands on its first stop (Shift+Tab on
// its last): `widget` took the focus from `from` for `reason`. True when the focus went on.
bool enterInReadingOrder(QWidget* widget, const QWidget* from, Qt::FocusReason reason)
{
    QWidget* scope = widget;
    while (scope != nullptr && !scope->isWindow() && ReadingOrder::of(scope) == nullptr) {
        scope = scope->parentWidget();
    }
    if (scope == nullptr || ReadingOrder::of(scope) == nullptr ||
        (from != nullptr && (from == scope || scope->isAncestorOf(from)))) {
        return false;
    }
    const QList<QWidget*> stops = readingStops(scope, focusChainOf(scope->window()));
    if (!stops.contains(widget)) {
        return false;
    }
    QWidget* target = reason == Qt::BacktabFocusReason ? stops.last() : stops.first();
    if (target == widget) {
        return false;
    }
    target->setFocus(reason);
    return true;
}

// A scroll area round controls Tab reaches (a page's or a panel's content) is no stop of its own:
// a frame with nothing to do. Tab brought the focus to `widget` for `reason`; when it is such an
// area, the Tab goes on from it, to its first control (Shift+Tab back past it), by the area's own
// focus handling (which scrolls the control into view and keeps a page's reading order). Whether
// the content holds a control is asked now: a list may have filled since. A scroll area round
// content with nothing to focus but a text to read (a legal page: its text is a stop for its
// links, and takes the Page keys without scrolling the page) stays a stop: its arrow and Page keys
// scroll it. True when the focus went on.
bool passOverFrameOfControls(QWidget* widget, Qt::FocusReason reason)
{
    auto* area = qobject_cast<QScrollArea*>(widget);
    if (area == nullptr || area->widget() == nullptr) {
        return false;
    }
    const QWidget* window = area->window();
    const QList<QWidget*> inside = area->widget()->findChildren<QWidget*>();
    if (std::none_of(inside.cbegin(), inside.cend(),
                     [window](const QWidget* w) { return isTabStop(w, window) && !isTextToRead(w); })) {
        return false;
    }
    // Nested areas pass on in turn; a page whose Tab has nowhere else to go leaves it here.
    static int passing = 0;
    if (passing > 8) {
        return false;
    }
    ++passing;
    area->focusNextPrevChild(reason == Qt::TabFocusReason);
    --passing;
    return QApplication::focusWidget() != area;
}

} // namespace

void keepReadingOrder(QWidget* scope, std::function<QList<QWidget*>()> regions)
{
    new ReadingOrder(scope, std::move(regions));
}

bool focusNextInReadingOrder(QWidget* scope, bool next)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || !scope->isAncestorOf(focused)) {
        return false;
    }
    QWidget* window = scope->window();
    const QList<QWidget*> chain = focusChainOf(window);
    const QList<QWidget*> stops = readingStops(scope, chain);
    const qsizetype at = stops.indexOf(focused);
    if (at < 0) {
        return false;
    }
    const qsizetype target = at + (next ? 1 : -1);
    if (target >= 0 && target < stops.size()) {
        stops.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Out of the scope, to what the chain has after its last widget (before its first).
    qsizetype from = -1;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        if (scope->isAncestorOf(chain.at(i)) && (from < 0 || next)) {
            from = i;
        }
    }
    for (qsizetype step = 1; step < chain.size(); ++step) {
        const qsizetype i = (from + (next ? step : chain.size() - step)) % chain.size();
        QWidget* w = chain.at(i);
        if (!scope->isAncestorOf(w) && isTabStop(w, window)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true; // nothing else to go to: the focus stays
}

QWidget* focusHeldFor(QWidget* widget)
{
    const BusyButtonFocus& busy = busyButtonFocus();
    if (widget != nullptr && widget == busy.park() && busy.parkedButton() != nullptr) {
        return busy.parkedButton();
    }
    return widget;
}

void pressOnCtrlEnter(QAbstractButton* action, const QList<QWidget*>& fields)
{
    auto* filter = new CtrlEnterAction(action);
    for (QWidget* field : fields) {
        field->installEventFilter(filter);
    }
}

FocusRing::FocusRing(QWidget* host) : QWidget(host)
{
    setObjectName(QStringLiteral("focus-ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    host->installEventFilter(this);
    setGeometry(host->rect());
    hide();
}

FocusRing* FocusRing::of(QWidget* host)
{
    for (QObject* child : host->children()) {
        if (auto* ring = qobject_cast<FocusRing*>(child)) {
            return ring;
        }
    }
    return new FocusRing(host);
}

void FocusRing::showOn(QWidget* host, bool shown)
{
    if (!shown) {
        for (QObject* child : host->children()) {
            if (auto* ring = qobject_cast<FocusRing*>(child)) {
                ring->hide();
            }
        }
        return;
    }
    FocusRing* ring = of(host);
    ring->setGeometry(host->rect());
    ring->raise();
    ring->show();
}

void FocusRing::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded && isVisible()) {
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void paintFocusRing(QPainter& painter, const QRectF& area, qreal radius, const QWidget* context)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& scheme = appThemeOf(context).scheme;
    painter.setBrush(Qt::NoBrush);
    // The accent line, and inside it a thin line in the colour drawn on the accent, so the ring
    // still shows on a control filled with the accent colour.
    qreal inset = kRingWidth / 2;
    painter.setPen(QPen(scheme.primary, kRingWidth));
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
    inset = kRingWidth + kInnerLineWidth / 2;
    const qreal innerRadius = std::max<qreal>(0, radius - kRingWidth);
    painter.setPen(QPen(scheme.onPrimary, kInnerLineWidth));
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), innerRadius, innerRadius);
    painter.restore();
}

void FocusRing::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), m_radius, this);
}

void installKeyboardSupport()
{
    static KeyboardSupport* support = [] {
        auto* filter = new KeyboardSupport(qApp);
        qApp->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(support);
}

} // namespace norvale::kit
