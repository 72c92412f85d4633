// The tray: tooltip text, the recording image and its 30 s refresh, bubbles and the first-time
// hint, hiding without a tray, and the exit's 2 s cap on removing the icon.
#include "platform/async/completer.h"
#include "tray_rig.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::app;
using norvale::test::TrayRig;

namespace {

// The completer is taken by value, so the coroutine frame holds it for as long as the wait is
// suspended, even after the lambda that started the task has returned.
QCoro::Task<void> waitFor(platform::Completer<void> completer)
{
    co_await completer.wait();
}

TEST(TrayTooltip, ElapsedTimeTable)
{
    const qint64 now = 1'000'000'000'000;
    struct Case {
        std::optional<qint64> startedAt;
        QString text;
    };
    // A missing start and one 1 ms in the future give the same text without a time, while a start
    // equal to now counts as 00:00:00. The fourth row lies 3,723,999 ms back and must read
    // 01:02:03, so the last 999 ms are dropped, not rounded up. Hours are not wrapped at a day or
    // cut to two digits, hence 100:00:00.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("Norvale - 会议进行中")},
        {now + 1, QStringLiteral("Norvale - 会议进行中")},
        {now, QStringLiteral("Norvale - 会议进行中 00:00:00")},
        {now - (3'600'000 + 2 * 60'000 + 3'000 + 999), QStringLiteral("Norvale - 会议进行中 01:02:03")},
        {now - 100LL * 3'600'000, QStringLiteral("Norvale - 会议进行中 100:00:00")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trayTooltipText(c.startedAt, now), c.text);
    }
}

TEST(TrayController, IndicatorBeforeInitOnlyRemembersTheStart)
{
    TrayRig rig;
    // No init() has run, so the fake backend must see no call and no timer may start. The start
    // time is still kept.
    rig.controller->updateTrayIndicator(true, 42);
    EXPECT_TRUE(rig.tray.calls.isEmpty());
    EXPECT_FALSE(rig.controller->tooltipTimerRunning());
    EXPECT_EQ(rig.controller->startedAtMs(), 42);
}

