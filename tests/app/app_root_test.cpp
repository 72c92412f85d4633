// The app root's choice of screen: splash, routed application, already running, start-up failure,
// with the splash's slow-start retry in virtual time.
#include "app/root/start_screens.h"
#include "support/app_root_test_support.h"
#include "support/widget_input.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::app;
using norvale::test::FakeDirectCore;

namespace {

TEST(AppRoot, ShowsTheSplashUntilTheBootstrapCompletesAndTheSignInIsKnownThenTheRouter)
{
    test::AppRootRig rig;
    rig.core.script(QStringLiteral("init")).answer = FakeDirectCore::Answer::hold;
    rig.port->on(&core::ApiPort::loadPersistedAuth).hold();
    AppRoot& root = rig.start();
    EXPECT_EQ(root.screen(), AppRoot::Screen::splash);
    EXPECT_TRUE(rig.shows(QStringLiteral("splash-spinner")));
    EXPECT_FALSE(rig.shows(QStringLiteral("splash-retry")));

    rig.core.release(QStringLiteral("init"));
    ASSERT_TRUE(
        test::runUntil([&] { return rig.port->on(&core::ApiPort::loadPersistedAuth).heldCount() == 1; }));
    test::drainEvents();
    EXPECT_EQ(root.screen(), AppRoot::Screen::splash) << "the stored session is still being restored";

    rig.port->on(&core::ApiPort::loadPersistedAuth).release(0, std::nullopt);
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::application; }));
    EXPECT_TRUE(rig.shows(QStringLiteral("page-onboarding"))) << "signed out and new: onboarding stays";
    EXPECT_FALSE(rig.shows(QStringLiteral("splash-screen")));
    EXPECT_EQ(rig.clock->pendingTimers(), 0) << "the splash's timer went with it";
    EXPECT_TRUE(rig.log.lines().contains("authInit: loadPersistedAuth 返回 auth=false"));
}

TEST(AppRoot, ABootstrapThatNeverEndsOffersTheRetryAfterThirtySeconds)
{
    test::AppRootRig rig;
    rig.core.script(QStringLiteral("init")).answer = FakeDirectCore::Answer::hold;
    AppRoot& root = rig.start();

    rig.clock->advance(kSlowStartMs - 1);
    EXPECT_FALSE(rig.shows(QStringLiteral("splash-retry")));
    rig.clock->advance(1);
    ASSERT_TRUE(rig.shows(QStringLiteral("splash-retry")));
    EXPECT_TRUE(rig.shows(QStringLiteral("splash-slow-text")));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("splash-slow-text"))->text(),
              QStringLiteral("启动时间过长，请重试"));
    EXPECT_FALSE(rig.shows(QStringLiteral("splash-spinner")));

    QWidget* splash = root.currentScreen();
    test::click(rig.find(QStringLiteral("splash-retry")));
    EXPECT_EQ(rig.core.count(QStringLiteral("init")), 2) << "the bootstrap runs again";
    EXPECT_EQ(root.currentScreen(), splash) << "the retry keeps the splash";
    EXPECT_FALSE(rig.shows(QStringLiteral("splash-retry")));
    EXPECT_TRUE(rig.shows(QStringLiteral("splash-spinner")));

    rig.clock->advance(kSlowStartMs - 1);
    EXPECT_FALSE(rig.shows(QStringLiteral("splash-retry")));
    rig.clock->advance(1);
    EXPECT_TRUE(rig.shows(QStringLiteral("splash-retry")));

    // The older run's answer is dropped; the newer one opens the application.
    rig.core.release(QStringLiteral("init"));
    test::drainEvents();
    EXPECT_EQ(root.screen(), AppRoot::Screen::splash);
    rig.core.release(QStringLiteral("init"));
    EXPECT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::application; }));
}

TEST(AppRoot, AlreadyRunningShowsItsPageAndEndsTheProcessThroughTheHardExit)
{
    test::AppRootRig rig;
    rig.core.failWith(QStringLiteral("init"), QStringLiteral("ALREADY_RUNNING"),
                      QStringLiteral("another instance"));
    // The native hard exit cannot be reached here: the plain exit takes over.
    rig.core.failWith(QStringLiteral("hardExit"), QStringLiteral("INTERNAL_ERROR"), QStringLiteral("gone"));
    AppRoot& root = rig.start();
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::alreadyRunning; }));
    EXPECT_TRUE(rig.shows(QStringLiteral("already-running-screen")));

    root.repaint();
    ASSERT_TRUE(test::runUntil([&] { return !rig.exitCodes.isEmpty(); }));
    EXPECT_EQ(rig.core.calls.filter(QStringLiteral("hardExit")), QStringList({"hardExit(already_running)"}));
    EXPECT_EQ(rig.core.count(QStringLiteral("telemetryFlush")), 0) << "no handle, nothing to flush";
    EXPECT_EQ(rig.exitCodes, QList<int>({0}));
    EXPECT_TRUE(rig.log.lines().contains("exit: hardExit: already_running"));
    test::drainEvents();
    EXPECT_EQ(rig.exitCodes.size(), 1) << "one exit, however often the page paints";
}

