#include "kit/keyboard_focus.h"

#include "kit/app_theme.h"
#include "kit/widgets/app_switch.h"
#include "kit/widgets/pressable.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace norvale::kit {

namespace {

constexpr qreal kRingWidth = 2;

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
            }
            break;
        case QEvent::FocusOut:
            if (qobject_cast<QAbstractButton*>(watched) != nullptr &&
                qobject_cast<Pressable*>(watched) == nullptr) {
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
    QPen pen(appThemeOf(this).scheme.primary, kRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kRingWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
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
