// Renders the start screens to PNGs under <build>/screens for people to look at.
#include "app/root/start_screens.h"
#include "support/app_root_test_support.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;
using norvale::test::FakeDirectCore;

namespace {

// Starts the application root over a scripted core and saves a picture of each start screen. What
// the start will meet is set up before `rig.start()`: an `init` that is held or failed, or an
// unusable gateway address. A test then waits for the screen that follows and takes its picture.
TEST(StartScreens, Splash)
{
    test::AppRootRig rig;
    rig.core.script(QStringLiteral("init")).answer = FakeDirectCore::Answer::hold;
    AppRoot& root = rig.start(1024, 600);
    test::expectScreenSaved(&root, QStringLiteral("start_splash"));
    // `init` is still held, so moving the fake clock past the slow-start time brings the splash
    // into its retry form.
    rig.clock->advance(kSlowStartMs);
    test::drainEvents();
    test::expectScreenSaved(&root, QStringLiteral("start_splash_retry"));
}

TEST(StartScreens, StartupFailure)
{
    // No core answer is scripted: the ftp address is enough to reach the failure screen.
    test::AppRootRig rig(QStringLiteral("ftp://gateway.example.com/api/v1"));
    AppRoot& root = rig.start(1024, 600);
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::startupFailure; }));
    test::drainEvents();
    test::expectScreenSaved(&root, QStringLiteral("start_failure_gateway"));
}

TEST(StartScreens, StartupFailureOfTheCore)
{
    test::AppRootRig rig;
    rig.core.failWith(QStringLiteral("init"), QStringLiteral("DATABASE_ERROR"),
                      QStringLiteral("无法打开数据库：磁盘已满，请清理空间后重试"));
    AppRoot& root = rig.start(1024, 600);
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::startupFailure; }));
    test::drainEvents();
    test::expectScreenSaved(&root, QStringLiteral("start_failure_core"));
}

TEST(StartScreens, AlreadyRunning)
{
    test::AppRootRig rig;
    rig.core.failWith(QStringLiteral("init"), QStringLiteral("ALREADY_RUNNING"),
                      QStringLiteral("another instance"));
    // The exit call is held too, so the screen is still up for its picture.
    rig.core.script(QStringLiteral("hardExit")).answer = FakeDirectCore::Answer::hold;
    AppRoot& root = rig.start(1024, 600);
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == AppRoot::Screen::alreadyRunning; }));
    test::expectScreenSaved(&root, QStringLiteral("start_already_running"));
}

} // namespace
