// The router over stub pages: matching and decoding, redirects and their limit, go, push and pop,
// the shared shell and keyed pages, refresh, and pages that go while their own code still runs.
#include "core/bridge_test_support.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/router/router.h"
#include "platform/router/router_provider.h"
#include "support/harness.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace norvale;
using namespace norvale::platform;

namespace {

// A page that names its route, owns a repeating timer and can navigate from its own button.
class StubPage : public QWidget {
public:
    StubPage(const RouteMatch& match) : match(match)
    {
        setObjectName(match.routePath);
        setAutoFillBackground(true);
        // Tests read this timer to tell two states apart: a covered page keeps it running, while a
        // page that was removed has it stopped before the object itself is deleted.
        timer = new AppTimer(this);
        timer->start(1000, true);
        button = new QPushButton(QStringLiteral("go"), this);
        // The handler touches a member after onClick returns. If a navigation deleted the page on
        // the spot, that write would hit freed memory, so deletion has to wait for a later turn of
        // the event loop.
        connect(button, &QPushButton::clicked, this, [this] {
            if (onClick) {
                onClick();
            }
            clicksHandled += 1; // still here after the navigation it started
        });
        // Constructing the layout with this installs it on the page, which is why layout() on the
        // next line is not null.
        new QVBoxLayout(this);
        layout()->addWidget(button);
    }
    RouteMatch match;
    AppTimer* timer;
    QPushButton* button;
    std::function<void()> onClick;
    int clicksHandled = 0;
};

// A page that stays across its routes.
class KeyedPage : public StubPage, public RoutedPage {
public:
    using StubPage::StubPage;
    // Records the location and leaves the inherited match as it was at construction, so a test
    // must look at updates, not match, to see where a kept page now stands.
    void routeUpdated(const RouteMatch& next) override { updates.push_back(next.matchedLocation); }
    std::vector<QString> updates;
};

// The constructor fills config but builds no router, so a test can still change config before
// start(). Later changes to config have no effect on that router, whereas redirects is read
// through this at each lookup and may change at any time.
class RouterTest : public ::testing::Test {
protected:
    RouterTest()
    {
        const auto stub = [this](const RouteMatch& match) -> QWidget* {
            built += 1;
            return new StubPage(match);
        };
        // Covers the kinds of route the tests need: plain pages, a path parameter, a redirect
        // without a builder, two pages inside the shell, two that share a page key, and a builder
        // that throws.
        config.routes = {
            {.path = QStringLiteral("/a"), .build = stub},
            {.path = QStringLiteral("/b"), .build = stub},
            {.path = QStringLiteral("/p/:id"), .build = stub},
            {.path = QStringLiteral("/p/:id/edit"), .build = stub},
            {.path = QStringLiteral("/to-a"),
             .redirect = [](const RouteMatch&) { return std::optional<QString>(QStringLiteral("/a")); }},
            {.path = QStringLiteral("/s1"), .build = stub, .inShell = true},
            {.path = QStringLiteral("/s2"), .build = stub, .inShell = true},
            {.path = QStringLiteral("/k/x"),
             .build = [](const RouteMatch& match) -> QWidget* { return new KeyedPage(match); },
             .pageKey = QStringLiteral("keyed")},
            {.path = QStringLiteral("/k/y"),
             .build = [](const RouteMatch& match) -> QWidget* { return new KeyedPage(match); },
             .pageKey = QStringLiteral("keyed")},
            {.path = QStringLiteral("/broken"),
             .build = [](const RouteMatch&) -> QWidget* { throw std::runtime_error("no page today"); }},
        };
        // Looks the location up by its path, without the query. The router asks this for locations
        // that match no route too, which is how names absent from the table, such as /old-name or
        // /r0, can still lead to a page. The counter includes calls that answer with no redirect.
        config.redirect = [this](const RouteMatch& state) -> std::optional<QString> {
            redirectCalls += 1;
            if (const auto it = redirects.find(state.matchedLocation); it != redirects.end()) {
                return it->second;
            }
            return std::nullopt;
        };
        // The layout reparents content under the frame, so a page in the shell is a descendant of
        // the frame and isAncestorOf can tell it from a page that covers the shell.
        config.buildShell = [this](QWidget* content) -> QWidget* {
            shellsBuilt += 1;
            auto* frame = new QWidget;
            frame->setObjectName(QStringLiteral("shell-frame"));
            auto* column = new QVBoxLayout(frame);
            column->addWidget(content);
            return frame;
        };
        config.logError = [this](const QString& message) { errors << message; };
        config.initialLocation = QStringLiteral("/a");
    }