TEST(AppRoot, AnotherErrorShowsTheFailurePageWhoseRetryWorks)
{
    test::AppRootRig rig;
    rig.core.failWith(QStringLiteral("init"), QStringLiteral("NETWORK_ERROR"), QStringLiteral("<b>down</b>"));
    AppRoot& root = rig.start();
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::startupFailure; }));
    auto* message = rig.find<QLabel>(QStringLiteral("startup-failure-message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("NETWORK_ERROR\n<b>down</b>"));
    EXPECT_EQ(message->textFormat(), Qt::PlainText);

    rig.core.script(QStringLiteral("init")).answer = FakeDirectCore::Answer::hold;
    QWidget* failure = root.currentScreen();
    test::click(rig.find(QStringLiteral("startup-failure-retry")));
    test::drainEvents();
    EXPECT_EQ(root.currentScreen(), failure) << "the failure stays while the retry runs";
    rig.core.release(QStringLiteral("init"));
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::application; }));
    EXPECT_EQ(rig.core.count(QStringLiteral("init")), 2);
}

TEST(AppRoot, AnInvalidGatewayFailsAgainOnEveryRetry)
{
    test::AppRootRig rig(QStringLiteral("httpx://gw.example.com"));
    AppRoot& root = rig.start();
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::startupFailure; }));
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("startup-failure-message"))->text(),
              QStringLiteral("QS_GATEWAY_URL 非法: \"httpx://gw.example.com\"（须 http(s):// 开头且非空）"));
    QWidget* first = root.currentScreen();

    test::click(rig.find(QStringLiteral("startup-failure-retry")));
    ASSERT_TRUE(test::runUntil([&] { return root.currentScreen() != first; }));
    EXPECT_EQ(root.screen(), AppRoot::Screen::startupFailure) << "the same failure again, never the splash";
    EXPECT_TRUE(rig.core.calls.isEmpty());
}

// Every widget key shown while it is installed, in order.
class ShownKeys : public QObject {
public:
    ShownKeys() { qApp->installEventFilter(this); }
    ~ShownKeys() override { qApp->removeEventFilter(this); }
    QStringList keys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !watched->objectName().isEmpty()) {
            keys << watched->objectName();
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(AppRoot, AReturningUserStartsOnTheirOwnPageWithoutPassingAnother)
{
    struct Case {
        const char* name;
        bool session;
        const char* onboarded;
        const char* consent;
        const char* page;
        QStringList neverShown;
    };
    const Case cases[] = {
        {"signed out, onboarded", false, "true", "1.9", "page-auth", {"page-onboarding", "page-home"}},
        {"signed in and onboarded",
         true,
         "true",
         "1.9",
         "page-home",
         {"page-onboarding", "onboarding-intro"}},
        {"signed in mid-onboarding",
         true,
         nullptr,
         "1.9",
         "onboarding-background",
         {"onboarding-intro", "onboarding-auth", "page-home"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AppRootRig rig;
        if (c.session) {
            rig.port->on(&core::ApiPort::loadPersistedAuth)
                .reply(core::AuthSession{.maskedPhone = QStringLiteral("138****8000"),
                                         .userId = QStringLiteral("u-1")});
        }
        const QString onboarded = c.onboarded != nullptr ? QString::fromLatin1(c.onboarded) : QString();
        const QString consent = QString::fromLatin1(c.consent);
        rig.port->on(&core::ApiPort::configGet)
            .handle([onboarded, consent](const QString& key) -> std::optional<QString> {
                if (key == QLatin1String("onboarded") && !onboarded.isEmpty()) {
                    return onboarded;
                }
                if (key == QLatin1String("consent_version")) {
                    return consent;
                }
                return std::nullopt;
            });
        ShownKeys shown;
        AppRoot& root = rig.start();
        ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::application; }));
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(QString::fromLatin1(c.page)); }));
        // The page's own loads (the settings, the meetings) are answered, and what follows them.
        ASSERT_TRUE(rig.port->settle());
        EXPECT_TRUE(rig.shows(QString::fromLatin1(c.page))) << "and stays";
        for (const QString& key : c.neverShown) {
            EXPECT_FALSE(shown.keys.contains(key)) << key.toStdString() << " was shown on the way";
        }
        if (std::string(c.name) == "signed in and onboarded") {
            test::saveScreen(root.window(), QStringLiteral("start-returning-user-home"));
        } else if (std::string(c.name) == "signed in mid-onboarding") {
            test::saveScreen(root.window(), QStringLiteral("start-returning-user-terms-step"));
        }
    }
}

} // namespace
