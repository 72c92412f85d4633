/*
 * Shows short messages at the bottom of a window, one at a time, and keeps them clear of the
 * controls in use. The show functions style a message from the theme and pass it to the messenger
 * of the host window, which queues it, builds a view, places it and starts its timer. When the
 * timer runs out or the snack action is pressed, the view is dropped and the next in the queue
 * follows. Event filters re-place the bar as the window, its controls or the focus change. Clicks
 * and wheel turns on the bar's bare surface are passed on to the widget beneath.
 */
#include "kit/app_snack_bar.h"

#include "core/log/logger.h"
#include "kit/announce.h"
#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "platform/async/clock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

namespace norvale::kit {

namespace {

constexpr auto kTag = "app_snackbar";
constexpr auto kMessengerName = "app-snackbar-messenger";
// Reached from a host width of 528 on, which is 480 plus the two insets.
constexpr int kSnackBarMaxWidth = 480;
constexpr int kSnackBarSideInset = 24; // on each side, so the bar keeps 48 off the window width
// Used both as the gap to the host's bottom edge and as the gap above a control the bar is lifted
// over.
constexpr int kSnackBarBottomMargin = 16;

void logDropped(const QString& reason, const QString& message)
{
    core::logWarn(QString::fromLatin1(kTag),
                  QStringLiteral("snackbar dropped: %1, message=%2").arg(reason, message));
}

QPushButton* actionButton(const SnackBarAction& action, const AppSnackBar& snackBar, QWidget* parent)
{
    AppButtonLook look;
    look.minHeight = 32;
    look.horizontalPadding = 8;
    look.foreground = snackBar.actionColor;
    auto* button = createAppButton(AppButtonStyle::text, action.label, parent, look);
    button->setFont(snackBar.actionFont);
    button->setMinimumWidth(0);
    return button;
}

// A widget the user acts on.
bool isControl(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    // Read-only text is content rather than a control, so the bar may lie over it.
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    return false;
}

// Whether `widget` lies in the scrolling content of a scroll area below `host`.
bool scrollsUnder(const QWidget* widget, const QWidget* host)
{
    // Only the viewport's side of a scroll area counts; a widget placed beside the viewport stays
    // put. The walk ends at `host`, so a scroll area around the host itself has no effect.
    for (const QWidget* w = widget; w != nullptr && w != host; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (area != nullptr && area->viewport() == w) {
            return true;
        }
    }
    return false;
}

// The areas of `host` taken by the enabled controls on screen that stay in place, in host
// coordinates; `snackBar` and what it holds are left out.
QList<QRect> fixedControls(QWidget* host, const QWidget* snackBar)
{
    QList<QRect> areas;
    const QList<QWidget*> widgets = host->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // isVisible is also false when an ancestor is hidden, so controls on a hidden page drop
        // out. isWindow leaves out those in dialogs and popups that are windows of their own.
        if (!isControl(widget) || !widget->isVisible() || !widget->isEnabled() || widget->isWindow()) {
            continue;
        }
        if (widget == snackBar || snackBar->isAncestorOf(widget) || scrollsUnder(widget, host)) {
            continue;
        }
        areas.append(QRect(widget->mapTo(host, QPoint(0, 0)), widget->size()));
    }
    return areas;
}

// Where the keyboard focus is, in host coordinates, when it is in `host` and not on the snack bar:
// the row or caret of a list or text being read, else the focused control itself. A container
// holding the focus for a page (as high as a third of the host or more) is no place to keep clear.
std::optional<QRect> focusedArea(QWidget* host, const QWidget* snackBar)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || focused->window() != host->window() || !host->isAncestorOf(focused) ||
        focused == snackBar || snackBar->isAncestorOf(focused) || !focused->isVisible()) {
        return std::nullopt;
    }
    QRect local(QPoint(0, 0), focused->size());
    QWidget* origin = focused;
    if (auto* view = qobject_cast<QAbstractItemView*>(focused);
        view != nullptr && view->currentIndex().isValid()) {
        origin = view->viewport();
        // Clipped to the viewport, so a current row that is scrolled out of sight gives an empty
        // rect and no area at all.
        local = view->visualRect(view->currentIndex()).intersected(origin->rect());
    } else if (auto* text = qobject_cast<QTextEdit*>(focused)) {
        origin = text->viewport();
        // The caret is only a thin line, so it is widened by 4 pixels on each side.
        local = text->cursorRect().adjusted(-4, -4, 4, 4);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focused)) {
        origin = plain->viewport();
        local = plain->cursorRect().adjusted(-4, -4, 4, 4);
    } else if (focused->height() * 3 >= host->height()) {
        // In a host 600 high, a focused widget of 200 is skipped and one of 199 counts. A list
        // without a current row lands here too.
        return std::nullopt;
    }
    if (local.isEmpty()) {
        return std::nullopt;
    }
    return QRect(origin->mapTo(host, local.topLeft()), local.size());
}

