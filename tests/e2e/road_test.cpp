// A new user's road through the bundle's program, driven through its widgets by the e2e driver,
// on one installation:
//   1  onboarding: consent, sign-in with a phone number and the code, common terms
//   2  a meeting prepared with a title and a text material picked in the file dialog
//   3  recording with the scripted finals shown, pause, resume, end (lands on /postmeeting/<id>)
//   5  a transcript segment edited, then undone, in the transcript the page shows while the
//      meeting has no minutes (the stand-in answers a placeholder minutes text then, as the page
//      needs to show that transcript)
//   6  a speaker labelled there, the label shown in the transcript
//   4  the generated minutes on the post-meeting page (after 5 and 6: once the minutes exist the
//      transcript is a reading view in the drawer, where nothing is edited)
//   7  a question asked in the page's drawer, its answer streamed to the end with a citation chip
//   8  the minutes shared once (the link looked for in step 13)
//   9  Word and Markdown exported through the header's menu and the save dialog: the .docx has the
//      minutes' heading and the AI label, the .md holds the minutes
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
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

namespace road_test {

using norvale::e2e::backUp;
using norvale::e2e::E2eHome;
using norvale::e2e::E2eRun;
using norvale::e2e::exportDiagnostics;
using norvale::e2e::filesHolding;
using norvale::e2e::kLines;
using norvale::e2e::onboard;
using norvale::e2e::openDeviceMigration;
using norvale::e2e::openSettings;
using norvale::e2e::quitAsAUser;
using norvale::e2e::signIn;
using norvale::e2e::writeMaterial;
using norvale::e2e::writeScript;

const QString kTitle = QStringLiteral("发布计划会");
const QString kSpeakerLabel = QStringLiteral("王经理");
const QString kBackupPassword = QStringLiteral("Rk7-backup-pass");

// What the road types or is given that must never reach a log, the console or a package.
struct Secret {
    QString what;
    QByteArray value;
};

#define ROAD_STEP(call)                                                                                      \
    do {                                                                                                     \
        call;                                                                                                \
        if (HasFatalFailure()) {                                                                             \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

// The pre-meeting page: a title and a text material picked in the file dialog.
void prepareMeeting(E2eRun& run, const QString& material)
{
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-new-meeting")));
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-title")));
    ASSERT_TRUE(run.type(QStringLiteral("pre-meeting-title"), kTitle));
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
    ASSERT_TRUE(run.wait(QStringLiteral("page-postmeeting"), {}, 30000));
    run.screen(QStringLiteral("03-ended"));
}

// The minutes on the post-meeting page, generated by hand when the end made none.
void generatedMinutes(E2eRun& run)
{
    run.screen(QStringLiteral("04-before-minutes"));
    norvale::e2e::showMinutes(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const QString minutes =
        run.get(QStringLiteral("postmeeting-note-editor")).value(QStringLiteral("deepText")).toString();
    EXPECT_TRUE(minutes.contains(QStringLiteral("AI 生成"))) << minutes.toStdString();
    for (const QString& line : {kLines[2], kLines[3]}) {
        EXPECT_TRUE(minutes.contains(line)) << "the minutes miss " << line.toStdString() << ":\n"
                                            << minutes.toStdString();
    }
    run.screen(QStringLiteral("04-minutes"));
}

// The transcript in the page's drawer, opened from the header.
void openTranscriptDrawer(E2eRun& run)
{
    norvale::e2e::showTranscriptDrawer(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.wait(QStringLiteral("transcript-list"), kLines.last(), 30000));
}

// A narrow window shows the drawer over the page with a close button of its own; a wide one (the
// Windows program's, 1440 wide) beside it, closed by the header's button that opened it.
void closeDrawer(E2eRun& run)
{
    if (run.get(QStringLiteral("postmeeting-transcript-close")).value(QStringLiteral("visible")).toBool()) {
        ASSERT_TRUE(run.click(QStringLiteral("postmeeting-transcript-close")));
    } else {
        // The header's button of the tab the drawer shows closes it.
        const bool onQa =
            run.get(QStringLiteral("postmeeting-drawer-tab-qa")).value(QStringLiteral("checked")).toBool();
        ASSERT_TRUE(run.click(onQa ? QStringLiteral("postmeeting-qa-toggle")
                                   : QStringLiteral("postmeeting-transcript-toggle")));
    }
    ASSERT_TRUE(run.waitGone(QStringLiteral("postmeeting-drawer")));
    // The focus the drawer held is back on the page, where the page's keys reach it.
    const QJsonObject focus = run.call({{QStringLiteral("cmd"), QStringLiteral("focus")}});
    EXPECT_EQ(focus.value(QStringLiteral("key")).toString(), QStringLiteral("postmeeting-page-scope"));
}

// A segment of the transcript in the main pane corrected and saved, then the correction undone.
void editAndUndoASegment(E2eRun& run)
{
    ASSERT_TRUE(run.wait(QStringLiteral("transcript-list"), kLines.last(), 30000));
    run.screen(QStringLiteral("05-transcript"));
    ASSERT_TRUE(run.clickRow(QStringLiteral("transcript-list"), 1));
    const QJsonObject field = run.call({{QStringLiteral("cmd"), QStringLiteral("waitText")},
                                        {QStringLiteral("text"), kLines[1]},
                                        {QStringLiteral("exact"), true},
                                        {QStringLiteral("timeout"), 10000}});
    const QString key = field.value(QStringLiteral("key")).toString();
    const QString prefix = QStringLiteral("transcript-edit-field-");
    ASSERT_TRUE(key.startsWith(prefix)) << "no segment editor opened: " << key.toStdString();
    const QString id = key.mid(prefix.size());
    const QString speaker = QStringLiteral("发言人 2：");
    ASSERT_TRUE(run.type(key, QStringLiteral("了")));
    run.screen(QStringLiteral("05-segment-editing"));
    ASSERT_TRUE(run.click(QStringLiteral("transcript-edit-save-") + id));
    ASSERT_TRUE(run.wait(QStringLiteral("transcript-list"), speaker + kLines[1] + QStringLiteral("了")));
    ASSERT_TRUE(run.waitGone(key));
    run.screen(QStringLiteral("05-segment-edited"));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("transcript-undo")));
    ASSERT_TRUE(run.click(QStringLiteral("transcript-undo")));
    ASSERT_TRUE(run.wait(QStringLiteral("transcript-list"), speaker + kLines[1] + QLatin1Char('\n')));
    run.screen(QStringLiteral("05-segment-undone"));
}

// The first speaker labelled in the transcript's speakers panel; the transcript names them so.
void labelASpeaker(E2eRun& run)
{
    ASSERT_TRUE(run.type(QStringLiteral("speaker-label-0-input"), kSpeakerLabel));
    ASSERT_TRUE(run.click(QStringLiteral("speaker-label-0-save")));
    ASSERT_TRUE(
        run.wait(QStringLiteral("transcript-list"), kSpeakerLabel + QStringLiteral("：") + kLines[0]));
    const QString rows =
        run.get(QStringLiteral("transcript-list")).value(QStringLiteral("deepText")).toString();
    EXPECT_TRUE(rows.contains(kSpeakerLabel + QStringLiteral("：") + kLines[2])) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("发言人 2：") + kLines[1])) << rows.toStdString();
    run.screen(QStringLiteral("06-speaker-labelled"));
}