    // Moves config into the router, so call it once per test and after the last change to config.
    // The window is shown and its events are processed before returning, because the tests check
    // real visibility and expect /a to be open.
    Router& start()
    {
        router = std::make_unique<Router>(std::move(config));
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->resize(400, 300);
        window->show();
        test::drainEvents();
        return *router;
    }
    // Requires start() to have run. Gives null when the current page is not a StubPage; a
    // KeyedPage passes the cast as well.
    StubPage* page() const { return dynamic_cast<StubPage*>(router->currentPage()); }

    // Declared first, so it is in place before a page starts its timer and is destroyed after the
    // router and the window.
    ScopedFakeClock clock;
    RouterConfig config;
    std::map<QString, QString> redirects;
    int redirectCalls = 0;
    int built = 0;
    int shellsBuilt = 0;
    QStringList errors;
    std::unique_ptr<Router> router;
    // Destroyed before the router, being declared after it. The layout made the router's view a
    // child of this window, so the view goes here and the router has to cope with that.
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST(RouteMatching, SegmentsAndQueryAreDecodedOnceAndEmptyParametersNeverMatch)
{
    const QList<RouteDef> routes{{.path = QStringLiteral("/home")},
                                 {.path = QStringLiteral("/p/:id")},
                                 {.path = QStringLiteral("/settings/feedback")}};
    struct Case {
        QString location;
        std::optional<QString> route; // none: no match
        QHash<QString, QString> parameters;
        QueryItems query;
    };
    // Segments are split before they are decoded: "a%2Fb" stays one segment and fills :id, while
    // "a/b" makes two and matches nothing. Decoding happens once: "%2541" becomes "%41", where a
    // second pass would turn it into "A".
    const QList<Case> cases{
        {"/home", "/home", {}, {}},
        {"/home#section", "/home", {}, {}},
        {"/home/", std::nullopt, {}, {}},
        {"home", std::nullopt, {}, {}},
        {"/p/abc", "/p/:id", {{"id", "abc"}}, {}},
        {"/p/a%2Fb%3Fc%23d%25e%20f%2B%E4%BC%9A", "/p/:id", {{"id", "a/b?c#d%e f+会"}}, {}},
        {"/p/%2541", "/p/:id", {{"id", "%41"}}, {}},
        {"/p/", std::nullopt, {}, {}},
        {"/p", std::nullopt, {}, {}},
        {"/p/a/b", std::nullopt, {}, {}},
        {"/settings/feedback?errorCode=PHONE_INVALID&meetingId=m%201%26x",
         "/settings/feedback",
         {},
         {{"errorCode", "PHONE_INVALID"}, {"meetingId", "m 1&x"}}},
        {"/settings/feedback?flag", "/settings/feedback", {}, {{"flag", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const auto matched = matchRoute(routes, c.location);
        // Stops the test on a mismatch, so the dereferences below run only when both sides hold a
        // value.
        ASSERT_EQ(matched.has_value(), c.route.has_value());
        if (!matched) {
            continue;
        }
        // routePath is the pattern, such as "/p/:id", not the location that was asked for.
        EXPECT_EQ(matched->second.routePath, *c.route);
        EXPECT_EQ(matched->second.pathParameters, c.parameters);
        EXPECT_EQ(matched->second.query, c.query);
    }
}

TEST(RouteMatching, ComposedLocationsCarryAnyTextThroughUnchanged)
{
    const QList<RouteDef> routes{{.path = QStringLiteral("/p/:id")}};
    // These texts hold characters that have a meaning in a location, such as the slash, question
    // mark, hash, percent sign, ampersand and plus, as well as outer spaces and non-ASCII text.
    for (const QString& id :
         {QStringLiteral("a/b"), QStringLiteral("?x=1#y"), QStringLiteral("100%"),
          QStringLiteral(" spaced out "), QStringLiteral("会议-一"), QStringLiteral("a+b&c=d")}) {
        SCOPED_TRACE(id.toStdString());
        // The same text goes in as a path segment and as a query value, so one round trip checks
        // both escapings. An unescaped "a/b" would add a segment and the route would no longer
        // match.
        const QString location = composeLocation({QStringLiteral("p"), id}, {{QStringLiteral("q"), id}});
        const auto matched = matchRoute(routes, location);
        ASSERT_TRUE(matched.has_value()) << location.toStdString();
        EXPECT_EQ(matched->second.pathParameter(QStringLiteral("id")), id);
        EXPECT_EQ(matched->second.queryParameter(QStringLiteral("q")), id);
    }
}

TEST_F(RouterTest, TheViewOpensOnTheInitialLocationAndGoReplacesThePage)
{
    Router& r = start();
    EXPECT_EQ(r.location(), QStringLiteral("/a"));
    // A QPointer turns null when its page is deleted, which lets the test tell a page that was
    // taken away but still exists from one that is gone.
    QPointer<StubPage> first = page();
    ASSERT_TRUE(first);

    // Connected after start(), so the initial /a is not in the list.
    QStringList published;
    QObject::connect(&r, &Router::locationChanged, [&](const QString& location) { published << location; });
    r.go(QStringLiteral("/p/m%2F1?tab=notes"));
    ASSERT_NE(page(), first.data());
    EXPECT_EQ(page()->match.pathParameter(QStringLiteral("id")), QStringLiteral("m/1"));
    EXPECT_EQ(page()->match.queryParameter(QStringLiteral("tab")), QStringLiteral("notes"));
    EXPECT_EQ(r.location(), QStringLiteral("/p/m%2F1")) << "the matched location is the path as written";
    EXPECT_EQ(published, QStringList({"/p/m%2F1"}));
    EXPECT_EQ(r.depth(), 1);

    // The page that went: its timer stopped at once, the page itself deleted on a later turn.
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->timer->isActive());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(isRetiredPage(first));
    EXPECT_FALSE(r.isShown(first));
    test::drainEvents();
    EXPECT_TRUE(first.isNull());
}

TEST_F(RouterTest, RedirectsAreFollowedUpToTheLimitAndOneMoreDropsTheNavigation)
{
    struct Case {
        int chain; // redirects before /b
        bool arrives;
    };
    // The cases sit on both sides of the limit: a chain of five arrives, a chain of six does not.
    for (const Case c : {Case{1, true}, Case{5, true}, Case{6, false}}) {
        SCOPED_TRACE(c.chain);
        redirects.clear();
        errors.clear();
        // A chain of 2 gives /r0 -> /r1 -> /b. The /r names are not in the route table, so the
        // redirect has to be consulted before a location is refused as unmatched.
        for (int i = 0; i < c.chain; ++i) {
            redirects[QStringLiteral("/r%1").arg(i)] =
                i + 1 < c.chain ? QStringLiteral("/r%1").arg(i + 1) : QStringLiteral("/b");
        }
        // A copy leaves config intact for the next case. The copied callbacks still point at this
        // fixture, so the cases share redirects and errors, which is why both are cleared above.
        RouterConfig copy = config;
        Router r(std::move(copy));
        // This router is not put in a window, so the test goes to /a itself to have a known page
        // and location to fall back on.
        r.go(QStringLiteral("/a"));
        QWidget* shown = r.currentPage();
        r.go(QStringLiteral("/r0"));
        if (c.arrives) {
            EXPECT_EQ(r.location(), QStringLiteral("/b"));
            EXPECT_TRUE(errors.isEmpty());
        } else {
            EXPECT_EQ(r.location(), QStringLiteral("/a"));
            EXPECT_EQ(r.currentPage(), shown) << "the page shown stays";
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(QStringLiteral("redirect loop: /r0 -> /r1")))
                << errors[0].toStdString();
        }
    }
}

TEST_F(RouterTest, AnAlternatingRedirectStopsAfterFiveAndTheShownPageStays)
{
    redirects[QStringLiteral("/ping")] = QStringLiteral("/pong");
    redirects[QStringLiteral("/pong")] = QStringLiteral("/ping");
    Router& r = start();
    QPointer<QWidget> shown = r.currentPage();
    // Discards the calls made while the initial location was opened.
    redirectCalls = 0;

    r.go(QStringLiteral("/ping"));
    EXPECT_EQ(redirectCalls, 6) << "five redirects followed, the sixth refused";
    EXPECT_EQ(r.currentPage(), shown.data());
    EXPECT_EQ(r.location(), QStringLiteral("/a"));
    ASSERT_EQ(errors.size(), 1);
    // The message includes the target that was refused, so it shows six arrows although five
    // redirects were followed.
    EXPECT_EQ(errors[0],
              QStringLiteral("redirect loop: /ping -> /pong -> /ping -> /pong -> /ping -> /pong -> /ping "
                             "(more than 5 redirects); navigation dropped"));
    // A page that had been retired would be deleted here, so the check below also rules out a
    // deletion still pending.
    test::drainEvents();
    EXPECT_TRUE(shown);
}

TEST_F(RouterTest, AnUnmatchedLocationIsRefusedUnlessTheGlobalRedirectSendsItSomewhere)
{
    // /old-name has no route of its own, unlike /to-a further down, whose redirect belongs to the
    // route itself.
    redirects[QStringLiteral("/old-name")] = QStringLiteral("/b");
    Router& r = start();
    QWidget* shown = r.currentPage();

    r.go(QStringLiteral("/nowhere"));
    EXPECT_EQ(r.currentPage(), shown);
    EXPECT_EQ(errors, QStringList({"no route for /nowhere; navigation dropped"}));

    r.go(QStringLiteral("/old-name"));
    EXPECT_EQ(r.location(), QStringLiteral("/b"));

    errors.clear();
    r.go(QStringLiteral("/to-a"));
    EXPECT_EQ(r.location(), QStringLiteral("/a")) << "a route's own redirect";
    EXPECT_TRUE(errors.isEmpty());

    QWidget* before = r.currentPage();
    // The exception must not leave go(): it becomes one logged error carrying the exception's
    // text.
    r.go(QStringLiteral("/broken"));
    EXPECT_EQ(r.currentPage(), before) << "a builder that throws leaves the page shown";
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("no page today")));
}

TEST_F(RouterTest, AShellThatCannotBeBuiltDropsTheNavigation)
{
    // Must be replaced before start(), which moves config away.
    config.buildShell = [](QWidget*) -> QWidget* { throw std::runtime_error("port not ready"); };
    Router& r = start();
    QWidget* shown = r.currentPage();
    r.go(QStringLiteral("/s1"));
    EXPECT_EQ(r.currentPage(), shown);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("port not ready")));
    // A push into the shell fails in the same way, and its task completes at once so that a caller
    // awaiting it is not left hanging.
    auto pushed = test::watch(r.push(QStringLiteral("/s2")));
    EXPECT_TRUE(pushed->done);
    EXPECT_EQ(r.depth(), 1);
}

