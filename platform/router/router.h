#pragma once

// Our own router: an ordered table of routes over a stacked widget.
//
//     RouterConfig config;
//     config.routes = {
//         {.path = QStringLiteral("/auth"), .build = [](const RouteMatch&) { return new LoginPage; }},
//         {.path = QStringLiteral("/postmeeting/:meetingId"), .build = buildPostMeeting, .inShell = true},
//         {.path = QStringLiteral("/settings"), .redirect = [](const RouteMatch&) {
//              return std::optional<QString>(QStringLiteral("/settings/general")); }},
//     };
//     config.redirect = &routeRedirect;          // evaluated before every navigation and on refresh
//     config.buildShell = [](QWidget* content) { return new AppShell(content); };
//     Router router(std::move(config));
//     layout->addWidget(router.view());          // shows the initial location
//     router.go(postMeetingLocation(id));        // replaces what is shown
//     co_await router.push(QStringLiteral("/privacy"));  // on top; completes when it goes again
//
// A route's path is made of literal segments and ":name" parameters; the first route in table order
// whose segments all match wins, and a parameter never matches an empty segment. Segments and query
// values are decoded once (see route_location.h).
//
// Redirects: for each location the global redirect runs first, then the matched route's own; a
// result other than the location itself (or its path) is navigated to instead, keeping the extra.
// At most `redirectLimit` redirects follow each other: one more is logged as an error and the whole
// navigation is dropped, and so is a location that no route matches once the redirects are done.
// The page shown stays in both cases, and when a page's builder throws.
//
// Pages: routes marked inShell are shown inside one shell frame (buildShell) that stays while the
// user moves between them; every other route fills the router's view. A page that goes is hidden,
// its timers and animations are stopped at once, and it is deleted on a later turn of the event loop,
// so a page may navigate from inside its own click handler. A go to the location and extra the
// bottom page already shows keeps that page (and drops what was pushed on it). Routes sharing a
// pageKey share one page:
// moving between them hands the new match to the page (RoutedPage) instead of rebuilding it. A pushed
// page covers the pages below, which stay alive and shown (isShown) but take no input until it goes
// (the router switches them off and on again as a whole, so a page should not switch its own root
// widget off).
//
// Leave guards: a page holding something the user would lose (text typed and not saved) registers a
// guard with setLeaveGuard. Before a go or a pop lets the page go or hands it another route, and
// before a push covers it, the router asks the guard and waits for its answer (a dialog may ask the
// user): true carries the navigation out, false drops it and the page stays as it is. Without a guard
// on any page concerned a navigation is carried out at once, as before. One navigation waits for its
// guards at a time: another asked for meanwhile is dropped (and logged), and a navigation carried out
// meanwhile (a refresh) drops the one waiting. A refresh and dispose never ask.

#include "platform/async/completer.h"
#include "platform/router/route_extra.h"
#include "platform/router/route_location.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

namespace norvale::platform {

// A location as a route matched it (or, for a redirect, as far as it matched).
struct RouteMatch {
    // As navigated to, query included.
    QString location;
    // Its path as written (still encoded), without the query.
    QString matchedLocation;
    // The path pattern of the matched route; empty when no route matched.
    QString routePath;
    // Decoded.
    QHash<QString, QString> pathParameters;
    QueryItems query;
    RouteExtra extra;

    std::optional<QString> pathParameter(const QString& name) const;
    std::optional<QString> queryParameter(const QString& name) const;
};

// The location to go to instead, or none to stay.
using RouteRedirect = std::function<std::optional<QString>(const RouteMatch& state)>;
using PageBuilder = std::function<QWidget*(const RouteMatch& match)>;

struct RouteDef {
    QString path = {};
    // None for a route that only redirects.
    PageBuilder build = {};
    RouteRedirect redirect = {};
    bool inShell = false;
    // Routes with the same non-empty key share one page.
    QString pageKey = {};
    // The title the page shows (its heading, else its entry in the sidebar): a screen reader's
    // name for the page when it takes the focus itself. Empty where the page's title changes
    // with its content.
    QString title = {};
};

// A page that stays when the router moves between routes of its pageKey.
class RoutedPage {
public:
    virtual ~RoutedPage() = default;
    virtual void routeUpdated(const RouteMatch& match) = 0;
};

// Tells the router to evaluate the redirect again (refresh) when notified.
class RefreshListenable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

struct RouterConfig {
    QList<RouteDef> routes;
    RouteRedirect redirect;
    // Owned by the router from then on.
    RefreshListenable* refreshListenable = nullptr;
    int redirectLimit = 5;
    QString initialLocation = QStringLiteral("/");
    // Wraps the content area of the shell routes (a widget the router fills) in the shell's frame.
    std::function<QWidget*(QWidget* content)> buildShell;
    // Dropped navigations and failed builders; qWarning when not given.
    std::function<void(const QString& message)> logError;
};

// Why a page is asked whether it may go: a navigation, or the program exiting.
enum class LeaveReason { navigation, exit };

// Asked before a navigation or an exit takes a page from the user: completes with true to leave,
// false to stay.
using LeaveGuard = std::function<QCoro::Task<bool>(LeaveReason reason)>;

// Registers the leave guard of `page`, replacing an earlier one; an empty guard removes it. The guard
// goes with the page.
void setLeaveGuard(QWidget* page, LeaveGuard guard);

// The first route of `routes` matching `location`, with its index; none when none does.
std::optional<std::pair<int, RouteMatch>> matchRoute(const QList<RouteDef>& routes, const QString& location,
                                                     const RouteExtra& extra = {});

// Whether a router has let `page` go (it may still exist until its deferred deletion).
bool isRetiredPage(const QWidget* page);

class Router : public QObject {
    Q_OBJECT
public:
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    // The widget showing the pages; the first call navigates to the initial location unless a
    // navigation came first.
    QWidget* view();