// A question in the drawer's "问答": the answer streams to its end and cites the meeting.
void askAQuestion(E2eRun& run)
{
    ASSERT_TRUE(run.click(QStringLiteral("postmeeting-qa-toggle")));
    // The panel loads the meeting's questions after its first frame, the field disabled meanwhile.
    ASSERT_TRUE(run.typeOnceEnabled(QStringLiteral("rag-input"), QStringLiteral("什么时候发布？")));
    ASSERT_TRUE(run.key(QStringLiteral("rag-input"), QStringLiteral("Return")));
    // The copy button and the chips come only once the answer has ended.
    ASSERT_TRUE(run.wait(QStringLiteral("rag-cite-1"), {}, 30000));
    ASSERT_TRUE(run.wait(QStringLiteral("rag-copy-1")));
    const QString answer = run.get(QStringLiteral("rag-msg-1")).value(QStringLiteral("deepText")).toString();
    EXPECT_TRUE(answer.contains(kLines[2])) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("[1]"))) << answer.toStdString();
    run.screen(QStringLiteral("07-answer"));
    closeDrawer(run);
}

// The header's share: the dialog shows the link and its password, kept for the leak checks.
void shareOnce(E2eRun& run, QList<Secret>& secrets)
{
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("postmeeting-share")));
    ASSERT_TRUE(run.click(QStringLiteral("postmeeting-share")));
    ASSERT_TRUE(run.wait(QStringLiteral("share-link-text")));
    const QString link = run.get(QStringLiteral("share-link-text")).value(QStringLiteral("text")).toString();
    const QString password =
        run.get(QStringLiteral("share-password-text")).value(QStringLiteral("text")).toString();
    ASSERT_TRUE(link.startsWith(QStringLiteral("https://"))) << link.toStdString();
    ASSERT_FALSE(password.isEmpty());
    run.screen(QStringLiteral("08-share"));
    secrets << Secret{QStringLiteral("the share link"), link.toUtf8()}
            << Secret{QStringLiteral("the share link's token"), link.section(QLatin1Char('/'), -1).toUtf8()}
            << Secret{QStringLiteral("the share password"), password.toUtf8()};
    ASSERT_TRUE(run.key(QStringLiteral("share-dialog"), QStringLiteral("Escape")));
    ASSERT_TRUE(run.waitGone(QStringLiteral("share-dialog")));
}