// What a screen reader makes of a snack bar: a notification, read out when it shows.
class SnackBarAccessible final : public QAccessibleWidget {
public:
    explicit SnackBarAccessible(SnackBarView* view) : QAccessibleWidget(view, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override
    {
        // Only the name is replaced, by the message; other texts come from the base class.
        if (kind == QAccessible::Name) {
            return static_cast<SnackBarView*>(widget())->message();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* snackBarAccessibleFactory(const QString& className, QObject* object)
{
    // Returning null for other classes leaves them to the remaining factories and Qt's own.
    if (className == QLatin1String(SnackBarView::staticMetaObject.className()) && object->isWidgetType()) {
        return new SnackBarAccessible(static_cast<SnackBarView*>(object));
    }
    return nullptr;
}

} // namespace

QString appSnackBarTypeText(AppSnackBarType type)
{
    switch (type) {
    case AppSnackBarType::info:
        return QStringLiteral("AppSnackBarType.info");
    case AppSnackBarType::success:
        return QStringLiteral("AppSnackBarType.success");
    case AppSnackBarType::error:
        return QStringLiteral("AppSnackBarType.error");
    }
    return {};
}

int snackBarWidthFor(int hostWidth)
{
    // A host of 800 gives 480, one of 400 gives 352, and one of 40 gives 0 instead of a negative
    // width.
    return std::max(0, std::min(hostWidth - 2 * kSnackBarSideInset, kSnackBarMaxWidth));
}

AppSnackBar buildAppSnackBar(const QWidget* context, const QString& message, SnackBarOptions options)
{
    const AppTheme& theme = appThemeOf(context);
    AppSnackBar snackBar;
    snackBar.message = message;
    snackBar.type = options.type;
    // Only the snack action changes the time on screen; an inline action leaves the usual
    // duration.
    snackBar.durationMs = options.snackAction ? kSnackBarWithActionDurationMs : kSnackBarDurationMs;
    snackBar.inlineAction = std::move(options.inlineAction);
    snackBar.snackAction = std::move(options.snackAction);
    switch (options.type) {
    case AppSnackBarType::error:
        snackBar.icon = AppIcon::errorOutline;
        snackBar.iconColor = theme.scheme.error;
        break;
    case AppSnackBarType::success:
        snackBar.icon = AppIcon::checkCircle;
        snackBar.iconColor = appColorsOf(context).success;
        break;
    case AppSnackBarType::info:
        // Info leaves the icon unset, and the view then adds no icon widget.
        break;
    }
    snackBar.background = theme.scheme.surface;
    snackBar.foreground = theme.scheme.onSurface;
    snackBar.outline = theme.scheme.outlineVariant;
    snackBar.actionColor = theme.scheme.primary;
    snackBar.messageFont = theme.font(15);
    snackBar.actionFont = theme.font(theme.buttonPixelSize, QFont::DemiBold);
    return snackBar;
}

QPointer<QWidget> snackBarMessengerOf(QWidget* context)
{
    // Take this while the widget still exists and hand it to one of the "On" functions later: it
    // follows the window, so the message still shows after `context` itself is gone.
    return context != nullptr ? QPointer<QWidget>(context->window()) : QPointer<QWidget>();
}

void showAppSnackBar(QWidget* context, const QString& message, SnackBarOptions options)
{
    if (context == nullptr) {
        logDropped(QStringLiteral("no messenger"), message);
        return;
    }
    QWidget* host = context->window();
    SnackBarMessenger::of(host)->show(buildAppSnackBar(host, message, std::move(options)));
}

void showAppError(QWidget* context, const QString& message)
{
    SnackBarOptions options;
    options.type = AppSnackBarType::error;
    showAppSnackBar(context, message, std::move(options));
}

void showAppSuccess(QWidget* context, const QString& message, std::optional<SnackBarAction> inlineAction,
                    std::optional<SnackBarAction> snackAction)
{
    SnackBarOptions options;
    options.inlineAction = std::move(inlineAction);
    options.snackAction = std::move(snackAction);
    options.type = AppSnackBarType::success;
    showAppSnackBar(context, message, std::move(options));
}

void showAppSnackBarOn(const QPointer<QWidget>& messenger, const QString& message, AppSnackBarType type)
{
    // The messenger is used as the host just as it is, without going up to its window, so it
    // should come from snackBarMessengerOf.
    if (messenger.isNull()) {
        logDropped(QStringLiteral("messenger disposed"), message);
        return;
    }
    SnackBarOptions options;
    options.type = type;
    SnackBarMessenger::of(messenger)->show(buildAppSnackBar(messenger, message, std::move(options)));
}

void showAppErrorOn(const QPointer<QWidget>& messenger, const QString& message)
{
    showAppSnackBarOn(messenger, message, AppSnackBarType::error);
}

AppSnackBar buildPlainSnackBar(const QWidget* context, const QString& message)
{
    const AppTheme& theme = appThemeOf(context);
    AppSnackBar snackBar = buildAppSnackBar(context, message);
    snackBar.durationMs = kPlainSnackBarDurationMs;
    // Surface and text colours are swapped against the themed bar, and the outline matches the
    // background so that it doesn't stand out.
    snackBar.background = theme.scheme.onSurface;
    snackBar.foreground = theme.scheme.surface;
    snackBar.outline = theme.scheme.onSurface;
    snackBar.messageFont = theme.font(14);
    return snackBar;
}

void showPlainSnackBarOn(const QPointer<QWidget>& messenger, const QString& message)
{
    if (messenger.isNull()) {
        logDropped(QStringLiteral("messenger disposed"), message);
        return;
    }
    SnackBarMessenger::of(messenger)->show(buildPlainSnackBar(messenger, message));
}

// ---- SnackBarView --------------------------------------------------------------------------------

SnackBarView::SnackBarView(const AppSnackBar& snackBar, QWidget* parent)
    : QFrame(parent), m_type(snackBar.type), m_message(snackBar.message), m_background(snackBar.background),
      m_outline(snackBar.outline)
{
    // The static initialiser runs once, so the accessibility factory is installed with the first
    // view and not again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&snackBarAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("app-snackbar"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 36));
    setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(this);
    // The action button brings 8 pixels of padding of its own, so a margin of 8 puts its label 16
    // from the edge, like the text of a bar without a button.
    row->setContentsMargins(16, 10, snackBar.inlineAction || snackBar.snackAction ? 8 : 16, 10);
    row->setSpacing(8);
    if (snackBar.icon) {
        auto* icon = new AppIconView(*snackBar.icon, 16, snackBar.iconColor, this);
        icon->setObjectName(QStringLiteral("app-snackbar-icon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    QLabel* text = createPlainLabel(snackBar.message, snackBar.messageFont, snackBar.foreground, this);
    text->setObjectName(QStringLiteral("app-snackbar-message"));
    // With wrapping, the height depends on the width, which is why place() fixes the width first.
    text->setWordWrap(true);
    text->setMinimumHeight(28);
    row->addWidget(text, 1);
    if (snackBar.inlineAction) {
        auto* button = actionButton(*snackBar.inlineAction, snackBar, this);
        button->setObjectName(QStringLiteral("app-snackbar-inline-action"));
        // The callback is copied, because `snackBar` is a reference that need not outlive the
        // constructor. This action leaves the bar open.
        connect(button, &QPushButton::clicked, this, [callback = snackBar.inlineAction->onPressed] {
            if (callback) {
                callback();
            }
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    if (snackBar.snackAction) {
        auto* button = actionButton(*snackBar.snackAction, snackBar, this);
        button->setObjectName(QStringLiteral("app-snackbar-action"));
        // Only relayed here: the messenger closes the bar before it runs the callback.
        connect(button, &QPushButton::clicked, this, &SnackBarView::actionPressed);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

void SnackBarView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel of inset centres the 1 pixel outline on the pixel grid and keeps it inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, m_background);
    painter.setPen(QPen(m_outline, 1));
    painter.drawPath(shape);
}

QWidget* SnackBarView::widgetBeneath(const QPoint& hostPoint)
{
    QWidget* host = parentWidget();
    // childAt skips widgets that are transparent for the mouse, so the search sees past the bar.
    // The attribute must be cleared again at once, or the bar's own buttons would stop receiving
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* beneath = host->childAt(hostPoint);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Where no child lies at the point, the host itself gets the event.
    return beneath != nullptr ? beneath : host;
}

void SnackBarView::forward(QMouseEvent* event)
{
    QWidget* host = parentWidget();
    // The point goes through host coordinates because the bar and the target share no closer frame
    // of reference.
    const QPoint at = mapTo(host, event->position().toPoint());
    QWidget* target = nullptr;
    if (event->type() == QEvent::MouseButtonRelease && m_pressedBeneath) {
        target = m_pressedBeneath; // a release goes where its press went
    } else {
        target = widgetBeneath(at);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressedBeneath = target;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressedBeneath = nullptr;
    }
    // Only the local position is worked out anew for the target; scene and global positions stay
    // as they were. sendEvent delivers before it returns, so an event on the stack is enough.
    QMouseEvent copy(event->type(), QPointF(target->mapFrom(host, at)), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(target, &copy);
}

void SnackBarView::mousePressEvent(QMouseEvent* event)
{
    forward(event);
}

void SnackBarView::mouseReleaseEvent(QMouseEvent* event)
{
    forward(event);
}

void SnackBarView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // This arrives in place of the second press and records no target, so the release after it is
    // again directed by position.
    forward(event);
}

void SnackBarView::wheelEvent(QWheelEvent* event)
{
    QWidget* host = parentWidget();
    const QPoint at = mapTo(host, event->position().toPoint());
    // A wheel turn has no press to pair with, so its target is looked up each time.
    QWidget* target = widgetBeneath(at);
    QWheelEvent copy(QPointF(target->mapFrom(host, at)), event->globalPosition(), event->pixelDelta(),
                     event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                     event->inverted(), event->source());
    QCoreApplication::sendEvent(target, &copy);
}

// ---- SnackBarMessenger ---------------------------------------------------------------------------

SnackBarMessenger::SnackBarMessenger(QWidget* host)
    : QObject(host), m_host(host), m_timer(new platform::AppTimer(this))
{
    setObjectName(QString::fromLatin1(kMessengerName));
    host->installEventFilter(this);
    // Controls that appear or move under a snack bar on screen (a bottom bar shown after an
    // operation) move it again.
    qApp->installEventFilter(this);
    // So does the focus moving: the snack bar keeps clear of what the keys are on.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // With no bar on screen there is nothing to move.
        if (m_current) {
            placeSoon();
        }
    });
    connect(m_timer, &platform::AppTimer::timeout, this, &SnackBarMessenger::hideCurrent);
}

SnackBarMessenger* SnackBarMessenger::of(QWidget* host)
{
    // The messenger is a direct child of its host and is found by name, which gives a host one
    // queue that is deleted along with it.
    auto* existing =
        host->findChild<SnackBarMessenger*>(QString::fromLatin1(kMessengerName), Qt::FindDirectChildrenOnly);
    return existing != nullptr ? existing : new SnackBarMessenger(host);
}

void SnackBarMessenger::show(AppSnackBar snackBar)
{
    // A bar already on screen is not cut short; the new one waits its turn.
    m_queue.push_back(std::move(snackBar));
    if (m_current.isNull()) {
        showNext();
    }
}

void SnackBarMessenger::hideCurrent()
{
    // Without this, a bar closed early would leave its timer running, and that would cut the next
    // bar short.
    m_timer->stop();
    if (SnackBarView* view = m_current) {
        // Cleared before hide(), so the Hide event finds no current bar and queues no placement.
        m_current = nullptr;
        view->hide();
        // The view stays a child of the host until the event loop deletes it, so its name is
        // removed to keep a search by name from finding the old bar.
        view->setObjectName(QString());
        // Deferred, because this can run inside the click signal of one of the view's own buttons.
        view->deleteLater();
    }
    showNext();
}

void SnackBarMessenger::showNext()
{
    // Called after each push onto an idle messenger and after each close, so both an occupied
    // screen and an empty queue are normal here.
    if (!m_current.isNull() || m_queue.empty()) {
        return;
    }
    AppSnackBar next = std::move(m_queue.front());
    m_queue.pop_front();
    auto* view = new SnackBarView(next, m_host);
    m_current = view;
    if (next.snackAction) {
        const QPointer<SnackBarMessenger> self(this);
        connect(view, &SnackBarView::actionPressed, this, [self, callback = next.snackAction->onPressed] {
            // Closed first, as a pressed action always closes its snack bar; the callback may
            // show the next one.
            if (self) {
                self->hideCurrent();
            }
            if (callback) {
                callback();
            }
        });
    }
    // Placed before it is shown, so it doesn't appear in one spot and then jump.
    place();
    view->show();
    view->raise();
    announceAlert(view->findChild<QLabel*>(QStringLiteral("app-snackbar-message")));
    // The time counts from here, so waiting in the queue takes nothing off it.
    m_timer->start(next.durationMs);
}

void SnackBarMessenger::place()
{
    SnackBarView* view = m_current;
    if (view == nullptr) {
        return;
    }
    const int width = snackBarWidthFor(m_host->width());
    view->setFixedWidth(width);
    // sizeHint serves when the layout's height doesn't depend on the width, and the minimum hint
    // below is the floor in both cases.
    const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
    view->setFixedHeight(std::max(height, view->minimumSizeHint().height()));
    // In a host of 1000 x 700, a bar 48 high is 480 wide and starts at (260, 636).
    QRect area((m_host->width() - width) / 2, m_host->height() - view->height() - kSnackBarBottomMargin,
               width, view->height());
    // Lifted above each fixed control it would lie over, and above the focused one wherever it is,
    // as long as it stays in the host.
    QList<QRect> controls = fixedControls(m_host, view);
    if (const std::optional<QRect> focused = focusedArea(m_host, view)) {
        controls.append(*focused);
    }
    // Each pass moves the bar above the highest control it overlaps and never down again, so a
    // control once cleared can't be hit a second time and one pass per control is enough.
    for (int lift = 0; lift < controls.size(); ++lift) {
        std::optional<int> top;
        for (const QRect& control : controls) {
            if (control.intersects(area)) {
                top = top ? std::min(*top, control.top()) : control.top();
            }
        }
        // With a control at 60 and a bar 48 high, 60 - 16 - 48 is -4: there is no room above, so
        // the bar stays at its last position, over the control.
        if (!top || *top - kSnackBarBottomMargin - area.height() < 0) {
            break;
        }
        // QRect's bottom is its last row, hence the extra 1: a control at 640 puts the bottom at
        // 623, leaving rows 624 to 639, a gap of 16.
        area.moveBottom(*top - kSnackBarBottomMargin - 1);
    }
    view->move(area.topLeft());
}

void SnackBarMessenger::placeSoon()
{
    // One layout change can send many events; they share a single placement on the next turn of
    // the event loop, when the new geometry has settled further.
    if (m_placeQueued) {
        return;
    }
    m_placeQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before placing, so a change caused during place() can queue another pass.
        m_placeQueued = false;
        place();
    });
}

bool SnackBarMessenger::eventFilter(QObject* watched, QEvent* event)
{
    // The host's own changes are answered at once, so the bar keeps up with a window being
    // resized.
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        place();
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::EnabledChange:
        // The application-wide filter sees events of plain objects too, so the type is checked
        // before the cast.
        if (m_current && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // The bar and its contents are left out, since place() moves and resizes them and
            // would otherwise keep triggering itself. Widgets in other windows don't matter
            // either.
            if (widget != m_current.data() && widget->window() == m_host &&
                !m_current->isAncestorOf(widget)) {
                placeSoon();
            }
        }
        break;
    default:
        break;
    }
    // Events are watched and not consumed: the base filter returns false, so they go on to their
    // receivers.
    return QObject::eventFilter(watched, event);
}

} // namespace norvale::kit