    // Replaces every page shown with the page of `location`.
    void go(const QString& location, RouteExtra extra = {});
    // A 返回 to `location` by a go: as go, and when the last go left that location, the control
    // that had the focus then (the row that opened the page now left) has it again.
    void goBack(const QString& location);
    // Shows the page of `location` on top of the current one; completes when that page goes again
    // (popped, replaced by a go, or the router disposed). A navigation that is dropped completes at once.
    QCoro::Task<void> push(QString location, RouteExtra extra = {});
    bool canPop() const { return m_entries.size() > 1; }
    // Removes the page on top; the one below is shown again as it was. Nothing without canPop().
    void pop();
    // Evaluates the redirects again for the page on top, with its location and extra.
    void refresh();
    // Gives the keyboard focus to the page on top: its marked start field, else the page itself, so
    // that Tab starts there. Unless the page has just `opened`, a page holding the focus inside
    // keeps it where it is.
    void focusTopPage(bool opened = false);

    // The matched location of the page on top; empty before the first navigation.
    QString location() const;
    std::optional<RouteMatch> currentMatch() const;
    QWidget* currentPage() const;
    // How many pages are stacked (1 after a go).
    int depth() const { return static_cast<int>(m_entries.size()); }
    // `page` is one of the pages stacked now (the top one or one below it).
    bool isShown(const QWidget* page) const;

    // Whether a page stacked now has a leave guard: it holds something the user would lose.
    bool hasLeaveGuards() const { return !guardedPages(0).empty(); }
    // Before the program exits: asks the leave guards of every page stacked, from the top down, and
    // completes with true when each lets its page go. False at once while a navigation waits for
    // a guard's answer (its dialog is up), and when the router has been disposed meanwhile.
    QCoro::Task<bool> askLeaveForExit();

    // Lets every page go and completes every push; the view is deleted (later, when it has a
    // parent). The router navigates no more.
    void dispose();

Q_SIGNALS:
    // After every navigation, with the matched location of the page on top.
    void locationChanged(const QString& matchedLocation);

private:
    struct Resolved {
        int routeIndex = -1;
        RouteMatch match;
        bool redirected = false;
    };
    struct Entry {
        int routeIndex = -1;
        RouteMatch match;
        QPointer<QWidget> page;
        // The page itself, or the shell frame holding it.
        QPointer<QWidget> layer;
        // The shell's content area; null for a page of its own.
        QPointer<QWidget> shellContent;
        // What had the focus when this page was pushed over the one below: it gets it back when
        // this page goes.
        QPointer<QWidget> opener;
        Completer<void> closed;
    };

    std::optional<Resolved> resolve(const QString& location, const RouteExtra& extra);
    QWidget* buildPage(const Resolved& resolved);
    void replaceAll(const Resolved& resolved);
    std::optional<int> pushEntry(const QString& location, const RouteExtra& extra);
    QWidget* ensureView();
    // A new shell frame and its content area; none (logged) when the frame could not be built.
    std::optional<std::pair<QWidget*, QWidget*>> makeShellLayer(const QString& location);
    void showTop();
    void retire(QWidget* widget);
    void removeEntries(std::vector<Entry> gone, const QWidget* keepLayer);
    void publish();
    void logError(const QString& message) const;
    void popNow();
    // Before `gone` goes: a focus inside one of its pages moves to the view, so that hiding them
    // does not hand it to whatever control comes next (on the page shown instead). With
    // `remember` (a go), the location left and the key of its control with the focus are kept for
    // a goBack.
    void releaseFocus(const std::vector<Entry>& gone, bool remember);
    // The control of the page on top keyed `key` takes the focus, if it can now.
    void focusControl(const QString& key);
    // The pages stacked from index `from` up that registered a leave guard, from the top down.
    std::vector<QPointer<QWidget>> guardedPages(std::size_t from) const;
    // The pages a go to `resolved` lets go or hands another route, from the top down, with a guard.
    std::vector<QPointer<QWidget>> guardedPagesLeftBy(const Resolved& resolved) const;
    // Asks the guards of `pages` in order; true when every one lets its page go and the router still
    // navigates.
    QCoro::Task<bool> askLeave(std::vector<QPointer<QWidget>> pages,
                               LeaveReason reason = LeaveReason::navigation);
    QCoro::Task<void> goAfterAsking(Resolved resolved, std::vector<QPointer<QWidget>> pages);
    QCoro::Task<void> popAfterAsking(std::vector<QPointer<QWidget>> pages);
    // Runs `step` now, or after the navigation under way when called from inside one.
    bool deferIfBusy(std::function<void()> step);

    RouterConfig m_config;
    QPointer<QWidget> m_view;
    QStackedLayout* m_layers = nullptr;
    std::vector<Entry> m_entries;
    bool m_started = false;
    bool m_busy = false;
    bool m_disposed = false;
    // A navigation is waiting for the answer of a leave guard.
    bool m_asking = false;
    // Counts the navigations carried out.
    quint64 m_navigations = 0;
    // The location the last go left and the key of its control that had the focus then.
    QString m_leftLocation;
    QString m_leftFocusKey;
    // The location a goBack under way goes to.
    QString m_goingBackTo;
};

} // namespace norvale::platform