// One entry of the header's export menu, saved through the save dialog.
void exportThroughMenu(E2eRun& run, const QString& entry, const QString& path)
{
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("postmeeting-export")));
    ASSERT_TRUE(run.click(QStringLiteral("postmeeting-export")));
    ASSERT_TRUE(run.clickAction(entry));
    ASSERT_TRUE(run.answerFileDialog(path));
    ASSERT_TRUE(run.waitText(QStringLiteral("已导出到 ") + norvale::e2e::programPath(path)));
}

// The .docx as python-docx reads it: its headings, its paragraphs and its core comments.
void checkWordFile(const QString& path)
{
    const QString script = QStringLiteral(
        "import sys\n"
        "try:\n"
        "    import docx\n"
        "except ImportError:\n"
        "    print('NO-DOCX'); sys.exit(0)\n"
        "d = docx.Document(sys.argv[1])\n"
        "print('HEADINGS:' + '|'.join(p.text for p in d.paragraphs if p.style.name.startswith('Heading')))\n"
        "print('BODY:' + '|'.join(p.text for p in d.paragraphs))\n"
        "print('COMMENTS:' + (d.core_properties.comments or ''))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForStarted(10000)) {
        std::cout << "[  NOTE    ] /usr/bin/python3 is missing: the .docx is not read back\n";
        return;
    }
    ASSERT_TRUE(python.waitForFinished(30000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    if (out.startsWith(QStringLiteral("NO-DOCX"))) {
        std::cout << "[  NOTE    ] python3-docx is missing: the .docx heading and AI label are not checked\n";
        return;
    }
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QString headings;
    QString body;
    QString comments;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("HEADINGS:"))) {
            headings = line.mid(9);
        } else if (line.startsWith(QStringLiteral("BODY:"))) {
            body = line.mid(5);
        } else if (line.startsWith(QStringLiteral("COMMENTS:"))) {
            comments = line.mid(9);
        }
    }
    EXPECT_TRUE(headings.split(QLatin1Char('|')).contains(QStringLiteral("概览"))) << out.toStdString();
    EXPECT_TRUE(body.contains(kLines[2])) << out.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("本纪要由人工智能生成"))) << out.toStdString();
    EXPECT_TRUE(comments.contains(QStringLiteral("\"AIGC\"")) &&
                comments.contains(QStringLiteral("\"Label\":\"1\"")))
        << out.toStdString();
}

void exportWordAndMarkdown(E2eRun& run, const E2eHome& home)
{
    const QString markdown = home.root.filePath(QStringLiteral("纪要.md"));
    exportThroughMenu(run, QStringLiteral("export-note-markdown"), markdown);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    QFile md(markdown);
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(md.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("## 概览"))) << text.toStdString();
    EXPECT_TRUE(text.contains(kLines[2]) && text.contains(kLines[3])) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("本纪要由人工智能生成"))) << text.toStdString();

    const QString word = home.root.filePath(QStringLiteral("纪要.docx"));
    exportThroughMenu(run, QStringLiteral("export-note-word"), word);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    run.screen(QStringLiteral("09-exported"));
    checkWordFile(word);
}

// The meetings page lists the meeting; its id, from the row's key.
QString findMeeting(E2eRun& run, const QString& step)
{
    if (!run.click(QStringLiteral("sidebar-nav-meetings")) ||
        !run.wait(QStringLiteral("meetings-list"), kTitle, 30000)) {
        return {};
    }
    const QJsonObject found = run.call({{QStringLiteral("cmd"), QStringLiteral("waitText")},
                                        {QStringLiteral("text"), kTitle},
                                        {QStringLiteral("exact"), true},
                                        {QStringLiteral("timeout"), 5000}});
    const QString key = found.value(QStringLiteral("key")).toString();
    const QString prefix = QStringLiteral("meetings-item-");
    const QString suffix = QStringLiteral("-title");
    if (!key.startsWith(prefix) || !key.endsWith(suffix)) {
        ADD_FAILURE() << "the title is not a meetings row's: " << key.toStdString();
        return {};
    }
    run.screen(step);
    return key.mid(prefix.size(), key.size() - prefix.size() - suffix.size());
}