TEST(TrayController, RecordingSwitchesImageAndRefreshesTheTooltipEveryThirtySeconds)
{
    TrayRig rig;
    rig.init();
    ASSERT_TRUE(rig.controller->trayReady());
    EXPECT_EQ(rig.tray.icon, QStringLiteral("app_icon.ico"));
    ASSERT_EQ(rig.tray.menu.size(), 2);
    EXPECT_EQ(rig.tray.menu[0].key, QStringLiteral("show"));
    EXPECT_EQ(rig.tray.menu[0].label, QStringLiteral("显示主界面"));
    EXPECT_EQ(rig.tray.menu[1].key, QStringLiteral("exit"));
    EXPECT_EQ(rig.tray.menu[1].label, QStringLiteral("退出"));

    // The start is taken from the rig's own clock, which makes the elapsed time exact: 59 s at
    // first, then 59 + 30 = 89 s (00:01:29) and 119 s (00:01:59) as virtual time moves.
    rig.controller->updateTrayIndicator(true, rig.epochNowMs() - 59'000);
    EXPECT_EQ(rig.tray.icon, QStringLiteral("app_icon_recording.ico"));
    EXPECT_EQ(rig.tray.toolTip, QStringLiteral("Norvale - 会议进行中 00:00:59"));
    rig.clock->advance(30'000);
    EXPECT_EQ(rig.tray.toolTip, QStringLiteral("Norvale - 会议进行中 00:01:29"));
    rig.clock->advance(30'000);
    EXPECT_EQ(rig.tray.toolTip, QStringLiteral("Norvale - 会议进行中 00:01:59"));

    // The meeting is still running here, but without a known start the elapsed part must go rather
    // than keep its last value.
    rig.controller->updateTrayIndicator(true, std::nullopt);
    EXPECT_EQ(rig.tray.toolTip, QStringLiteral("Norvale - 会议进行中"));

    rig.controller->updateTrayIndicator(false, std::nullopt);
    EXPECT_EQ(rig.tray.icon, QStringLiteral("app_icon.ico"));
    EXPECT_EQ(rig.tray.toolTip, QStringLiteral("Norvale"));
    EXPECT_FALSE(rig.controller->tooltipTimerRunning());
    // Counted after the switch back to idle, so those calls are not mistaken for refreshes. The
    // 120 s that follow would hold four 30 s periods.
    const int before = rig.tray.calls.size();
    rig.clock->advance(120'000);
    EXPECT_EQ(rig.tray.calls.size(), before) << "no refresh once the meeting is over";
}

TEST(TrayController, MenuAndLeftClickRunTheCallbacks)
{
    TrayRig rig;
    rig.init();
    // A left click and the "show" item run the same callback, which gives two shows. The unknown
    // key must change neither counter.
    Q_EMIT rig.tray.clicked();
    Q_EMIT rig.tray.menuItemClicked(QStringLiteral("show"));
    Q_EMIT rig.tray.menuItemClicked(QStringLiteral("exit"));
    Q_EMIT rig.tray.menuItemClicked(QStringLiteral("unknown"));
    EXPECT_EQ(rig.shows, 2);
    EXPECT_EQ(rig.exits, 1);
    // The removal is a coroutine and has to be finished before the next click, or the click could
    // still reach a connected tray.
    test::runTask(rig.controller->destroyTray());
    Q_EMIT rig.tray.clicked();
    EXPECT_EQ(rig.shows, 2) << "a removed tray is no longer listened to";
}

TEST(TrayController, InitWithoutATrayThrowsAndKeepsNoCallbacks)
{
    TrayRig rig;
    rig.tray.failing = true;
    // The backend's failure must come out through initTray. The "exit" emitted afterwards would
    // raise the counter if the failed call had left its callbacks connected.
    EXPECT_THROW(rig.init(), std::runtime_error);
    EXPECT_FALSE(rig.controller->trayReady());
    rig.tray.failing = false;
    Q_EMIT rig.tray.menuItemClicked(QStringLiteral("exit"));
    EXPECT_EQ(rig.exits, 0);
}

TEST(TrayController, FirstPlainHideBubblesOnceAndMeetingHidesBubbleEveryTime)
{
    TrayRig rig;
    rig.init();
    // The first read finds no stored value and later ones find "true", so the two plain hides
    // differ in nothing but what the configuration answers.
    rig.port->on(&core::ApiPort::configGet).replyOnce(std::nullopt);
    rig.port->on(&core::ApiPort::configGet).reply(QStringLiteral("true"));
    test::runTask(rig.controller->hideToTray(false));
    test::runTask(rig.controller->hideToTray(false));
    EXPECT_EQ(rig.notifier.calls.filter(QStringLiteral("show Norvale 已在后台运行")).size(), 1);
    EXPECT_EQ(std::get<0>(rig.port->on(&core::ApiPort::configSet).lastCall()),
              QStringLiteral("tray_hint_shown"));
    EXPECT_EQ(std::get<1>(rig.port->on(&core::ApiPort::configSet).lastCall()), QStringLiteral("true"));
    EXPECT_FALSE(rig.window.isVisible());

    test::runTask(rig.controller->hideToTray(true));
    test::runTask(rig.controller->hideToTray(true));
    EXPECT_EQ(
        rig.notifier.calls.filter(QStringLiteral("show 会议将在后台继续 | 点击托盘图标恢复窗口")).size(), 2);
    // One plain bubble and two meeting bubbles make three. Virtual time has not moved between
    // them, so a single step of 60 s reaches the end of all three.
    EXPECT_EQ(rig.notifier.open.size(), 3);
    rig.clock->advance(60'000);
    EXPECT_TRUE(rig.notifier.open.isEmpty()) << "each bubble is closed after 60 s";
}

TEST(TrayController, WithoutATrayAHideDuringAMeetingMinimisesAndNeverExits)
{
    TrayRig rig;
    // init() is left out on purpose of the case: no tray is ready. The meeting hide has to be
    // checked first, because the list of hard exits keeps growing and the second hide adds to it.
    test::runTask(rig.controller->hideToTray(true));
    EXPECT_TRUE(rig.window.calls.contains(QStringLiteral("minimize")));
    EXPECT_TRUE(TrayRig::hardExits().isEmpty());

    test::runTask(rig.controller->hideToTray(false));
    EXPECT_EQ(TrayRig::hardExits(), QStringList{QStringLiteral("tray_exit_app")})
        << "outside a meeting a hide without a tray is an exit";
}

TEST(TrayController, ExitGivesUpOnAHangingTrayAfterTwoSeconds)
{
    TrayRig rig;
    rig.init();
    platform::Completer<void> never;
    // Puts a removal that does not finish in place of the real one, so the exit can go on only
    // through its time limit.
    rig.controller->setDestroyForExit([never] { return waitFor(never); });
    // The exit is not run to its end here, since it waits on virtual time. Draining the events
    // lets it reach that wait before the clock moves, so the limit is measured from the right
    // moment.
    QCoro::Task<void> exiting = rig.controller->exitApp();
    test::drainEvents();
    // At 1,999 ms the exit must still be waiting; the one further millisecond completes the 2,000.
    rig.clock->advance(1'999);
    EXPECT_TRUE(TrayRig::hardExits().isEmpty());
    rig.clock->advance(1);
    ASSERT_TRUE(test::runUntil([] { return !TrayRig::hardExits().isEmpty(); }));
    EXPECT_EQ(TrayRig::hardExits(), QStringList{QStringLiteral("tray_exit_app")});
    EXPECT_TRUE(rig.window.calls.contains(QStringLiteral("hide")));
    never.complete(); // the late removal is dropped
    test::drainEvents();
}

} // namespace
