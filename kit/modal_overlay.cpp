#include "kit/modal_overlay.h"

#include "kit/app_theme.h"
#include "kit/dialog_card.h"
#include "kit/keyboard_focus.h"
#include "platform/router/router.h"
#include "platform/router/start_focus.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVariant>

#include <algorithm>

namespace norvale::kit {

namespace {

// What a screen reader sees of an open modal layer: a modal dialog named by its card (the card's
// accessible name, else a dialog card's title).
class ModalOverlayAccessible : public QAccessibleWidget {
public:
    explicit ModalOverlayAccessible(ModalOverlay* overlay) : QAccessibleWidget(overlay, QAccessible::Dialog)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            const QWidget* card = static_cast<ModalOverlay*>(widget())->card();
            if (!card->accessibleName().isEmpty()) {
                return card->accessibleName();
            }
            if (const auto* dialog = qobject_cast<const DialogCard*>(card)) {
                return dialog->titleLabel()->text();
            }
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        return state;
    }
};

// Marks a widget of the window that a modal layer covers; a screen reader reads it (and so all it
// holds) as not showing while the mark is on.
constexpr auto kCoveredByModalProperty = "norvale_coveredByModal";

bool isCoveredByModal(const QObject* object)
{
    return object->property(kCoveredByModalProperty).toInt() > 0;
}

// A covered widget as a screen reader sees it: what it was (its role), but invisible and
// offscreen, so the reader skips it and everything in it.
class CoveredWidgetAccessible : public QAccessibleWidget {
public:
    CoveredWidgetAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.offscreen = true;
        state.focusable = false;
        return state;
    }
};

// The roles the covered widgets had before their interfaces were replaced.
QHash<const QObject*, QAccessible::Role>& coveredRoles()
{
    static QHash<const QObject*, QAccessible::Role> roles;
    return roles;
}

QAccessibleInterface* modalOverlayAccessibleFactory(const QString& className, QObject* object)
{
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String(ModalOverlay::staticMetaObject.className())) {
        return new ModalOverlayAccessible(static_cast<ModalOverlay*>(object));
    }
    if (isCoveredByModal(object)) {
        return new CoveredWidgetAccessible(static_cast<QWidget*>(object),
                                           coveredRoles().value(object, QAccessible::Client));
    }
    return nullptr;
}

// Drops the interface Qt keeps for `widget`, so the next one asked for goes through the factories
// again and reads the widget's covered mark as it is now.
void renewAccessible(QWidget* widget)
{
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget)) {
        if (!isCoveredByModal(widget)) {
            coveredRoles().remove(widget);
        }
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    }
    QAccessible::State changed;
    changed.invisible = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setCovered(QWidget* widget, bool covered)
{
    const int count = widget->property(kCoveredByModalProperty).toInt() + (covered ? 1 : -1);
    if (covered && count == 1) {
        // Remember what it was before the replacement reads it.
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget)) {
            coveredRoles().insert(widget, face->role());
        }
    }
    widget->setProperty(kCoveredByModalProperty, count > 0 ? QVariant(count) : QVariant());
    if (count == (covered ? 1 : 0)) {
        renewAccessible(widget);
    }
}

} // namespace

ModalOverlay::ModalOverlay(QWidget* context, QWidget* card)
    : QWidget(context->window()), m_window(context->window()), m_card(card),
      m_scrim(withOpacity(appThemeOf(context).scheme.scrim, 0.54))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&modalOverlayAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("app-modal-overlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    m_card->setParent(this);
    m_window->installEventFilter(this);
    m_card->installEventFilter(this);
    if (context != m_window) {
        m_context = context;
        context->installEventFilter(this);
        connect(context, &QObject::destroyed, this, &ModalOverlay::dismiss);
    }
    hide();
}

ModalOverlay::~ModalOverlay()
{
    qApp->removeEventFilter(this);
    coverWindow(false);
}

