// A new user's road through the bundle's program, driven through its widgets by the e2e driver.
//
// Steps on main so far:
//   1 onboarding: consent, sign-in with a phone number and the code, common terms
//   2 a meeting prepared with a title and a text material picked in the file dialog
//   3 recording with the scripted finals shown, pause, resume, end (lands on /postmeeting/<id>)
//
// TODO steps, added once their pages are on main:
//   4  the generated minutes on the post-meeting page
//   5  a transcript segment edited, then undone
//   6  a speaker labelled, the label shown in the transcript
//   7  a question asked, its answer streamed to the end with a citation chip
//   8  the minutes shared once (the link looked for in step 13)
//   9  Word and Markdown exported: the .docx shows the minutes' heading and the AI label, the .md
//      holds the minutes
//   10 the meeting found in the meetings page
//   11 a backup with a password; the meeting deleted; restored; quit, started, signed in: the
//      meeting is back with its minutes and speaker label
//   12 signed out and in again: the meetings still there
//   13 a diagnostics package exported: neither it, nor any log file, nor the console, nor the
//      stand-in's call log holds the SMS code, the backup password, the share link or its password
#include "e2e/e2e_client.h"
#include "e2e/e2e_steps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace road_test {

using norvale::e2e::E2eHome;
using norvale::e2e::E2eRun;
using norvale::e2e::filesHolding;
using norvale::e2e::kLines;
using norvale::e2e::onboard;
using norvale::e2e::writeMaterial;
using norvale::e2e::writeScript;

// The pre-meeting page: a title and a text material picked in the file dialog.
void prepareMeeting(E2eRun& run, const QString& material)
{
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-new-meeting")));
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-title")));
    ASSERT_TRUE(run.type(QStringLiteral("pre-meeting-title"), QStringLiteral("发布计划会")));
    ASSERT_TRUE(run.click(QStringLiteral("pre-meeting-material-pick")));
    ASSERT_TRUE(run.answerFileDialog(material));
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-material-0-name"), QStringLiteral("发布计划.txt")));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("pre-meeting-start-btn")));
    run.screen(QStringLiteral("02-pre-meeting"));
}

// Recording: the scripted finals shown, paused, resumed, ended.
void recordMeeting(E2eRun& run)
{
    norvale::e2e::startMeeting(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.wait(QStringLiteral("final-list"), kLines[1]));
    run.screen(QStringLiteral("03-recording"));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("meeting-pause-btn")));
    ASSERT_TRUE(run.click(QStringLiteral("meeting-pause-btn")));
    ASSERT_TRUE(run.wait(QStringLiteral("meeting-paused-overlay")));
    run.screen(QStringLiteral("03-paused"));
    ASSERT_TRUE(run.click(QStringLiteral("meeting-resume-btn")));
    ASSERT_TRUE(run.waitGone(QStringLiteral("meeting-paused-overlay")));
    ASSERT_TRUE(run.wait(QStringLiteral("final-list"), kLines.last(), 60000));
    const QString shown = run.get(QStringLiteral("final-list")).value(QStringLiteral("deepText")).toString();
    qsizetype at = 0;
    for (const QString& line : kLines) {
        const qsizetype next = shown.indexOf(line, at);
        EXPECT_GE(next, at) << "final missing or out of order: " << line.toStdString() << "\nshown:\n"
                            << shown.toStdString();
        at = next < 0 ? at : next + line.size();
    }
    run.screen(QStringLiteral("03-resumed"));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(run.click(QStringLiteral("meeting-end-btn")));
}

// The title bar's close and "直接退出": the program ends by itself with exit code 0.
void quitAsAUser(E2eRun& run)
{
    ASSERT_TRUE(run.click(QStringLiteral("window-title-bar-close")));
    ASSERT_TRUE(run.wait(QStringLiteral("close-ask-exit"), QStringLiteral("直接退出")));
    run.screen(QStringLiteral("quit-ask"));
    ASSERT_TRUE(run.click(QStringLiteral("close-ask-exit")));
    EXPECT_EQ(run.waitForExit(60000), 0) << run.console().toStdString();
}

TEST(E2eRoad, ANewUserSignsInPreparesRecordsAndEndsAMeeting)
{
    E2eHome home;
    writeScript(home.script);
    const QString material = writeMaterial(home);

    E2eRun run(home, QStringLiteral("road"));
    ASSERT_TRUE(run.start());
    onboard(run);
    if (HasFatalFailure()) {
        return;
    }
    prepareMeeting(run, material);
    if (HasFatalFailure()) {
        return;
    }
    recordMeeting(run);
    if (HasFatalFailure()) {
        return;
    }
    // The end lands on the meeting's post-meeting page.
    ASSERT_TRUE(run.wait(QStringLiteral("page-postmeeting"), {}, 30000));
    run.screen(QStringLiteral("03-ended"));

    quitAsAUser(run);

    // The code typed at sign-in reaches no file of the installation and not the console.
    const QByteArray code(norvale::e2e::kSmsCode);
    const QStringList holding = filesHolding(home.appData, code);
    EXPECT_TRUE(holding.isEmpty()) << "files holding the SMS code: "
                                   << holding.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(run.console().toUtf8().contains(code)) << "the console holds the SMS code";
}

} // namespace road_test