TEST_F(RouterTest, APushedPageCoversTheOneBelowWhichPopReturnsAsTheSameInstance)
{
    Router& r = start();
    QPointer<StubPage> below = page();
    auto closed = test::watch(r.push(QStringLiteral("/b"), RouteExtra::of(QStringLiteral("note"))));
    ASSERT_EQ(r.depth(), 2);
    EXPECT_TRUE(r.canPop());
    EXPECT_EQ(r.location(), QStringLiteral("/b"));
    EXPECT_EQ(*page()->match.extra.get<QString>(), QStringLiteral("note"));
    // Gives a wrongly scheduled deletion the chance to happen before the page below is checked.
    test::drainEvents();
    ASSERT_TRUE(below);
    // isShown holds for a page anywhere on the stack, not just for the top one.
    EXPECT_TRUE(r.isShown(below));
    EXPECT_TRUE(below->isVisible()) << "still shown under the pushed page";
    EXPECT_TRUE(below->timer->isActive());
    EXPECT_FALSE(below->isEnabled()) << "covered: no input";
    EXPECT_FALSE(closed->done);

    // Taken before the pop, since page() returns the page below afterwards.
    QPointer<StubPage> pushed = page();
    r.pop();
    EXPECT_EQ(page(), below.data());
    EXPECT_TRUE(below->isEnabled());
    EXPECT_EQ(r.location(), QStringLiteral("/a"));
    EXPECT_FALSE(r.canPop());
    EXPECT_TRUE(closed->done) << "the push completes when its page goes";
    test::drainEvents();
    EXPECT_TRUE(pushed.isNull());

    r.pop();
    EXPECT_EQ(page(), below.data()) << "nothing to pop below the last page";
}