void deleteMeeting(E2eRun& run, const QString& id)
{
    const QString row = QStringLiteral("meetings-item-") + id;
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-nav-meetings")));
    ASSERT_TRUE(run.wait(row));
    ASSERT_TRUE(run.click(row + QStringLiteral("-delete")));
    ASSERT_TRUE(run.wait(row + QStringLiteral("-delete-confirm")));
    run.screen(QStringLiteral("11-delete-ask"));
    ASSERT_TRUE(run.click(row + QStringLiteral("-delete-confirm")));
    ASSERT_TRUE(run.waitGone(row));
    ASSERT_TRUE(run.wait(QStringLiteral("meetings-empty")));
    run.screen(QStringLiteral("11-deleted"));
}

void restore(E2eRun& run, const QString& path)
{
    openDeviceMigration(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(QStringLiteral("migration-import")));
    ASSERT_TRUE(run.wait(QStringLiteral("import-pick-file")));
    ASSERT_TRUE(run.click(QStringLiteral("import-pick-file")));
    ASSERT_TRUE(run.answerFileDialog(path));
    ASSERT_TRUE(run.wait(QStringLiteral("import-pick-file"), norvale::e2e::programPath(path)));
    ASSERT_TRUE(run.type(QStringLiteral("import-pw"), kBackupPassword));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("import-check")));
    ASSERT_TRUE(run.click(QStringLiteral("import-check")));
    ASSERT_TRUE(run.wait(QStringLiteral("import-confirm"), {}, 60000));
    EXPECT_TRUE(run.get(QStringLiteral("backup-restore-dialog"))
                    .value(QStringLiteral("deepText"))
                    .toString()
                    .contains(QStringLiteral("会议数\n1")));
    run.screen(QStringLiteral("11-restore-confirm"));
    ASSERT_TRUE(run.click(QStringLiteral("import-confirm")));
    ASSERT_TRUE(run.wait(QStringLiteral("import-close"), {}, 60000));
    run.screen(QStringLiteral("11-restored"));
    ASSERT_TRUE(run.click(QStringLiteral("import-close")));
}