void ModalOverlay::open()
{
    m_previousFocus = focusHeldFor(QApplication::focusWidget());
    fitToWindow();
    show();
    raise();
    // Shortcuts of the window below must not fire while the overlay is up.
    qApp->installEventFilter(this);
    m_card->setFocus(Qt::OtherFocusReason);
    // The card may hand the focus on to a control of its own.
    if (const QWidget* focused = platform::focusInWindowOf(m_card);
        focused != m_card && !m_card->isAncestorOf(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
    coverWindow(true);
    QAccessibleEvent started(this, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&started);
}

void ModalOverlay::dismiss()
{
    qApp->removeEventFilter(this);
    if (isVisible()) {
        QAccessibleEvent ended(this, QAccessible::DialogEnd);
        QAccessible::updateAccessibility(&ended);
    }
    coverWindow(false);
    hide();
    if (m_previousFocus) {
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    }
    deleteLater();
}

void ModalOverlay::coverWindow(bool covered)
{
    if (covered == !m_covered.isEmpty()) {
        return;
    }
    if (!covered) {
        for (const QPointer<QWidget>& widget : std::as_const(m_covered)) {
            if (widget) {
                setCovered(widget, false);
            }
        }
        m_covered.clear();
        return;
    }
    // Everything of the window but this layer and the title bar it leaves uncovered: a branch that
    // holds the title bar is opened up, any other is covered whole.
    QList<QWidget*> branches{m_window};
    while (!branches.isEmpty()) {
        const QWidget* branch = branches.takeFirst();
        for (QObject* child : branch->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget == nullptr || widget == this || widget->isWindow() ||
                widget->objectName() == QLatin1String(kWindowTitleBarKey)) {
                continue;
            }
            const auto bars = widget->findChildren<QWidget*>(QString::fromLatin1(kWindowTitleBarKey));
            if (!bars.isEmpty()) {
                branches << widget;
                continue;
            }
            setCovered(widget, true);
            m_covered << widget;
        }
    }
}

int ModalOverlay::coveredTop() const
{
    const auto bars = m_window->findChildren<QWidget*>(QString::fromLatin1(kWindowTitleBarKey));
    for (const QWidget* bar : bars) {
        if (bar->isVisibleTo(m_window) && bar->mapTo(m_window, QPoint(0, 0)).y() == 0) {
            return std::min(bar->height(), m_window->height());
        }
    }
    return 0;
}

bool ModalOverlay::contextRetired() const
{
    for (const QWidget* w = m_context; w != nullptr && w != m_window; w = w->parentWidget()) {
        if (platform::isRetiredPage(w)) {
            return true;
        }
    }
    return false;
}

void ModalOverlay::fitToWindow()
{
    const int top = coveredTop();
    setGeometry(QRect(0, top, m_window->width(), m_window->height() - top));
    const int maxWidth = std::max(0, width() - 48);
    const int maxHeight = std::max(0, height() - 48);
    m_card->setMaximumHeight(maxHeight);
    const int preferredWidth =
        m_card->maximumWidth() < QWIDGETSIZE_MAX ? m_card->maximumWidth() : m_card->sizeHint().width();
    const int cardWidth = std::min(preferredWidth, maxWidth);
    const int cardHeight = std::min(m_card->hasHeightForWidth() ? m_card->heightForWidth(cardWidth)
                                                                : m_card->sizeHint().height(),
                                    maxHeight);
    m_card->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
}

bool ModalOverlay::contains(const QObject* object) const
{
    for (const QObject* o = object; o != nullptr; o = o->parent()) {
        if (o == this) {
            return true;
        }
    }
    return false;
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // The router hides a page it lets go, after marking it.
        if (watched == m_context && contextRetired()) {
            dismiss();
        }
        break;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if ((watched == m_window || watched == m_card) && isVisible()) {
            fitToWindow();
        }
        break;
    case QEvent::ShortcutOverride:
        // Accepting the override hands the key to the focused control instead of a shortcut.
        if (contains(watched)) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (contains(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            chain.append(w);
        }
    }
    if (chain.isEmpty()) {
        return true;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT dismissRequested();
        return;
    }
    // Nothing else travels past the overlay.
    event->accept();
}

void ModalOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_card->geometry().contains(event->position().toPoint())) {
        Q_EMIT dismissRequested();
    }
}

void ModalOverlay::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_scrim);
}

} // namespace norvale::kit
