// The installer's shutdown message while a meeting records, on the Windows program under wine: the
// program does not end at once but asks, the meeting going on while it asks; "取消" keeps it
// recording, and a second message answered with "强制退出" ends it with exit code 0. The message is
// posted by the Windows build's installer_send.exe, whose path scripts/wine_e2e.sh gives in
// NORVALE_E2E_INSTALLER_SEND.
#include "e2e/e2e_client.h"
#include "e2e/e2e_steps.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace installer_test {

using norvale::e2e::E2eHome;
using norvale::e2e::E2eRun;
using norvale::e2e::kLines;

const QString kAskKey = QStringLiteral("forced-update-exit-confirm");

// Runs installer_send.exe on the program's prefix and screen (wine_test.sh's); its exit code, 0
// when it posted the message to a window of the host.
int sendInstallerMessage(const QString& sender)
{
    QProcess sending;
    sending.setProcessChannelMode(QProcess::MergedChannels);
    sending.start(QStringLiteral("wine"), {sender});
    if (!sending.waitForFinished(60000)) {
        sending.kill();
        sending.waitForFinished();
        ADD_FAILURE() << "installer_send did not end";
        return -1;
    }
    const int code = sending.exitStatus() == QProcess::NormalExit ? sending.exitCode() : -1;
    if (code != 0) {
        ADD_FAILURE() << "installer_send: " << sending.readAll().toStdString();
    }
    return code;
}

// The question the installer's message brings up while recording, with its texts and buttons.
void expectAsked(E2eRun& run)
{
    ASSERT_TRUE(run.wait(kAskKey, QStringLiteral("强制退出"), 30000));
    EXPECT_EQ(run.get(QStringLiteral("app-dialog-content")).value(QStringLiteral("text")).toString(),
              QStringLiteral("正在进行的会议将被强制结束，转写与纪要可能不完整。"));
    EXPECT_EQ(run.get(QStringLiteral("app-dialog-cancel")).value(QStringLiteral("text")).toString(),
              QStringLiteral("取消"));
    // While it asks the program runs on: a few seconds later it is still there, recording.
    EXPECT_EQ(run.waitForExit(3000), -1);
    ASSERT_TRUE(run.running()) << "the program ended on the installer's message during a meeting";
    EXPECT_TRUE(run.get(QStringLiteral("meeting-pause-btn")).value(QStringLiteral("visible")).toBool());
}

TEST(E2eInstallerDuringMeeting, TheProgramAsksAndEndsWithCodeZeroOnceForced)
{
    if (!norvale::e2e::runsUnderWine()) {
        GTEST_SKIP() << "the installer's message is a message of the Windows host's window";
    }
    const QString sender = qEnvironmentVariable("NORVALE_E2E_INSTALLER_SEND");
    ASSERT_TRUE(QFileInfo(sender).isFile()) << "no installer_send.exe at '" << sender.toStdString() << "'";

    E2eHome home;
    norvale::e2e::writeScript(home.script);
    E2eRun run(home, QStringLiteral("installer"));
    ASSERT_TRUE(run.start());
    norvale::e2e::onboard(run);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-new-meeting")));
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-title")));
    ASSERT_TRUE(run.type(QStringLiteral("pre-meeting-title"), QStringLiteral("升级时的会")));
    norvale::e2e::startMeeting(run);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.wait(QStringLiteral("final-list"), kLines[0], 60000));

    // The first message, answered "取消": the program stays, and so does the meeting.
    ASSERT_EQ(sendInstallerMessage(sender), 0);
    expectAsked(run);
    if (HasFatalFailure()) {
        return;
    }
    run.screen(QStringLiteral("installer-01-asked"));
    ASSERT_TRUE(run.click(QStringLiteral("app-dialog-cancel")));
    ASSERT_TRUE(run.waitGone(kAskKey));
    EXPECT_EQ(run.waitForExit(3000), -1);
    ASSERT_TRUE(run.running()) << "the program ended after \"取消\"";
    ASSERT_TRUE(run.wait(QStringLiteral("final-list"), kLines[1], 60000));
    EXPECT_TRUE(run.get(QStringLiteral("meeting-pause-btn")).value(QStringLiteral("visible")).toBool());
    run.screen(QStringLiteral("installer-02-still-recording"));

    // The second message, answered "强制退出": the program ends by itself with exit code 0.
    ASSERT_EQ(sendInstallerMessage(sender), 0);
    expectAsked(run);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(kAskKey));
    EXPECT_EQ(run.waitForExit(60000), 0) << run.console().toStdString();
}

} // namespace installer_test