TEST_F(RouterTest, APushCompletesWhenAGoReplacesItOrTheRouterIsDisposed)
{
    Router& r = start();
    auto replaced = test::watch(r.push(QStringLiteral("/b")));
    // Replaces the whole stack: both the initial /a and the pushed /b go, which leaves a depth of
    // 1.
    r.go(QStringLiteral("/p/1"));
    EXPECT_TRUE(replaced->done);
    EXPECT_EQ(r.depth(), 1);

    auto disposed = test::watch(r.push(QStringLiteral("/b")));
    // The refused push must leave the /b pushed just before it in place, as its task is still
    // needed for the dispose check.
    auto dropped = test::watch(r.push(QStringLiteral("/nowhere")));
    EXPECT_TRUE(dropped->done) << "a refused push completes at once";
    r.dispose();
    EXPECT_TRUE(disposed->done);
    // After dispose() a navigation is ignored, so the depth stays 0 and no page is built.
    r.go(QStringLiteral("/a"));
    EXPECT_EQ(r.depth(), 0);
}

TEST_F(RouterTest, ShellRoutesShareOneFrameAndLeavingThemRetiresIt)
{
    Router& r = start();
    r.go(QStringLiteral("/s1"));
    QPointer<QWidget> frame = test::findByKey(window.get(), QStringLiteral("shell-frame"));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isAncestorOf(r.currentPage()));
    r.go(QStringLiteral("/s2"));
    // The second shell route moved into the existing frame instead of building another.
    EXPECT_EQ(shellsBuilt, 1);
    EXPECT_TRUE(frame->isAncestorOf(r.currentPage()));

    // A shell page pushed over a shell page stays in the frame; a page of its own covers the frame.
    QPointer<StubPage> s2 = page();
    auto inFrame = test::watch(r.push(QStringLiteral("/s1")));
    EXPECT_EQ(shellsBuilt, 1);
    EXPECT_TRUE(frame->isAncestorOf(r.currentPage()));
    // Disabling a widget in Qt disables its children too. With the top page inside the frame, the
    // frame must stay enabled and the covered page is disabled on its own.
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_FALSE(s2->isEnabled());
    auto over = test::watch(r.push(QStringLiteral("/a")));
    EXPECT_FALSE(frame->isAncestorOf(r.currentPage()));
    // The page on top now lies outside the frame, so the frame can be disabled as a whole.
    EXPECT_FALSE(frame->isEnabled());
    // The first pop removes /a and gives the frame its input back; the second removes the pushed
    // /s1 and uncovers /s2.
    r.pop();
    r.pop();
    EXPECT_EQ(page(), s2.data());
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(s2->isEnabled());

    r.go(QStringLiteral("/a"));
    // Deletion is deferred, so the frame and the page inside it become null here and not during
    // go().
    test::drainEvents();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(s2.isNull());
}

