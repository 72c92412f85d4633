// Files the Windows program saves, under wine, named as Windows names them: Windows' own open and
// save dialogs in Chinese, with their file types and the suggested names; meetings titled with the
// device names Windows reserves ("CON", "nul"), for the minutes and the recording; a path just
// inside MAX_PATH; the minutes, a recording, a backup and a diagnostics package each saved under a
// name of 255 UTF-16 units. Every file lies under the user's folder with Chinese characters and
// blanks (E2eHome). The long names are saved at the root of a drive letter mapped to that folder:
// with any folder before them the path is past MAX_PATH, where wine's own file dialog fails (it
// says an existing file does not exist, and its save dialog crashes). They are ASCII: wine keeps a
// name as the Linux file system does, which takes 255 bytes of UTF-8.
#include "e2e/e2e_client.h"
#include "e2e/e2e_steps.h"
#include "e2e/x_screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace file_names_test {

using norvale::e2e::E2eHome;
using norvale::e2e::E2eRun;
using norvale::e2e::kLines;

// The longest full path Windows takes without its long-path prefix, the terminating zero left out.
constexpr int kMaxPath = 259;

QString joined(const QJsonArray& texts)
{
    QStringList lines;
    for (const QJsonValue& text : texts) {
        lines << text.toString();
    }
    return lines.join(QLatin1Char('\n'));
}

