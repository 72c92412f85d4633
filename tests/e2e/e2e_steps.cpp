/*
 * Drives the program through the user journeys the end-to-end tests share, and prepares and
 * inspects the files those runs use. The journey helpers talk to the program only through the
 * E2eRun passed in and keep no state of their own, so the page left by one call is the starting
 * point of the next. Their ASSERT macros return from the helper that failed and not from its
 * caller, so a helper built on another looks at HasFatalFailure before it goes on. The file
 * helpers work on the disk directly and need no running program.
 */
#include "e2e/e2e_steps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

namespace norvale::e2e {

// The transcript the simulated speech service hears, line by line.
const QStringList kLines = {
    QStringLiteral("大家好，我们来对一下发布计划"),
    QStringLiteral("测试环境下周一准备好"),
    QStringLiteral("那就定在周三发布"),
    QStringLiteral("我来跟进回归测试"),
    QStringLiteral("文档周二之前更新完"),
    QStringLiteral("好的，今天就到这里"),
};

// Writes one "speaker: text" line per entry of kLines, replacing what the file held. The speaker
// is the index modulo 2, so entry 0 becomes "0: 大家好，我们来对一下发布计划" and entry 1 starts with "1: ".
void writeScript(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text;
    for (int i = 0; i < kLines.size(); ++i) {
        // The spoken text goes in with the last arg(), so a percent sign in it would not be taken
        // for a place marker.
        text += QStringLiteral("%1: %2\n").arg(i % 2).arg(kLines[i]);
    }
    file.write(text.toUtf8());
}

// Returns a value, so the ASSERT macros, which need a void function, cannot be used here. The file
// is closed when the function returns, so the caller can hand the path straight to a file dialog.
QString writeMaterial(const E2eHome& home)
{
    const QString path = home.root.filePath(QStringLiteral("发布计划.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral("发布计划\n周三发布 v2.1，回归测试由测试组负责。\n").toUtf8());
    return path;
}

// Every file under a folder whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList found;
    // Hidden files count too, and symbolic links are left out, so the search stays within the
    // folder's own files.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // The whole file is read at once, so a needle cannot be missed by falling across two
        // chunks.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            found << file.fileName();
        }
    }
    return found;
}

// Reads the archive into memory, entry name to unpacked bytes. An archive that does not open gives
// a test failure and an empty map; an entry that does not open gives a failure and is left out,
// while the others are still read.
QMap<QString, QByteArray> zipEntries(const QString& path)
{
    QMap<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "not a zip file: " << path.toStdString() << " (libzip error " << error << ")";
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The entry is opened only when its stat succeeded, because the size and name used below
        // come from that stat.
        zip_file_t* file =
            zip_stat_index(archive, i, 0, &stat) == 0 ? zip_fopen_index(archive, i, 0) : nullptr;
        if (file == nullptr) {
            ADD_FAILURE() << "cannot read entry " << i << " of " << path.toStdString();
            continue;
        }
        // The buffer starts uninitialized, so the check that the read count equals the entry's
        // size is what shows that it was filled.
        QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        EXPECT_EQ(read, static_cast<zip_int64_t>(stat.size)) << stat.name;
        entries.insert(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(archive);
    return entries;
}

// The sign-in page: the phone number, a code sent, the sentinel code typed, signed in.
void signIn(E2eRun& run, const QString& step)
{
    ASSERT_TRUE(run.wait(QStringLiteral("login-phone")));
    ASSERT_TRUE(run.type(QStringLiteral("login-phone"), QStringLiteral("13800138000")));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("login-send-sms")));
    ASSERT_TRUE(run.click(QStringLiteral("login-send-sms")));
    // The expiry hint is waited for as the sign that the code was sent; only then is the code
    // typed.
    ASSERT_TRUE(run.wait(QStringLiteral("login-expire-hint")));
    ASSERT_TRUE(run.type(QStringLiteral("login-code"), QString::fromLatin1(norvale::e2e::kSmsCode)));
    run.screen(step);
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("login-submit")));
    // Returns right after the click. The caller waits for whatever page follows, as onboard does
    // with the terms field.
    ASSERT_TRUE(run.click(QStringLiteral("login-submit")));
}

// Onboarding of a first start: consent, sign-in with the sentinel code, one common term.
void onboard(E2eRun& run)
{
    ASSERT_TRUE(run.wait(QStringLiteral("onboarding-consent-checkbox")));
    run.screen(QStringLiteral("01-onboarding"));
    ASSERT_TRUE(run.click(QStringLiteral("onboarding-consent-checkbox")));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("onboarding-intro-next")));
    ASSERT_TRUE(run.click(QStringLiteral("onboarding-intro-next")));

    signIn(run, QStringLiteral("01-sign-in"));
    if (::testing::Test::HasFatalFailure()) {
        return;
    }

    ASSERT_TRUE(run.wait(QStringLiteral("bg-terms")));
    ASSERT_TRUE(run.type(QStringLiteral("bg-terms"), QStringLiteral("回归测试")));
    ASSERT_TRUE(run.key(QStringLiteral("bg-terms"), QStringLiteral("Return")));
    // The chip's key ends with the term itself, so this wait shows that Return added the very term
    // typed.
    ASSERT_TRUE(run.wait(QStringLiteral("terms-chip-回归测试")));
    run.screen(QStringLiteral("01-common-terms"));
    ASSERT_TRUE(run.click(QStringLiteral("bg-submit")));
    ASSERT_TRUE(run.wait(QStringLiteral("app-shell")));
    run.screen(QStringLiteral("01-home"));
}