TEST_F(RouterTest, RoutesWithOnePageKeyKeepThePageAndHandItTheNewMatch)
{
    Router& r = start();
    r.go(QStringLiteral("/k/x"));
    auto* keyed = dynamic_cast<KeyedPage*>(r.currentPage());
    ASSERT_NE(keyed, nullptr);
    r.go(QStringLiteral("/k/y"));
    EXPECT_EQ(r.currentPage(), keyed);
    // The first route reached the page through its constructor, so the second is the single
    // update.
    EXPECT_EQ(keyed->updates, std::vector<QString>({"/k/y"}));
    EXPECT_EQ(r.location(), QStringLiteral("/k/y"));
}

TEST_F(RouterTest, AGoToWhatTheBottomPageShowsKeepsItAndAnotherArgumentRebuildsIt)
{
    Router& r = start();
    r.go(QStringLiteral("/p/1?tab=a"));
    QWidget* shown = r.currentPage();
    auto pushed = test::watch(r.push(QStringLiteral("/b")));
    // Drops the pushed /b and keeps the page at the bottom, because that page already shows this
    // location.
    r.go(QStringLiteral("/p/1?tab=a"));
    EXPECT_EQ(r.currentPage(), shown) << "the same location, no argument: the page stays";
    EXPECT_EQ(r.depth(), 1);
    EXPECT_TRUE(pushed->done);

    // Both locations have the matched path /p/1 and differ in the query alone, so the comparison
    // has to include the query.
    r.go(QStringLiteral("/p/1?tab=b"));
    // No events were drained since the go, so the old page still exists and the new one cannot
    // have been given its address.
    EXPECT_NE(r.currentPage(), shown);
    shown = r.currentPage();
    r.go(QStringLiteral("/p/1?tab=b"), RouteExtra::of(QStringLiteral("entry")));
    EXPECT_NE(r.currentPage(), shown) << "a new argument is a new page";
}