// From the pre-meeting page, a meeting of that title: its script heard to the end, ended on the
// post-meeting page with its minutes. With a `step`, the live page and the minutes are saved from
// the X screen as windows-x-<step>-live and -minutes.
void recordMeetingTitled(E2eRun& run, const QString& title, const QString& step = {})
{
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-title")));
    ASSERT_TRUE(run.type(QStringLiteral("pre-meeting-title"), title));
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("pre-meeting-start-btn")));
    ASSERT_TRUE(run.click(QStringLiteral("pre-meeting-start-btn")));
    // The notice on sensitive information comes before the first meeting only.
    const QString notice =
        run.waitAny({QStringLiteral("sensitive-consent-confirm"), QStringLiteral("meeting-pause-btn")});
    if (notice == QLatin1String("sensitive-consent-confirm")) {
        ASSERT_TRUE(run.click(notice));
    }
    ASSERT_TRUE(run.wait(QStringLiteral("final-list"), kLines.last(), 60000));
    if (!step.isEmpty()) {
        norvale::e2e::saveXScreen(step + QStringLiteral("-live"));
    }
    ASSERT_TRUE(run.waitEnabled(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(run.click(QStringLiteral("meeting-end-btn")));
    ASSERT_TRUE(run.wait(QStringLiteral("page-postmeeting")));
    norvale::e2e::showMinutes(run);
    if (!step.isEmpty()) {
        norvale::e2e::saveXScreen(step + QStringLiteral("-minutes"));
    }
}

// An entry of the post-meeting export menu, its save dialog answered with `answerWith`; the dialog's
// answer (what it offered).
QJsonObject exportThroughMenu(E2eRun& run, const QString& entry, const QJsonObject& answerWith)
{
    EXPECT_TRUE(run.waitEnabled(QStringLiteral("postmeeting-export")));
    EXPECT_TRUE(run.click(QStringLiteral("postmeeting-export")));
    EXPECT_TRUE(run.clickAction(entry));
    return run.fileDialog(answerWith);
}

// The export's own message, naming the file as Windows does.
void expectExportedTo(E2eRun& run, const QString& path)
{
    EXPECT_TRUE(run.waitText(QStringLiteral("已导出到 ") + norvale::e2e::programPath(path)));
    EXPECT_GT(QFileInfo(path).size(), 0) << "no file at " << path.toStdString();
}

// Wine's drive N: for `folder` (a link in the prefix's dosdevices), for as long as the object lives,
// as a user maps a drive letter to a folder.
class MappedDrive {
public:
    explicit MappedDrive(const QString& folder)
        : m_link(qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/dosdevices/n:"))
    {
        QFile::remove(m_link);
        m_mapped = QFile::link(folder, m_link);
    }
    ~MappedDrive() { QFile::remove(m_link); }
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

    bool mapped() const { return m_mapped; }
    // The drive's path of a file in the folder.
    static QString path(const QString& name) { return QStringLiteral("N:\\") + name; }

private:
    QString m_link;
    bool m_mapped = false;
};

// A name of 255 UTF-16 units: `fill` repeated, then `ending`.
QString longestName(char fill, const QString& ending)
{
    return QString(255 - ending.size(), QLatin1Char(fill)) + ending;
}

// A file saved under its longest name into `folder`: there, whole, and alone (no temporary file
// of the save is left beside it).
void expectSavedAlone(const QString& folder, const QString& name)
{
    EXPECT_GT(QFileInfo(folder + QLatin1Char('/') + name).size(), 0) << "not saved: " << name.toStdString();
    const QStringList beside = QDir(folder).entryList({QLatin1Char('*') + name.left(40) + QLatin1Char('*')},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(beside.join(QStringLiteral(", ")).toStdString(), name.toStdString());
}

// The suggested Markdown name of the shown meeting, saved as it is into `folder`.
void expectSuggestedMarkdownName(E2eRun& run, const QString& folder, const QString& name)
{
    const QJsonObject offered =
        exportThroughMenu(run, QStringLiteral("export-note-markdown"), {{QStringLiteral("dir"), folder}});
    EXPECT_EQ(offered.value(QStringLiteral("name")).toString(), name);
    expectExportedTo(run, folder + QLatin1Char('/') + name);
}

TEST(E2eFileNames, WindowsDialogsInChineseAndTheNamesWindowsReservesOrLimits)
{
    if (!norvale::e2e::runsUnderWine()) {
        GTEST_SKIP() << "Windows' own dialogs and file names are the Windows program's, under wine";
    }
    E2eHome home;
    norvale::e2e::writeScript(home.script);
    const QString exports = home.root.filePath(QStringLiteral("导出 文件"));
    ASSERT_TRUE(QDir().mkpath(exports));
    E2eRun run(home, QStringLiteral("file-names"));
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait(QStringLiteral("onboarding-consent-checkbox")));
    norvale::e2e::saveXScreen(QStringLiteral("onboarding"));
    norvale::e2e::onboard(run);
    if (HasFatalFailure()) {
        return;
    }

    // Windows' open dialog, in Chinese, picks a material with a Chinese name.
    const QString material = norvale::e2e::writeMaterial(home);
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-new-meeting")));
    ASSERT_TRUE(run.click(QStringLiteral("pre-meeting-material-pick")));
    EXPECT_TRUE(norvale::e2e::waitForShownXWindow(QStringLiteral("选择材料")));
    norvale::e2e::saveXScreen(QStringLiteral("file-dialog"));
    const QJsonObject opened = run.fileDialog({{QStringLiteral("path"), material}});
    EXPECT_EQ(opened.value(QStringLiteral("title")).toString(), QStringLiteral("选择材料"));
    EXPECT_TRUE(
        joined(opened.value(QStringLiteral("controls")).toArray()).contains(QStringLiteral("打开(&O)")))
        << joined(opened.value(QStringLiteral("controls")).toArray()).toStdString();
    ASSERT_TRUE(run.wait(QStringLiteral("pre-meeting-material-0-name"), QStringLiteral("发布计划.txt")));

    // "CON": the save dialog offers the name with "_" after the device name, under its file type.
    recordMeetingTitled(run, QStringLiteral("CON"), QStringLiteral("con"));
    if (HasFatalFailure()) {
        return;
    }
    const QJsonObject saved =
        exportThroughMenu(run, QStringLiteral("export-note-markdown"), {{QStringLiteral("dir"), exports}});
    EXPECT_EQ(saved.value(QStringLiteral("name")).toString(), QStringLiteral("CON_.md"));
    EXPECT_TRUE(joined(saved.value(QStringLiteral("types")).toArray()).contains(QStringLiteral("MD (*.md)")))
        << joined(saved.value(QStringLiteral("types")).toArray()).toStdString();
    EXPECT_TRUE(joined(saved.value(QStringLiteral("controls")).toArray())
                    .contains(QStringLiteral("Button #1 shown \"保存\"")))
        << joined(saved.value(QStringLiteral("controls")).toArray()).toStdString();
    expectExportedTo(run, exports + QStringLiteral("/CON_.md"));
    run.screen(QStringLiteral("file-names-01-con"));

    // A path of MAX_PATH less its terminating zero, through folders of the user's.
    const QString name = QStringLiteral("纪要.md");
    QString deep = exports;
    const int room = kMaxPath - int(norvale::e2e::programPath(exports).size()) - 1 - int(name.size());
    for (int left = room - 1; left > 0;) {
        const int part = std::min(left, 100);
        deep += QLatin1Char('/') + QString(part, QLatin1Char('d'));
        left -= part + 1;
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString nearMaxPath = deep + QLatin1Char('/') + name;
    ASSERT_EQ(norvale::e2e::programPath(nearMaxPath).size(), kMaxPath);
    exportThroughMenu(run, QStringLiteral("export-note-markdown"), {{QStringLiteral("path"), nearMaxPath}});
    expectExportedTo(run, nearMaxPath);

    // Names of 255 UTF-16 units, the longest Windows takes, at the root of a drive mapped to the
    // exports' folder: first the minutes.
    const MappedDrive drive(exports);
    ASSERT_TRUE(drive.mapped());
    const QString longMinutes = longestName('m', QStringLiteral(".md"));
    exportThroughMenu(run, QStringLiteral("export-note-markdown"),
                      {{QStringLiteral("path"), MappedDrive::path(longMinutes)}});
    EXPECT_TRUE(run.waitText(QStringLiteral("已导出到 ") + MappedDrive::path(longMinutes)));
    expectSavedAlone(exports, longMinutes);

    // Its recording, exported from the recordings page, is offered as "CON_.wav" too.
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-nav-settings")));
    ASSERT_TRUE(run.wait(QStringLiteral("page-settings")));
    ASSERT_TRUE(run.click(QStringLiteral("settings-nav-data")));
    ASSERT_TRUE(run.click(QStringLiteral("settings-recording-management")));
    ASSERT_TRUE(run.wait(QStringLiteral("recording-list"), QStringLiteral("CON")));
    const QString tree =
        run.call({{QStringLiteral("cmd"), QStringLiteral("tree")}}).value(QStringLiteral("tree")).toString();
    const QRegularExpressionMatch row =
        QRegularExpression(QStringLiteral("#(recording-export-[^ ]+) ")).match(tree);
    ASSERT_TRUE(row.hasMatch()) << tree.toStdString();
    ASSERT_TRUE(run.click(row.captured(1)));
    const QJsonObject recording = run.fileDialog({{QStringLiteral("dir"), exports}});
    EXPECT_EQ(recording.value(QStringLiteral("name")).toString(), QStringLiteral("CON_.wav"));
    // The message names the end of the path as Windows writes it.
    EXPECT_TRUE(run.waitText(QStringLiteral("导出 文件\\CON_.wav")));
    run.screen(QStringLiteral("file-names-recording"));
    EXPECT_GT(QFileInfo(exports + QStringLiteral("/CON_.wav")).size(), 44)
        << "no recording in " << exports.toStdString() << ": "
        << QDir(exports).entryList(QDir::Files).join(QStringLiteral(", ")).toStdString() << "\n"
        << run.console().right(3000).toStdString();

    // The recording, a backup and a diagnostics package under names of 255 units too.
    const QString longRecording = longestName('r', QStringLiteral(".wav"));
    ASSERT_TRUE(run.click(row.captured(1)));
    run.fileDialog({{QStringLiteral("path"), MappedDrive::path(longRecording)}});
    // The message ends with the path's last 40 characters.
    EXPECT_TRUE(run.waitText(longRecording.right(40)));
    expectSavedAlone(exports, longRecording);
    const QString longBackup = longestName('b', QStringLiteral(".qsb"));
    norvale::e2e::backUp(run, MappedDrive::path(longBackup), QStringLiteral("Rk7-backup-pass"),
                         QStringLiteral("file-names-longest-backup"));
    expectSavedAlone(exports, longBackup);
    const QString longPackage = longestName('d', QStringLiteral(".zip"));
    norvale::e2e::exportDiagnostics(run, MappedDrive::path(longPackage),
                                    QStringLiteral("file-names-longest-diagnostics"));
    expectSavedAlone(exports, longPackage);
    if (HasFatalFailure()) {
        return;
    }

    // "nul", in any case a device name as well.
    ASSERT_TRUE(run.click(QStringLiteral("sidebar-new-meeting")));
    recordMeetingTitled(run, QStringLiteral("nul"));
    if (HasFatalFailure()) {
        return;
    }
    expectSuggestedMarkdownName(run, exports, QStringLiteral("nul_.md"));
    run.screen(QStringLiteral("file-names-02-nul"));
}

} // namespace file_names_test