// The title bar's close and "直接退出": the program ends by itself with exit code 0.
void quitAsAUser(E2eRun& run)
{
    ASSERT_TRUE(run.click(QStringLiteral("window-title-bar-close")));
    ASSERT_TRUE(run.wait(QStringLiteral("close-ask-exit"), QStringLiteral("直接退出")));
    ASSERT_TRUE(run.click(QStringLiteral("close-ask-exit")));
    // waitForExit gives -1 for a crash or a time-out, so comparing with 0 catches both as well as
    // an error code.
    EXPECT_EQ(run.waitForExit(60000), 0) << run.console().toStdString();
}

// Starts the prepared meeting, agreeing to the sensitive-information notice the first meeting shows.
void startMeeting(E2eRun& run)
{
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("pre-meeting-start-btn")));
    ASSERT_TRUE(run.click(QStringLiteral("pre-meeting-start-btn")));
    ASSERT_TRUE(run.wait(QStringLiteral("sensitive-consent-confirm")));
    run.screen(QStringLiteral("03-sensitive-consent"));
    ASSERT_TRUE(run.click(QStringLiteral("sensitive-consent-confirm")));
    ASSERT_TRUE(run.wait(QStringLiteral("meeting-pause-btn")));
}

// Makes up to three attempts to bring up the minutes, and is done once "概览" shows.
void showMinutes(E2eRun& run)
{
    // The page may still settle after the end (the meeting loaded again, its button made anew): a
    // click that came to the button it replaced starts nothing, and the user clicks again. The
    // editor the page showed a moment may give way to the button as well.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString shown =
            run.waitAny({QStringLiteral("postmeeting-note-editor"), QStringLiteral("postmeeting-generate"),
                         QStringLiteral("postmeeting-generate-empty")});
        ASSERT_FALSE(shown.isEmpty());
        // With the editor already there nothing is clicked; the pass only waits for its text.
        // Otherwise the key that waitAny returned says which of the two generate buttons to press.
        if (shown != QLatin1String("postmeeting-note-editor")) {
            ASSERT_TRUE(run.waitEnabled(shown));
            ASSERT_TRUE(run.click(shown));
        }
        if (run.shows(QStringLiteral("概览"), 15000)) {
            break;
        }
    }
    // The loop ends without a failure even when no attempt worked, so this wait decides. It also
    // ties the heading to the editor, since shows() accepts the text anywhere.
    ASSERT_TRUE(run.wait(QStringLiteral("postmeeting-note-editor"), QStringLiteral("概览")))
        << run.console().right(4000).toStdString();
}

void showTranscriptDrawer(E2eRun& run)
{
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("postmeeting-transcript-toggle")));
    // Both must hold: a drawer open on another tab counts as not shown, and the toggle is pressed.
    // A value missing from the answer reads as false.
    const bool shown =
        run.get(QStringLiteral("postmeeting-drawer")).value(QStringLiteral("visible")).toBool() &&
        run.get(QStringLiteral("postmeeting-drawer-tab-transcript"))
            .value(QStringLiteral("checked"))
            .toBool();
    if (!shown) {
        ASSERT_TRUE(run.click(QStringLiteral("postmeeting-transcript-toggle")));
    }
}

// The section is the shared ending of two keys: "data" clicks settings-nav-data and then waits for
// page-settings-data.
void openSettings(E2eRun& run, const QString& section)
{
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-nav-settings")));
    ASSERT_TRUE(run.wait(QStringLiteral("page-settings")));
    ASSERT_TRUE(run.click(QStringLiteral("settings-nav-") + section));
    ASSERT_TRUE(run.wait(QStringLiteral("page-settings-") + section));
}

void openDeviceMigration(E2eRun& run)
{
    openSettings(run, QStringLiteral("data"));
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(QStringLiteral("settings-device-migration")));
    ASSERT_TRUE(run.wait(QStringLiteral("page-device-migration")));
}

// Starts from any page where the sidebar's settings entry can be clicked, and ends with the export
// dialog closed. The password goes into both fields before the start button is expected to be
// enabled.
void backUp(E2eRun& run, const QString& path, const QString& password, const QString& step)
{
    openDeviceMigration(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(QStringLiteral("migration-export")));
    ASSERT_TRUE(run.wait(QStringLiteral("export-pw1")));
    ASSERT_TRUE(run.type(QStringLiteral("export-pw1"), password));
    ASSERT_TRUE(run.type(QStringLiteral("export-pw2"), password));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("export-start")));
    run.screen(step + QStringLiteral("-password"));
    ASSERT_TRUE(run.click(QStringLiteral("export-start")));
    // The file dialog comes up only after the start button is clicked, so it is answered here and
    // the saved path is waited for afterwards, for up to 60 seconds.
    ASSERT_TRUE(run.answerFileDialog(path));
    // The path as the system writes it.
    ASSERT_TRUE(run.wait(QStringLiteral("export-saved-path"), programPath(path), 60000));
    run.screen(step + QStringLiteral("-saved"));
    ASSERT_TRUE(run.click(QStringLiteral("export-close")));
}

// The package is confirmed first and its place chosen second. The result must name the path in the
// program's own form, which under wine differs from this machine's.
void exportDiagnostics(E2eRun& run, const QString& path, const QString& step)
{
    openSettings(run, QStringLiteral("about"));
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(run.click(QStringLiteral("settings-diagnostics-export")));
    ASSERT_TRUE(run.wait(QStringLiteral("diagnostics-confirm")));
    ASSERT_TRUE(run.click(QStringLiteral("diagnostics-confirm")));
    ASSERT_TRUE(run.answerFileDialog(path));
    ASSERT_TRUE(run.wait(QStringLiteral("diagnostics-result-path"), programPath(path), 60000));
    run.screen(step);
    ASSERT_TRUE(run.click(QStringLiteral("diagnostics-result-close")));
}

} // namespace norvale::e2e
