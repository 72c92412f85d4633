#include "kit/keyboard_focus.h"

#include "kit/app_theme.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/pressable.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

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

// A control other than a button that shows the ring when Tab brings the focus: a scroll area or
// list (its arrow keys scroll), a text shown to read, a label's links, a slider. Their own look of
// the focus is faint or none. A text field being typed in has its border and caret.
bool ringsOnTab(QObject* object)
{
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(object)) {
        return plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<QTextEdit*>(object)) {
        return rich->isReadOnly();
    }
    return qobject_cast<QAbstractScrollArea*>(object) != nullptr ||
           qobject_cast<QLabel*>(object) != nullptr || qobject_cast<QAbstractSlider*>(object) != nullptr;
}

bool isTabReason(const QFocusEvent* event)
{
    return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
}

class KeyboardSupport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == QApplication::focusWidget() && isActivationKey(static_cast<QKeyEvent*>(event))) {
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
            if (auto* button = qobject_cast<QAbstractButton*>(watched);
                button != nullptr && qobject_cast<Pressable*>(watched) == nullptr &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
                FocusRing::showOn(button, true);
            } else if (ringsOnTab(watched) && isTabReason(static_cast<QFocusEvent*>(event))) {
                FocusRing::showOn(static_cast<QWidget*>(watched), true);
            }
            break;
        case QEvent::FocusOut:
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

void FocusRing::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme& scheme = appThemeOf(this).scheme;
    painter.setBrush(Qt::NoBrush);
    // The accent line, and inside it a thin line in the colour drawn on the accent, so the ring
    // still shows on a control filled with the accent colour.
    qreal inset = kRingWidth / 2;
    painter.setPen(QPen(scheme.primary, kRingWidth));
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    inset = kRingWidth + kInnerLineWidth / 2;
    const qreal innerRadius = std::max<qreal>(0, m_radius - kRingWidth);
    painter.setPen(QPen(scheme.onPrimary, kInnerLineWidth));
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), innerRadius, innerRadius);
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
