// The program killed while recording, and started again on the same installation: the home page
// offers the meeting, and recording goes on in it.
#include "e2e/e2e_client.h"
#include "e2e/e2e_steps.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace killed_run_test {

using norvale::e2e::E2eHome;
using norvale::e2e::E2eRun;
using norvale::e2e::kLines;

QStringList finalRows(E2eRun& run)
{
    return run.get(QStringLiteral("final-list"))
        .value(QStringLiteral("deepText"))
        .toString()
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(E2eKilledWhileRecording, TheMeetingIsOfferedAndResumedWithEveryFinalShownBeforeTheKill)
{
    E2eHome home;
    norvale::e2e::writeScript(home.script);
    QStringList shownBeforeKill;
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
        shownBeforeKill = finalRows(first);
        first.screen(QStringLiteral("killed-01-recording"));
        first.killHard();
        ASSERT_FALSE(first.running());
    }
    ASSERT_GE(shownBeforeKill.size(), 2);
    EXPECT_EQ(shownBeforeKill.mid(0, 2), kLines.mid(0, 2));

    E2eRun again(home, QStringLiteral("killed-again"));
    ASSERT_TRUE(again.start());
    // The lock died with the process: the program starts signed in, not on "already running".
    ASSERT_TRUE(again.wait(QStringLiteral("app-shell"), {}, 60000));
    EXPECT_FALSE(
        again.get(QStringLiteral("already-running-screen")).value(QStringLiteral("visible")).toBool());
    again.screen(QStringLiteral("killed-02-started-again"));

    // The home page offers the meeting the kill left recording: "恢复会议", then "恢复".
    ASSERT_TRUE(again.wait(QStringLiteral("home-recovery-action"), QStringLiteral("恢复会议")));
    again.screen(QStringLiteral("killed-03-banner"));
    ASSERT_TRUE(again.click(QStringLiteral("home-recovery-action")));
    ASSERT_TRUE(again.wait(QStringLiteral("home-recovery-resume"), QStringLiteral("恢复")));
    EXPECT_EQ(again.get(QStringLiteral("home-recovery-resume")).value(QStringLiteral("text")).toString(),
              QStringLiteral("恢复"));
    again.screen(QStringLiteral("killed-04-resume-ask"));
    ASSERT_TRUE(again.click(QStringLiteral("home-recovery-resume")));

    // Recording goes on in the same meeting: its stored finals come first, in order, then the
    // script heard again. The script plays once, so once the list ends with all of it after the
    // stored finals nothing more comes: what is read here is what the meeting will have stored.
    ASSERT_TRUE(again.waitTail(QStringLiteral("final-list"), kLines, 60000));
    const QStringList resumed = finalRows(again);
    EXPECT_EQ(resumed.mid(0, shownBeforeKill.size()), shownBeforeKill)
        << "shown before the kill:\n"
        << shownBeforeKill.join(QLatin1Char('\n')).toStdString() << "\nafter the resume:\n"
        << resumed.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(resumed.size(), shownBeforeKill.size());
    again.screen(QStringLiteral("killed-05-resumed"));
    ASSERT_TRUE(again.waitEnabled(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(again.click(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(again.wait(QStringLiteral("page-postmeeting"), {}, 30000));

    // The meeting ends without minutes, so its page opens on the transcript with "生成智能纪要"
    // above it; the page has settled once the transcript's last line is there.
    ASSERT_TRUE(again.wait(QStringLiteral("transcript-list"), kLines.last(), 30000));
    ASSERT_TRUE(again.waitEnabled(QStringLiteral("postmeeting-generate")));
    ASSERT_TRUE(again.click(QStringLiteral("postmeeting-generate")));

    // The ended meeting's transcript, in the post-meeting drawer once it has minutes, holds every
    // final: the ones shown before the kill first, in order, then the ones after the resume.
    ASSERT_TRUE(again.wait(QStringLiteral("postmeeting-note-editor"), QStringLiteral("概览"), 30000));
    const QString minutes =
        again.get(QStringLiteral("postmeeting-note-editor")).value(QStringLiteral("deepText")).toString();
    const QRegularExpressionMatch count = QRegularExpression(QStringLiteral("共 ([0-9]+) 段")).match(minutes);
    ASSERT_TRUE(count.hasMatch()) << minutes.toStdString();
    EXPECT_EQ(count.captured(1).toInt(), resumed.size()) << minutes.toStdString();
    ASSERT_NO_FATAL_FAILURE(norvale::e2e::showTranscriptDrawer(again));
    ASSERT_TRUE(again.wait(QStringLiteral("transcript-list"), kLines.last(), 30000));
    QStringList stored;
    for (const QString& row : again.get(QStringLiteral("transcript-list"))
                                  .value(QStringLiteral("deepText"))
                                  .toString()
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        stored << row.section(QStringLiteral("："), 1); // "发言人 1：<text>"
    }
    EXPECT_EQ(stored, resumed) << "the transcript after the end:\n"
                               << stored.join(QLatin1Char('\n')).toStdString();
    again.screen(QStringLiteral("killed-06-ended"));

    norvale::e2e::quitAsAUser(again);
}

} // namespace killed_run_test
