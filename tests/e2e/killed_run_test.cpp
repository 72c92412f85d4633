// The program killed while recording, and started again on the same installation.
//
// TODO once the post-meeting page is on main: after the resumed meeting ends, its transcript holds
// every final segment shown before the kill, in order.
#include "e2e/e2e_client.h"
#include "e2e/e2e_steps.h"

#include <gtest/gtest.h>

namespace killed_run_test {

using norvale::e2e::E2eHome;
using norvale::e2e::E2eRun;
using norvale::e2e::kLines;

TEST(E2eKilledWhileRecording, TheLockDiesWithTheProcessAndTheMeetingIsOffered)
{
    E2eHome home;
    norvale::e2e::writeScript(home.script);
    QString shownBeforeKill;
    {
        E2eRun first(home, QStringLiteral("killed-first"));
        ASSERT_TRUE(first.start());
        norvale::e2e::onboard(first);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(first.click(QStringLiteral("sidebar-new-meeting")));
        ASSERT_TRUE(first.wait(QStringLiteral("pre-meeting-title")));
        ASSERT_TRUE(first.type(QStringLiteral("pre-meeting-title"), QStringLiteral("被打断的会")));
        norvale::e2e::startMeeting(first);
        if (HasFatalFailure()) {
            return;
        }
        // Two finals shown, then the process dies without a word.
        ASSERT_TRUE(first.wait(QStringLiteral("final-list"), kLines[1], 60000));
        shownBeforeKill =
            first.get(QStringLiteral("final-list")).value(QStringLiteral("deepText")).toString();
        first.screen(QStringLiteral("killed-01-recording"));
        first.killHard();
        ASSERT_FALSE(first.running());
    }
    EXPECT_TRUE(shownBeforeKill.contains(kLines[0]));

    E2eRun again(home, QStringLiteral("killed-again"));
    ASSERT_TRUE(again.start());
    // The lock died with the process: the program starts signed in, not on "already running".
    ASSERT_TRUE(again.wait(QStringLiteral("app-shell"), {}, 60000));
    EXPECT_FALSE(
        again.get(QStringLiteral("already-running-screen")).value(QStringLiteral("visible")).toBool());
    again.screen(QStringLiteral("killed-02-started-again"));

    // Until the home page is built, /home is a placeholder page that can show no banner.
    const bool homeIsPlaceholder = again.get(QStringLiteral("placeholder-title"))
                                       .value(QStringLiteral("deepText"))
                                       .toString()
                                       .contains(QStringLiteral("HomePage"));
    if (homeIsPlaceholder) {
        again.screen(QStringLiteral("killed-03-no-banner"));
        GTEST_SKIP() << "/home is still a placeholder page, so it has no recovery banner (\"恢复会议\"); "
                        "resuming the killed meeting is checked once the home page is built";
    }
    // The home page offers the meeting the kill left recording.
    ASSERT_TRUE(again.waitText(QStringLiteral("恢复会议")));
    again.screen(QStringLiteral("killed-03-banner"));
    ASSERT_TRUE(again.clickText(QStringLiteral("恢复会议")));
    ASSERT_TRUE(again.waitText(QStringLiteral("恢复"), 30000, true));
    ASSERT_TRUE(again.clickText(QStringLiteral("恢复")));
    // Recording goes on in the same meeting: the script's later lines arrive.
    ASSERT_TRUE(again.wait(QStringLiteral("final-list"), kLines.last(), 60000));
    again.screen(QStringLiteral("killed-04-resumed"));
    ASSERT_TRUE(again.waitEnabled(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(again.click(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(again.wait(QStringLiteral("page-postmeeting"), {}, 30000));
    again.screen(QStringLiteral("killed-05-ended"));

    ASSERT_TRUE(again.click(QStringLiteral("window-title-bar-close")));
    ASSERT_TRUE(again.wait(QStringLiteral("close-ask-exit")));
    ASSERT_TRUE(again.click(QStringLiteral("close-ask-exit")));
    EXPECT_EQ(again.waitForExit(60000), 0) << again.console().toStdString();
}

} // namespace killed_run_test