TEST_F(RouterTest, RefreshReevaluatesTheRedirectOnThePageShownWithItsExtra)
{
    auto* listenable = new RefreshListenable;
    config.refreshListenable = listenable;
    // Holds the addresses of the extra's stored value, so the comparison below tests for the same
    // object and not for equal text.
    std::vector<const void*> extrasSeen;
    bool signedOut = false;
    config.redirect = [&](const RouteMatch& state) -> std::optional<QString> {
        extrasSeen.push_back(state.extra.get<QString>());
        // Leaving out /b ends the redirect there; without this test /b would redirect to itself
        // until the limit dropped the navigation.
        if (signedOut && state.matchedLocation != QLatin1String("/b")) {
            return QStringLiteral("/b");
        }
        return std::nullopt;
    };
    Router& r = start();
    const RouteExtra extra = RouteExtra::of(QStringLiteral("entry"));
    r.go(QStringLiteral("/p/7"), extra);
    QWidget* shown = r.currentPage();

    // Drops the entries from start() and go(), so the single entry expected next comes from the
    // notification.
    extrasSeen.clear();
    listenable->notifyListeners();
    EXPECT_EQ(r.currentPage(), shown) << "the redirect stays: nothing is rebuilt";
    ASSERT_EQ(extrasSeen.size(), 1u);
    EXPECT_EQ(extrasSeen[0], extra.get<QString>()) << "the same extra";

    signedOut = true;
    listenable->notifyListeners();
    EXPECT_EQ(r.location(), QStringLiteral("/b"));
    EXPECT_TRUE(r.currentMatch()->extra.sameAs(extra)) << "a redirect keeps the extra";
}

TEST_F(RouterTest, APageThatNavigatesFromItsOwnClickIsStillThereUntilItsHandlerReturns)
{
    Router& r = start();
    QPointer<StubPage> first = page();
    first->onClick = [&r] { r.go(QStringLiteral("/b")); };
    // click() runs the handler before it returns, so both the navigation and the rest of the
    // handler are done by the next line.
    first->button->click();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->clicksHandled, 1);
    EXPECT_EQ(r.location(), QStringLiteral("/b"));
    test::drainEvents();
    EXPECT_TRUE(first.isNull());
}

namespace {

// A page's flow: awaits, then acts only when its page is still there and not retired.
QCoro::Task<> pageFlow(QPointer<StubPage> page, Completer<void> reply, std::shared_ptr<int> acted)
{
    // The named local keeps the awaited object alive until the flow resumes.
    auto waiting = reply.wait();
    co_await waiting;
    // Two checks for two moments: the pointer is null once the page is deleted, while the retired
    // check covers the turns between its removal and its deletion.
    if (page.isNull() || isRetiredPage(page)) {
        co_return;
    }
    page->clicksHandled += 1;
    *acted += 1;
}

} // namespace

TEST_F(RouterTest, APageRemovedWhileItsFlowAwaitsIsLeftAlone)
{
    Router& r = start();
    // With draining the page is already deleted when the reply arrives; without it the page still
    // exists but is retired. Each case exercises one of the two checks in pageFlow.
    for (const bool drainFirst : {true, false}) {
        SCOPED_TRACE(drainFirst);
        r.go(QStringLiteral("/a"));
        Completer<void> reply;
        auto acted = std::make_shared<int>(0);
        test::watch(pageFlow(page(), reply, acted));
        r.go(QStringLiteral("/b"));
        if (drainFirst) {
            test::drainEvents(); // deleted before the reply
        }
        reply.complete();
        // Lets a flow that resumes on a later turn finish before the count is checked.
        test::drainEvents();
        EXPECT_EQ(*acted, 0);
    }
}

namespace {

// A leave guard the test answers: records each question and completes with the answer given later.
struct AnsweredGuard {
    // Shared so that the guard stored on the page and the test's own object see the same
    // questions. It also lets the const members below add and answer them.
    std::shared_ptr<std::vector<Completer<bool>>> asked = std::make_shared<std::vector<Completer<bool>>>();
    std::shared_ptr<std::vector<LeaveReason>> reasons = std::make_shared<std::vector<LeaveReason>>();

    void install(QWidget* page) const
    {
        // Captures copies of the shared pointers, not this, so the installed guard may outlive the
        // object that installed it.
        setLeaveGuard(page, [asked = asked, reasons = reasons](LeaveReason reason) -> QCoro::Task<bool> {
            asked->emplace_back();
            reasons->push_back(reason);
            return asked->back().future();
        });
    }
    int questions() const { return static_cast<int>(asked->size()); }
    // Answers the latest question, so at least one must have been asked: back() on an empty vector
    // is undefined.
    void answer(bool leave) const { asked->back().complete(leave); }
};

} // namespace

