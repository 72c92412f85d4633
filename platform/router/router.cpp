/*
 * Keeps a stack of entries, each a matched route with its page and the layer it is shown in, and
 * changes it by go, push, pop and refresh. A new location is first resolved through the redirects;
 * pages about to be left or covered may be asked through their leave guards; then the page is
 * built, old ones are retired, and focus and listeners follow. m_busy is set while callbacks and
 * page builders run, so that a nested go or pop waits and a nested push is dropped. m_asking is
 * set while a guard's answer is awaited, and navigations asked for then are dropped, except a
 * refresh.
 */
#include "platform/router/router.h"

#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/router/start_focus.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QMetaObject>
#include <QStackedLayout>
#include <QTimer>

#include <exception>
#include <utility>

namespace norvale::platform {

namespace {

// Set by retire(). A retired page can live on until a later turn of the event loop, and this tells
// it from one in use.
const char* const kRetiredProperty = "norvaleRouteRetired";
const char* const kStartFocusProperty = "norvaleStartFocus";

// Holds a page's leave guard as a child of the page, so that it goes with the page.
class LeaveGuardHolder : public QObject {
public:
    explicit LeaveGuardHolder(QObject* parent) : QObject(parent) {}
    LeaveGuard guard;
};

LeaveGuardHolder* leaveGuardHolderOf(const QWidget* page)
{
    if (page == nullptr) {
        return nullptr;
    }
    for (QObject* child : page->children()) {
        // The holder class has no Q_OBJECT, so qobject_cast could not tell it from another
        // QObject.
        if (auto* holder = dynamic_cast<LeaveGuardHolder*>(child)) {
            return holder;
        }
    }
    return nullptr;
}

LeaveGuard leaveGuardOf(const QWidget* page)
{
    const LeaveGuardHolder* holder = leaveGuardHolderOf(page);
    return holder != nullptr ? holder->guard : LeaveGuard();
}

// Splits the way parseLocation() does but decodes nothing: "/" has no segments, "/a/:id" has "a"
// and ":id".
QStringList patternSegments(const QString& path)
{
    return path.size() > 1 ? path.mid(1).split(QLatin1Char('/')) : QStringList();
}

// In this mode all pages of the stack stay visible and the current one is raised to the front, so
// a covered page can show behind the top one.
QStackedLayout* stackAll(QWidget* holder)
{
    auto* layout = new QStackedLayout(holder);
    layout->setStackingMode(QStackedLayout::StackAll);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

std::optional<QString> RouteMatch::pathParameter(const QString& name) const
{
    const auto it = pathParameters.constFind(name);
    return it == pathParameters.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> RouteMatch::queryParameter(const QString& name) const
{
    return queryValue(query, name);
}

// The first route that fits wins, so a fixed path such as "/a/new" has to stand before "/a/:id" in
// the list. Both sides need the same number of segments; the query plays no part in the choice.
std::optional<std::pair<int, RouteMatch>> matchRoute(const QList<RouteDef>& routes, const QString& location,
                                                     const RouteExtra& extra)
{
    const ParsedLocation parsed = parseLocation(location);
    if (!parsed.valid) {
        return std::nullopt;
    }
    for (int index = 0; index < routes.size(); ++index) {
        const QStringList pattern = patternSegments(routes[index].path);
        if (pattern.size() != parsed.segments.size()) {
            continue;
        }
        QHash<QString, QString> parameters;
        bool matches = true;
        for (int i = 0; i < pattern.size() && matches; ++i) {
            if (pattern[i].startsWith(QLatin1Char(':'))) {
                // An empty segment fills no parameter: "/a/" splits into "a" and "", and does not
                // match "/a/:id".
                matches = !parsed.segments[i].isEmpty();
                parameters.insert(pattern[i].mid(1), parsed.segments[i]);
            } else {
                matches = pattern[i] == parsed.segments[i];
            }
        }
        if (!matches) {
            continue;
        }
        RouteMatch match;
        match.location = location;
        // The path as written, still encoded and without the query; resolve() compares redirect
        // targets with it.
        match.matchedLocation = parsed.path;
        match.routePath = routes[index].path;
        match.pathParameters = std::move(parameters);
        match.query = parsed.query;
        match.extra = extra;
        return std::make_pair(index, std::move(match));
    }
    return std::nullopt;
}

bool isRetiredPage(const QWidget* page)
{
    return page != nullptr && page->property(kRetiredProperty).toBool();
}

void markStartFocus(QWidget* field)
{
    field->setProperty(kStartFocusProperty, true);
}

// The application's focus widget belongs to the active window. For an inactive window this gives
// the widget that will have the focus once the window is active again.
QWidget* focusInWindowOf(const QWidget* widget)
{
    QWidget* window = widget->window();
    return window->isActiveWindow() ? QApplication::focusWidget() : window->focusWidget();
}

// Takes the first marked field that is enabled and not hidden within the page. Visibility is
// judged relative to the page, so this also works before the page itself is on screen. False means
// that the focus was not moved.
bool focusStartField(QWidget* page)
{
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (widget->property(kStartFocusProperty).toBool() && widget->isVisibleTo(page) &&
            widget->isEnabled()) {
            widget->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void setLeaveGuard(QWidget* page, LeaveGuard guard)
{
    if (page == nullptr) {
        return;
    }
    LeaveGuardHolder* holder = leaveGuardHolderOf(page);
    // An empty guard takes the page's guard away; deleting a null holder does nothing.
    if (!guard) {
        delete holder;
        return;
    }
    if (holder == nullptr) {
        holder = new LeaveGuardHolder(page);
    }
    holder->guard = std::move(guard);
}

Router::Router(RouterConfig config, QObject* parent) : QObject(parent), m_config(std::move(config))
{
    if (m_config.refreshListenable != nullptr) {
        // The router becomes the owner, so the listenable is deleted with it.
        m_config.refreshListenable->setParent(this);
        connect(m_config.refreshListenable, &RefreshListenable::changed, this, &Router::refresh);
    }
}

Router::~Router()
{
    dispose();
}

// Makes the view once, and gives null after dispose().
QWidget* Router::ensureView()
{
    if (!m_view && !m_disposed) {
        m_view = new QWidget();
        m_view->setObjectName(QStringLiteral("app-router"));
        m_layers = stackAll(m_view);
    }
    return m_view;
}

QWidget* Router::view()
{
    QWidget* shown = ensureView();
    // An earlier go() has set m_started already, so the first view() does not replace its page
    // with the initial location.
    if (!m_started && !m_disposed) {
        go(m_config.initialLocation);
    }
    return shown;
}

void Router::logError(const QString& message) const
{
    if (m_config.logError) {
        m_config.logError(message);
    } else {
        qWarning("router: %s", qPrintable(message));
    }
}

// True means that the step was queued, and the caller must return at once. The router is the
// timer's context, so a queued step is discarded when the router is destroyed.
bool Router::deferIfBusy(std::function<void()> step)
{
    if (!m_busy) {
        return false;
    }
    // A navigation asked for while another is being carried out (from a page's constructor, a
    // redirect's side effect): after it, in order.
    QTimer::singleShot(0, this, [this, step = std::move(step)] {
        if (!m_disposed) {
            step();
        }
    });
    return true;
}

// Follows redirects until a location stays put, then gives its route, or none after logging why.
// Each round asks the general redirect first, and the route's own only when the general one stays.
// The same extra goes along through all rounds.
std::optional<Router::Resolved> Router::resolve(const QString& location, const RouteExtra& extra)
{
    QString current = location;
    QStringList chain{location};
    int redirects = 0;
    for (;;) {
        const auto matched = matchRoute(m_config.routes, current, extra);
        RouteMatch state;
        if (matched) {
            state = matched->second;
        } else {
            // A location without a route still goes to the general redirect, which may lead it to
            // one that exists; only if it stays is it dropped below.
            const ParsedLocation parsed = parseLocation(current);
            state.location = current;
            state.matchedLocation = parsed.path;
            state.query = parsed.query;
            state.extra = extra;
        }
        std::optional<QString> next;
        try {
            if (m_config.redirect) {
                next = m_config.redirect(state);
            }
            // An answer naming the current path counts as staying, so "/b" given for "/b?x=1"
            // keeps the query and does not loop.
            const bool stays = !next || *next == current || *next == state.matchedLocation;
            if (stays && matched && m_config.routes[matched->first].redirect) {
                next = m_config.routes[matched->first].redirect(state);
            }
        } catch (...) {
            logError(QStringLiteral("redirect of %1 failed: %2; navigation dropped")
                         .arg(current, describeException(std::current_exception())));
            return std::nullopt;
        }
        if (next && *next != current && *next != state.matchedLocation) {
            chain << *next;
            // With a limit of 5, the fifth redirect is still followed and the sixth drops the
            // navigation.
            if (++redirects > m_config.redirectLimit) {
                logError(QStringLiteral("redirect loop: %1 (more than %2 redirects); navigation dropped")
                             .arg(chain.join(QStringLiteral(" -> ")))
                             .arg(m_config.redirectLimit));
                return std::nullopt;
            }
            current = *next;
            continue;
        }
        if (!matched) {
            logError(QStringLiteral("no route for %1; navigation dropped").arg(current));
            return std::nullopt;
        }
        if (!m_config.routes[matched->first].build) {
            logError(QStringLiteral("route %1 has no page; navigation dropped").arg(state.routePath));
            return std::nullopt;
        }
        // refresh() acts only when the last value, whether a redirect was followed, is true.
        return Resolved{matched->first, std::move(state), redirects > 0};
    }
}

// Null stands for a builder that gave no page or threw. The error is logged here, and the callers
// then leave the stack as it is.
QWidget* Router::buildPage(const Resolved& resolved)
{
    try {
        QWidget* page = m_config.routes[resolved.routeIndex].build(resolved.match);
        if (page == nullptr) {
            logError(QStringLiteral("the page of %1 was not built; navigation dropped")
                         .arg(resolved.match.location));
        }
        return page;
    } catch (...) {
        logError(QStringLiteral("building the page of %1 failed: %2; navigation dropped")
                     .arg(resolved.match.location, describeException(std::current_exception())));
        return nullptr;
    }
}

// Gives the frame, which goes into the view, and the content widget inside it, which takes the
// pages. Without a shell builder both are the same widget.
std::optional<std::pair<QWidget*, QWidget*>> Router::makeShellLayer(const QString& location)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("app-router-shell-content"));
    stackAll(content);
    try {
        QWidget* frame = m_config.buildShell ? m_config.buildShell(content) : content;
        if (frame != nullptr) {
            return std::make_pair(frame, content);
        }
        logError(QStringLiteral("the shell of %1 was not built; navigation dropped").arg(location));
    } catch (...) {
        logError(QStringLiteral("building the shell of %1 failed: %2; navigation dropped")
                     .arg(location, describeException(std::current_exception())));
    }
    // Content that the builder has already put into another widget belongs to that widget and is
    // not deleted here.
    if (content->parent() == nullptr) {
        delete content;
    }
    return std::nullopt;
}

// Replaces the whole stack by one page, or keeps the bottom page when replaceAll() finds that it
// fits. The arguments are copied into the deferred step, which may run after the caller's own are
// gone.
void Router::go(const QString& location, RouteExtra extra)
{
    if (m_disposed || deferIfBusy([this, location, extra] { go(location, extra); })) {
        return;
    }
    m_started = true;
    if (m_asking) {
        logError(QStringLiteral("go to %1 while a page is asked whether it may go; dropped").arg(location));
        return;
    }
    m_busy = true;
    const auto resolved = resolve(location, extra);
    // Off again before any guard is asked, since the wait can last many turns of the event loop;
    // m_asking marks that time instead.
    m_busy = false;
    if (!resolved) {
        return;
    }
    std::vector<QPointer<QWidget>> guarded = guardedPagesLeftBy(*resolved);
    if (!guarded.empty()) {
        detach(QStringLiteral("router"), goAfterAsking(*resolved, std::move(guarded)));
        return;
    }
    m_busy = true;
    replaceAll(*resolved);
    m_busy = false;
}

// The note lets replaceAll() give the focus back to the control that had it. It counts only if the
// go ends at this very location, so a redirect elsewhere makes it void.
void Router::goBack(const QString& location)
{
    m_goingBackTo = location;
    go(location);
}

// The arguments are taken by value, because references could dangle once the coroutine is
// suspended. After the wait, `self` must be checked before a member is touched.
QCoro::Task<void> Router::goAfterAsking(Resolved resolved, std::vector<QPointer<QWidget>> pages)
{
    const QPointer<Router> self(this);
    QCoro::Task<bool> asking = askLeave(std::move(pages));
    if (!co_await std::move(asking) || !self) {
        co_return;
    }
    m_busy = true;
    replaceAll(resolved);
    m_busy = false;
}

// Lists the guarded pages from the top down to index `from`: 0 means the whole stack, size - 1 the
// top page alone. The counter stays one above the index so that the unsigned value cannot wrap
// below 0.
std::vector<QPointer<QWidget>> Router::guardedPages(std::size_t from) const
{
    std::vector<QPointer<QWidget>> pages;
    for (std::size_t i = m_entries.size(); i > from; --i) {
        const QPointer<QWidget>& page = m_entries[i - 1].page;
        if (page && !isRetiredPage(page) && leaveGuardOf(page)) {
            pages.push_back(page);
        }
    }
    return pages;
}

std::vector<QPointer<QWidget>> Router::guardedPagesLeftBy(const Resolved& resolved) const
{
    if (m_entries.empty()) {
        return {};
    }
    // A go to what the bottom page shows keeps it (see replaceAll); every other go lets it go or
    // hands it another route.
    const Entry& base = m_entries.front();
    const bool same =
        base.match.location == resolved.match.location && base.match.extra.sameAs(resolved.match.extra);
    return guardedPages(same ? 1 : 0);
}

// Asks the guarded pages of the whole stack and only reports the answer; it removes no page
// itself. It answers false at once while another question is open.
QCoro::Task<bool> Router::askLeaveForExit()
{
    if (m_asking || m_disposed) {
        co_return false;
    }
    const QPointer<Router> self(this);
    QCoro::Task<bool> asking = askLeave(guardedPages(0), LeaveReason::exit);
    const bool leave = co_await std::move(asking);
    co_return self&& leave;
}

// Asks one page after another and stops at the first refusal; a guard that throws counts as a
// refusal. With no page to ask, the answer is yes unless the router is disposed.
QCoro::Task<bool> Router::askLeave(std::vector<QPointer<QWidget>> pages, LeaveReason reason)
{
    const QPointer<Router> self(this);
    // publish() raises this count. If it was 4 here and a refresh made it 5 during the wait, the
    // navigation that waited is given up.
    const quint64 before = m_navigations;
    m_asking = true;
    bool leave = true;
    for (const QPointer<QWidget>& page : pages) {
        // A copy, so the page may change or drop its guard, or be deleted, while the answer is
        // awaited. It is empty when the page has gone since the list was made.
        const LeaveGuard guard = leaveGuardOf(page);
        if (!guard) {
            continue;
        }
        // Kept for after the try block, since the router's survival has to be checked before
        // logError() uses it.
        std::exception_ptr failure;
        try {
            QCoro::Task<bool> answer = guard(reason);
            leave = co_await std::move(answer);
        } catch (...) {
            failure = std::current_exception();
            leave = false;
        }
        if (!self) {
            co_return false;
        }
        if (failure) {
            logError(QStringLiteral("the leave guard of %1 failed: %2; navigation dropped")
                         .arg(page ? page->objectName() : QString(), describeException(failure)));
        }
        if (!leave) {
            break;
        }
    }
    m_asking = false;
    if (reason == LeaveReason::exit) {
        co_return leave && !m_disposed;
    }
    // A navigation carried out meanwhile (a refresh) wins over the one that waited.
    co_return leave && !m_disposed && m_navigations == before;
}

// Builds the new page before it touches the old entries, so a failed build leaves the shown pages
// in place. The guards must have been asked by then; refresh() comes here without asking.
void Router::replaceAll(const Resolved& resolved)
{
    ensureView();
    const RouteDef& route = m_config.routes[resolved.routeIndex];
    if (!m_entries.empty()) {
        Entry& base = m_entries.front();
        const RouteDef& baseRoute = m_config.routes[base.routeIndex];
        auto* routed = dynamic_cast<RoutedPage*>(base.page.data());
        // The page below everything already shows this very location and argument: it stays as it
        // is. A page of the same key takes the new match instead of being rebuilt.
        const bool same =
            base.match.location == resolved.match.location && base.match.extra.sameAs(resolved.match.extra);
        const bool sameKey = !route.pageKey.isEmpty() && route.pageKey == baseRoute.pageKey &&
                             route.inShell == baseRoute.inShell && routed != nullptr;
        if (same || sameKey) {
            std::vector<Entry> above(std::make_move_iterator(m_entries.begin() + 1),
                                     std::make_move_iterator(m_entries.end()));
            // The stack is cut down before the other entries are removed, because removeEntries()
            // looks in m_entries for layers still in use.
            m_entries.resize(1);
            releaseFocus(above, false);
            removeEntries(std::move(above), base.layer);
            if (!same) {
                // The entry is updated before the page is told, so a page that asks the router for
                // its match in routeUpdated() gets the new one.
                base.routeIndex = resolved.routeIndex;
                base.match = resolved.match;
                routed->routeUpdated(resolved.match);
            }
            showTop();
            focusTopPage();
            publish();
            return;
        }
    }

    QWidget* page = buildPage(resolved);
    if (page == nullptr) {
        return;
    }
    Entry next;
    next.routeIndex = resolved.routeIndex;
    next.match = resolved.match;
    next.page = page;
    if (route.inShell && !m_entries.empty() && m_entries.front().shellContent) {
        // The shell stays; only its page changes.
        next.layer = m_entries.front().layer;
        next.shellContent = m_entries.front().shellContent;
        next.shellContent->layout()->addWidget(page);
    } else if (route.inShell) {
        const auto layer = makeShellLayer(resolved.match.location);
        if (!layer) {
            // The page is in no layout yet, so it has to be deleted here.
            delete page;
            return;
        }
        auto [frame, content] = *layer;
        content->layout()->addWidget(page);
        next.layer = frame;
        next.shellContent = content;
        m_layers->addWidget(frame);
    } else {
        // Outside the shell a page is its own layer; showTop() and removeEntries() tell the two
        // kinds apart by comparing layer and page.
        next.layer = page;
        m_layers->addWidget(page);
    }
    std::vector<Entry> gone = std::exchange(m_entries, {});
    m_entries.push_back(std::move(next));
    // A 返回 to the location the last go left: its control that had the focus then.
    const QString back = std::exchange(m_goingBackTo, {});
    // Has to be read before releaseFocus(), which overwrites both remembered values with those of
    // the pages now leaving.
    const QString returnKey = !back.isEmpty() && back == resolved.match.location && back == m_leftLocation
                                  ? m_leftFocusKey
                                  : QString();
    releaseFocus(gone, true);
    removeEntries(std::move(gone), m_entries.front().layer);
    showTop();
    focusTopPage(true);
    // After focusTopPage(), so that the page's usual focus stands when the key is empty or its
    // control is missing.
    focusControl(returnKey);
    publish();
}

// Moves the focus from a leaving page to the view before the page is hidden; Qt would otherwise
// pass it on to some other widget. With `remember`, it also notes the location and the control's
// object name for a later goBack(). A focus outside the leaving pages is not moved.
void Router::releaseFocus(const std::vector<Entry>& gone, bool remember)
{
    QWidget* focused = m_view ? focusInWindowOf(m_view) : nullptr;
    if (remember) {
        // The starting values: the location of the top page left, with no control. The loop
        // replaces them when a control inside one of the pages has the focus.
        m_leftLocation = gone.empty() ? QString() : gone.back().match.location;
        m_leftFocusKey.clear();
    }
    if (focused == nullptr) {
        return;
    }
    for (const Entry& entry : gone) {
        if (!entry.page || (focused != entry.page && !entry.page->isAncestorOf(focused))) {
            continue;
        }
        if (remember && focused != entry.page) {
            m_leftLocation = entry.match.location;
            m_leftFocusKey = focused->objectName();
        }
        m_view->setFocus(Qt::OtherFocusReason);
        return;
    }
}

// The key is an object name, as noted by releaseFocus(). A control that is hidden, disabled or out
// of the Tab order is passed over, and the focus stays where it is.
void Router::focusControl(const QString& key)
{
    QWidget* page = currentPage();
    if (key.isEmpty() || page == nullptr) {
        return;
    }
    auto* control = page->findChild<QWidget*>(key);
    if (control != nullptr && control->isVisibleTo(page->window()) && control->isEnabled() &&
        (control->focusPolicy() & Qt::TabFocus)) {
        control->setFocus(Qt::OtherFocusReason);
    }
}

// Completes when the pushed page has been closed, not when it is shown; a push that was dropped
// completes at once.
QCoro::Task<void> Router::push(QString location, RouteExtra extra)
{
    if (!m_disposed && !m_busy && !m_entries.empty()) {
        // Only the top page is asked, since it is the one the new page covers.
        std::vector<QPointer<QWidget>> guarded = guardedPages(m_entries.size() - 1);
        if (!guarded.empty() || m_asking) {
            if (m_asking) {
                logError(QStringLiteral("push of %1 while a page is asked whether it may go; dropped")
                             .arg(location));
                co_return;
            }
            const QPointer<Router> self(this);
            QCoro::Task<bool> asking = askLeave(std::move(guarded));
            if (!co_await std::move(asking) || !self) {
                co_return;
            }
        }
    }
    const std::optional<int> pushed = pushEntry(location, extra);
    if (!pushed) {
        co_return;
    }
    // Only the completer is used from here on: the router may be gone when it completes.
    const Completer<void> closed = m_entries[*pushed].closed;
    auto waiting = closed.wait();
    co_await waiting;
}

// Gives the index of the new entry, or none when the push was dropped and the stack is unchanged.
std::optional<int> Router::pushEntry(const QString& location, const RouteExtra& extra)
{
    if (m_disposed) {
        return std::nullopt;
    }
    if (m_busy) {
        logError(QStringLiteral("push of %1 during another navigation; dropped").arg(location));
        return std::nullopt;
    }
    // On an empty stack there is nothing to cover, so the push becomes a go. That may be dropped
    // as well, hence the second look at the stack.
    if (m_entries.empty()) {
        go(location, extra);
        return m_entries.empty() ? std::nullopt : std::optional<int>(0);
    }
    m_busy = true;
    // Noted before the page is built, since building it may move the focus.
    const QPointer<QWidget> opener = m_view ? focusInWindowOf(m_view) : nullptr;
    const auto resolved = resolve(location, extra);
    QWidget* page = resolved ? buildPage(*resolved) : nullptr;
    m_busy = false;
    if (page == nullptr) {
        return std::nullopt;
    }
    const RouteDef& route = m_config.routes[resolved->routeIndex];
    // A reference into the vector, valid only until the push_back() below, which may move the
    // entries.
    const Entry& below = m_entries.back();
    Entry next;
    next.routeIndex = resolved->routeIndex;
    next.match = resolved->match;
    next.page = page;
    next.opener = opener;
    // The shell is shared only with the page directly below; above a page of its own, a shell page
    // gets a new shell.
    if (route.inShell && below.shellContent) {
        next.layer = below.layer;
        next.shellContent = below.shellContent;
        next.shellContent->layout()->addWidget(page);
    } else if (route.inShell) {
        const auto layer = makeShellLayer(resolved->match.location);
        if (!layer) {
            delete page;
            return std::nullopt;
        }
        auto [frame, content] = *layer;
        content->layout()->addWidget(page);
        next.layer = frame;
        next.shellContent = content;
        m_layers->addWidget(frame);
    } else {
        next.layer = page;
        m_layers->addWidget(page);
    }
    m_entries.push_back(std::move(next));
    showTop();
    focusTopPage(true);
    publish();
    return static_cast<int>(m_entries.size()) - 1;
}

void Router::pop()
{
    if (m_disposed || deferIfBusy([this] { pop(); })) {
        return;
    }
    if (!canPop()) {
        return;
    }
    if (m_asking) {
        logError(
            QStringLiteral("pop of %1 while a page is asked whether it may go; dropped").arg(location()));
        return;
    }
    std::vector<QPointer<QWidget>> guarded = guardedPages(m_entries.size() - 1);
    if (!guarded.empty()) {
        detach(QStringLiteral("router"), popAfterAsking(std::move(guarded)));
        return;
    }
    popNow();
}

QCoro::Task<void> Router::popAfterAsking(std::vector<QPointer<QWidget>> pages)
{
    const QPointer<Router> self(this);
    QCoro::Task<bool> asking = askLeave(std::move(pages));
    // Asked again, because the stack may have changed during the wait.
    if (co_await std::move(asking) && self && canPop()) {
        popNow();
    }
}

// Needs at least two entries, because the new top is read as soon as the old one is off; both
// callers ask canPop() first.
void Router::popNow()
{
    std::vector<Entry> gone;
    gone.push_back(std::move(m_entries.back()));
    m_entries.pop_back();
    // Copied out before `gone` is moved away below.
    Completer<void> closed = gone.front().closed;
    const QPointer<QWidget> opener = gone.front().opener;
    releaseFocus(gone, false);
    removeEntries(std::move(gone), m_entries.back().layer);
    showTop();
    // The row or link that opened the page takes the focus back; else the page shown again does.
    const QWidget* below = m_entries.back().page;
    // An opener outside the page shown again, such as a link in the shell's frame, does not count.
    if (opener && below != nullptr && (opener == below || below->isAncestorOf(opener)) &&
        opener->isVisibleTo(below->window()) && opener->isEnabled()) {
        opener->setFocus(Qt::OtherFocusReason);
    } else {
        focusTopPage();
    }
    publish();
    closed.complete();
}

// `opened` is true for a page just built: its start field is sought even when the focus is already
// inside. A page shown again keeps a focus it still has.
void Router::focusTopPage(bool opened)
{
    if (m_entries.empty() || !m_entries.back().page) {
        return;
    }
    QWidget* page = m_entries.back().page;
    // A page given the focus is read by its name: its route's title, not an unnamed filler. The
    // focus given to a page may go on to the page inside it.
    if (const QString& title = m_config.routes[m_entries.back().routeIndex].title; !title.isEmpty()) {
        QWidget* named = page;
        while (named->focusProxy() != nullptr) {
            named = named->focusProxy();
        }
        named->setAccessibleName(title);
    }
    const QWidget* focused = focusInWindowOf(page);
    const bool inside = focused != nullptr && page->isAncestorOf(focused) && focused->isVisibleTo(page);
    if (inside && !opened) {
        return; // where the user left it
    }
    // Without a start field, a focus that the new page took while it was built stays; otherwise
    // the page itself gets it.
    if (!focusStartField(page) && !inside) {
        page->setFocus(Qt::OtherFocusReason);
    }
}

// Runs the redirects again for the top location and acts only when they now lead elsewhere. The
// result then replaces the whole stack, not just the top page, and no leave guard is asked.
void Router::refresh()
{
    if (m_disposed || m_entries.empty() || deferIfBusy([this] { refresh(); })) {
        return;
    }
    const RouteMatch top = m_entries.back().match;
    m_busy = true;
    const auto resolved = resolve(top.location, top.extra);
    if (resolved && resolved->redirected) {
        replaceAll(*resolved);
    }
    m_busy = false;
}

// The entries must be out of m_entries already, or their own layers would count as still in use.
// Pages go from the top down. A shell's layer goes with them unless it is `keepLayer` or a
// remaining entry uses it.
void Router::removeEntries(std::vector<Entry> gone, const QWidget* keepLayer)
{
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        const bool ownLayer = it->layer && it->layer != keepLayer && it->layer != it->page;
        retire(it->page);
        if (ownLayer) {
            bool shared = false;
            for (const Entry& other : m_entries) {
                shared = shared || other.layer == it->layer;
            }
            if (!shared) {
                retire(it->layer);
            }
        }
    }
    // The completers come last, so code waiting in push() is not told before the pages are
    // retired.
    for (Entry& entry : gone) {
        entry.closed.complete();
    }
}

// A second call does nothing, which matters when several removed entries share one shell.
void Router::retire(QWidget* widget)
{
    if (widget == nullptr || isRetiredPage(widget)) {
        return;
    }
    widget->setProperty(kRetiredProperty, true);
    // This ends only the layout's hold. The holder stays the parent, so the widget is still
    // deleted with it if the holder goes first.
    if (QWidget* holder = widget->parentWidget(); holder != nullptr && holder->layout() != nullptr) {
        holder->layout()->removeWidget(widget);
    }
    widget->hide();
    // Its timers stop now; the widget itself goes on a later turn, so that code of it that is still
    // running (the click that navigated away) finds it there.
    const auto appTimers = widget->findChildren<AppTimer*>();
    for (AppTimer* timer : appTimers) {
        timer->stop();
    }
    const auto timers = widget->findChildren<QTimer*>();
    for (QTimer* timer : timers) {
        timer->stop();
    }
    const auto animations = widget->findChildren<QAbstractAnimation*>();
    for (QAbstractAnimation* animation : animations) {
        animation->stop();
    }
    widget->deleteLater();
}

// Switches input on for the top page only. Say shell pages P and Q lie under R, a page of its own:
// P is disabled because Q covers it in the same layer, Q stays enabled, and the shell's layer is
// disabled as a whole. When R is popped, enabling the layer brings back Q but not P.
void Router::showTop()
{
    if (m_entries.empty()) {
        return;
    }
    const Entry& top = m_entries.back();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const bool inShell = entry.layer && entry.layer != entry.page;
        bool coveredInLayer = false;
        for (std::size_t j = i + 1; j < m_entries.size() && !coveredInLayer; ++j) {
            coveredInLayer = m_entries[j].layer == entry.layer;
        }
        // Covered pages stay shown but take no input: a page of its own or a page under another in
        // the shell is switched off itself, a shell under a page of its own as a whole.
        if (entry.page) {
            entry.page->setEnabled(&entry == &top || (inShell && !coveredInLayer));
        }
        if (inShell) {
            entry.layer->setEnabled(entry.layer == top.layer);
        }
    }
    // The cast holds because makeShellLayer() gives each content widget a QStackedLayout.
    if (top.shellContent) {
        static_cast<QStackedLayout*>(top.shellContent->layout())->setCurrentWidget(top.page);
    }
    if (top.layer) {
        m_layers->setCurrentWidget(top.layer);
    }
}

// Comes after the stack, the focus and the enabled states are settled, so listeners see the final
// state. The signal is also sent when the location is the same as before.
void Router::publish()
{
    m_navigations += 1;
    Q_EMIT locationChanged(location());
}

// The path alone, still encoded; the query is in currentMatch().
QString Router::location() const
{
    return m_entries.empty() ? QString() : m_entries.back().match.matchedLocation;
}

std::optional<RouteMatch> Router::currentMatch() const
{
    return m_entries.empty() ? std::nullopt : std::optional<RouteMatch>(m_entries.back().match);
}

QWidget* Router::currentPage() const
{
    return m_entries.empty() ? nullptr : m_entries.back().page.data();
}

// True for covered pages too, as long as they are in the stack.
bool Router::isShown(const QWidget* page) const
{
    for (const Entry& entry : m_entries) {
        if (page != nullptr && entry.page == page) {
            return true;
        }
    }
    return false;
}

void Router::dispose()
{
    if (m_disposed) {
        return;
    }
    // Set first, so queued steps, and navigations asked for by code that the completers wake, do
    // nothing.
    m_disposed = true;
    if (m_config.refreshListenable != nullptr) {
        disconnect(m_config.refreshListenable, nullptr, this, nullptr);
    }
    std::vector<Entry> gone = std::exchange(m_entries, {});
    removeEntries(std::move(gone), nullptr);
    if (m_view) {
        QWidget* view = m_view;
        m_view = nullptr;
        m_layers = nullptr;
        // A view that was never placed in another widget is deleted at once; one inside a window
        // is hidden and goes on a later turn.
        if (view->parentWidget() == nullptr) {
            delete view;
        } else {
            view->hide();
            view->deleteLater();
        }
    }
}

} // namespace norvale::platform