// The meeting's row on the meetings page opens its minutes.
void openMinutesFromList(E2eRun& run, const QString& id, const QString& step)
{
    const QString row = QStringLiteral("meetings-item-") + id;
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-nav-meetings")));
    ASSERT_TRUE(run.wait(row, kTitle, 30000));
    ASSERT_TRUE(run.click(row));
    ASSERT_TRUE(run.wait(QStringLiteral("postmeeting-note-editor"), QStringLiteral("概览"), 30000));
    EXPECT_TRUE(run.get(QStringLiteral("postmeeting-note-editor"))
                    .value(QStringLiteral("deepText"))
                    .toString()
                    .contains(kLines[2]));
    // The speaker's label came back with the meeting.
    openTranscriptDrawer(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(
        run.wait(QStringLiteral("transcript-list"), kSpeakerLabel + QStringLiteral("：") + kLines[0]));
    run.screen(step);
    closeDrawer(run);
}

void signOutAndIn(E2eRun& run, const QString& id)
{
    openSettings(run, QStringLiteral("account"));
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(QStringLiteral("settings-logout")));
    ASSERT_TRUE(run.wait(QStringLiteral("settings-logout-confirm")));
    ASSERT_TRUE(run.click(QStringLiteral("settings-logout-confirm")));
    ASSERT_TRUE(run.wait(QStringLiteral("login-phone")));
    run.screen(QStringLiteral("12-signed-out"));
    // The simulated service sends a phone one code a minute of its own clock, and the sign-in
    // before was moments ago: that minute passes at once while nobody is signed in, then the clock
    // runs as before.
    ASSERT_TRUE(run.core(QStringLiteral("time-scale factor=1000000")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(run.core(QStringLiteral("time-scale")).startsWith(QStringLiteral("ok")));
    ASSERT_TRUE(run.wait(QStringLiteral("login-phone")));
    ASSERT_TRUE(run.core(QStringLiteral("time-scale factor=") + QString::number(norvale::e2e::kTimeScale))
                    .startsWith(QStringLiteral("ok")));
    signIn(run, QStringLiteral("12-sign-in"));
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.wait(QStringLiteral("app-shell")));
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-nav-meetings")));
    ASSERT_TRUE(run.wait(QStringLiteral("meetings-item-") + id, kTitle, 30000));
    run.screen(QStringLiteral("12-meetings-still-there"));
}

// Where each secret shows in `bytes`, one line a secret found.
QStringList leaks(const QString& where, const QByteArray& bytes, const QList<Secret>& secrets)
{
    QStringList found;
    for (const Secret& secret : secrets) {
        if (!secret.value.isEmpty() && bytes.contains(secret.value)) {
            found << QStringLiteral("%1 holds %2").arg(where, secret.what);
        }
    }
    return found;
}

TEST(E2eRoad, ANewUserRecordsReviewsSharesExportsBacksUpAndRestoresAMeeting)
{
    E2eHome home;
    home.notePlaceholder = QStringLiteral("纪要尚未生成");
    writeScript(home.script);
    const QString material = writeMaterial(home);
    const QString backup = home.root.filePath(QStringLiteral("迁移.qsb"));
    const QString package = home.root.filePath(QStringLiteral("诊断包.zip"));
    QList<Secret> secrets{{QStringLiteral("the SMS code"), QByteArray(norvale::e2e::kSmsCode)},
                          {QStringLiteral("the backup password"), kBackupPassword.toUtf8()}};
    QStringList callLogs;
    QStringList consoles;
    QString id;
    {
        E2eRun run(home, QStringLiteral("road"));
        ASSERT_TRUE(run.start());
        ROAD_STEP(onboard(run));
        ROAD_STEP(prepareMeeting(run, material));
        ROAD_STEP(recordMeeting(run));
        ROAD_STEP(editAndUndoASegment(run));
        ROAD_STEP(labelASpeaker(run));
        ROAD_STEP(generatedMinutes(run));
        ROAD_STEP(askAQuestion(run));
        ROAD_STEP(shareOnce(run, secrets));
        ROAD_STEP(exportWordAndMarkdown(run, home));
        id = findMeeting(run, QStringLiteral("10-meetings"));
        ASSERT_FALSE(id.isEmpty());
        ROAD_STEP(backUp(run, backup, kBackupPassword, QStringLiteral("11-backup")));
        EXPECT_GT(QFileInfo(backup).size(), 0);
        ROAD_STEP(deleteMeeting(run, id));
        ROAD_STEP(restore(run, backup));
        callLogs << run.core(QStringLiteral("log"));
        run.screen(QStringLiteral("11-quit-ask"));
        ROAD_STEP(quitAsAUser(run));
        consoles << run.console();
    }
    {
        // The restore is applied at the next start, which asks for a new sign-in.
        E2eRun again(home, QStringLiteral("road-again"));
        ASSERT_TRUE(again.start());
        ROAD_STEP(signIn(again, QStringLiteral("11-sign-in-again")));
        ASSERT_TRUE(again.wait(QStringLiteral("app-shell")));
        ROAD_STEP(openMinutesFromList(again, id, QStringLiteral("11-back-with-minutes")));
        ROAD_STEP(signOutAndIn(again, id));
        ROAD_STEP(exportDiagnostics(again, package, QStringLiteral("13-diagnostics")));
        callLogs << again.core(QStringLiteral("log"));
        ROAD_STEP(quitAsAUser(again));
        consoles << again.console();
    }

    QStringList found;
    const QMap<QString, QByteArray> entries = norvale::e2e::zipEntries(package);
    EXPECT_TRUE(entries.contains(QStringLiteral("logs/app.log")) &&
                entries.contains(QStringLiteral("logs/client.log")))
        << "the package lacks the logs: "
        << QStringList(entries.keys()).join(QStringLiteral(", ")).toStdString();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        found << leaks(QStringLiteral("the package's ") + it.key(), it.value(), secrets);
    }
    QDirIterator logs(home.appData, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    int logFiles = 0;
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (!file.fileName().contains(QStringLiteral(".log")) || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        ++logFiles;
        found << leaks(file.fileName(), file.readAll(), secrets);
    }
    EXPECT_GE(logFiles, 2) << "no log files under " << home.appData.toStdString();
    for (int i = 0; i < consoles.size(); ++i) {
        found << leaks(QStringLiteral("the console of run %1").arg(i + 1), consoles[i].toUtf8(), secrets);
    }
    for (int i = 0; i < callLogs.size(); ++i) {
        EXPECT_TRUE(callLogs[i].contains(QStringLiteral(" login "))) << callLogs[i].toStdString();
        found << leaks(QStringLiteral("the call log of run %1").arg(i + 1), callLogs[i].toUtf8(), secrets);
    }
    // The code typed at sign-in reaches no file of the installation at all.
    for (const QString& file : filesHolding(home.appData, QByteArray(norvale::e2e::kSmsCode))) {
        found << file + QStringLiteral(" holds the SMS code");
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace road_test