TEST_F(RouterTest, AGuardedPageIsAskedBeforeGoPushOrPopAndItsAnswerDecides)
{
    struct Case {
        const char* name;
        bool pushFirst; // the guarded page is a pushed one
        std::function<void(Router&)> navigate;
        bool leave;
        QString location;
        int depth;
    };
    const std::vector<Case> cases{
        {"go, leave", false, [](Router& r) { r.go(QStringLiteral("/b")); }, true, QStringLiteral("/b"), 1},
        {"go, stay", false, [](Router& r) { r.go(QStringLiteral("/b")); }, false, QStringLiteral("/a"), 1},
        {"push, leave", false, [](Router& r) { test::watch(r.push(QStringLiteral("/b"))); }, true,
         QStringLiteral("/b"), 2},
        {"push, stay", false, [](Router& r) { test::watch(r.push(QStringLiteral("/b"))); }, false,
         QStringLiteral("/a"), 1},
        {"pop, leave", true, [](Router& r) { r.pop(); }, true, QStringLiteral("/a"), 1},
        {"pop, stay", true, [](Router& r) { r.pop(); }, false, QStringLiteral("/p/1"), 2},
    };
    Router& r = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.go(QStringLiteral("/a"));
        std::shared_ptr<test::TaskOutcome<void>> pushed;
        if (c.pushFirst) {
            pushed = test::watch(r.push(QStringLiteral("/p/1")));
        }
        // Read after the optional push, since the guarded page is then the pushed one and the
        // starting depth is 2.
        const QString before = r.location();
        const int depthBefore = r.depth();
        QPointer<StubPage> guarded = page();
        const AnsweredGuard guard;
        guard.install(guarded);

        c.navigate(r);
        ASSERT_EQ(guard.questions(), 1);
        // Shows that the move is really held back, not merely scheduled for a later turn.
        test::drainEvents();
        EXPECT_EQ(r.location(), before) << "nothing moves before the answer";
        EXPECT_EQ(r.depth(), depthBefore);
        EXPECT_EQ(page(), guarded.data());

        guard.answer(c.leave);
        test::drainEvents();
        EXPECT_EQ(r.location(), c.location);
        EXPECT_EQ(r.depth(), c.depth);
        EXPECT_EQ(guard.questions(), 1) << "asked once";
        if (c.leave) {
            EXPECT_NE(page(), guarded.data());
        } else {
            EXPECT_EQ(page(), guarded.data()) << "the page stays as it was";
            EXPECT_TRUE(guarded->isEnabled());
        }
        // Without this a page that stayed would hold up the go at the start of the next case.
        // After "go, leave" and "pop, leave" the page is already deleted and the pointer null, so
        // the call has to accept null.
        setLeaveGuard(guarded, {});
    }
}

TEST_F(RouterTest, AGuardIsAskedForTheRouteItLosesOnlyAndOneNavigationWaitsAtATime)
{
    Router& r = start();
    r.go(QStringLiteral("/k/x"));
    QPointer<KeyedPage> keyed = dynamic_cast<KeyedPage*>(r.currentPage());
    ASSERT_TRUE(keyed);
    const AnsweredGuard guard;
    guard.install(keyed);

    r.go(QStringLiteral("/k/x"));
    EXPECT_EQ(guard.questions(), 0) << "a go to what it shows keeps it";

    test::watch(r.push(QStringLiteral("/b")));
    ASSERT_EQ(guard.questions(), 1);
    // The depth is checked without draining, so the waiting push has to be carried out as the
    // answer arrives.
    guard.answer(true);
    ASSERT_EQ(r.depth(), 2);
    // The guarded page keeps its route here, and the /b that goes has no guard.
    r.go(QStringLiteral("/k/x"));
    EXPECT_EQ(guard.questions(), 1) << "dropping what was pushed on it does not take it away";
    EXPECT_EQ(r.depth(), 1);

    // The page itself would be kept, but it would show another route, and that counts as leaving.
    r.go(QStringLiteral("/k/y"));
    ASSERT_EQ(guard.questions(), 2) << "another route of its key hands it other content";
    // The go leaves one error and the pop none. Neither puts another question to the guard.
    r.go(QStringLiteral("/b"));
    r.pop();
    EXPECT_EQ(guard.questions(), 2);
    EXPECT_EQ(errors.size(), 1) << "a go asked for while one waits is dropped";
    guard.answer(true);
    test::drainEvents();
    EXPECT_EQ(r.location(), QStringLiteral("/k/y"));
    EXPECT_EQ(r.currentPage(), keyed.data());
    EXPECT_EQ(keyed->updates, std::vector<QString>{QStringLiteral("/k/y")});

    // A navigation carried out while the guard is asked (a refresh) wins over the one waiting.
    r.go(QStringLiteral("/a"));
    ASSERT_EQ(guard.questions(), 3);
    // Redirects the location now shown, so that refresh() has a reason to move.
    redirects[QStringLiteral("/k/y")] = QStringLiteral("/b");
    r.refresh();
    EXPECT_EQ(r.location(), QStringLiteral("/b"));
    // The yes arrives for a go to /a that has been overtaken, so the router must stay on /b.
    guard.answer(true);
    test::drainEvents();
    EXPECT_EQ(r.location(), QStringLiteral("/b"));
}

TEST_F(RouterTest, AnExitAsksEveryGuardedPageFromTheTopDownAndTheirAnswersDecide)
{
    struct Case {
        const char* name;
        // Ends at the first refusal, as no further page is asked after it. With {false} the top
        // page is asked and the one below is not, which makes one question.
        std::vector<bool> answers; // the top page's first
        bool leave;
        int questions;
    };
    const std::vector<Case> cases{
        {"both let go", {true, true}, true, 2},
        {"the top page stays", {false}, false, 1},
        {"the page below stays", {true, false}, false, 2},
    };
    Router& r = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.go(QStringLiteral("/a"));
        QPointer<StubPage> below = page();
        test::watch(r.push(QStringLiteral("/p/1")));
        QPointer<StubPage> top = page();
        // Separate guards, so the counts tell which of the two pages was asked.
        const AnsweredGuard belowGuard;
        const AnsweredGuard topGuard;
        belowGuard.install(below);
        topGuard.install(top);

        const auto exiting = test::watch(r.askLeaveForExit());
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            // Answer 0 belongs to the top page and answer 1 to the one below; no case has more
            // than two.
            const AnsweredGuard& asked = i == 0 ? topGuard : belowGuard;
            // The page below has its question by now only because the top page's yes was followed
            // by a drain.
            ASSERT_EQ(asked.questions(), 1) << i;
            EXPECT_EQ(asked.reasons->back(), LeaveReason::exit);
            r.go(QStringLiteral("/b"));
            EXPECT_EQ(r.location(), QStringLiteral("/p/1")) << "no navigation while a page is asked";
            asked.answer(c.answers[i]);
            test::drainEvents();
        }
        ASSERT_TRUE(exiting->done);
        EXPECT_EQ(*exiting->value, c.leave);
        EXPECT_EQ(topGuard.questions() + belowGuard.questions(), c.questions);
        EXPECT_EQ(r.depth(), 2) << "an exit moves no page";
        // The guards go first, since the go back to /a would otherwise wait for an answer. That go
        // drops the top page, and the errors cleared after it include those from the refused
        // navigations.
        setLeaveGuard(top, {});
        setLeaveGuard(below, {});
        r.go(QStringLiteral("/a"));
        errors.clear();
    }
}

TEST(RouterProvider, PublishesTheMatchedLocationAndDisposesTheRouterWithTheContainer)
{
    // Declared outside the block so that it can be checked after the container is gone.
    QPointer<QWidget> view;
    {
        ScopedProviders providers;
        // The factory has to be set before routerProvider is read. The previous one is kept and
        // put back at the end of the block so that later tests do not get this router.
        const RouterFactory previous = setRouterFactory([](Ref) {
            RouterConfig config;
            config.routes = {{.path = QStringLiteral("/a"),
                              .build = [](const RouteMatch& m) -> QWidget* { return new StubPage(m); }},
                             {.path = QStringLiteral("/b"),
                              .build = [](const RouteMatch& m) -> QWidget* { return new StubPage(m); }}};
            config.initialLocation = QStringLiteral("/a");
            return std::make_shared<Router>(std::move(config));
        });
        // This local is destroyed before providers at the end of the block, so it does not keep
        // the router alive past the container.
        const std::shared_ptr<Router> router = providers->read(routerProvider);
        view = router->view();
        EXPECT_EQ(providers->read(matchedLocationProvider), QStringLiteral("/a"));
        router->go(QStringLiteral("/b"));
        EXPECT_EQ(providers->read(matchedLocationProvider), QStringLiteral("/b"));
        setRouterFactory(previous);
    }
    EXPECT_TRUE(view.isNull()) << "a view without a parent goes with its router";
}
