// The diagnostics package: which logs it takes and in what order, the budget, the exact texts, the
// links it refuses to follow, the account data it removes, and a folder it cannot list.
#include "core/bridge_test_support.h"
#include "settings/diagnostics/diagnostics_service.h"
#include "shared/docx/docx_package.h"
#include "support/file_modes.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

using namespace norvale;
using namespace norvale::settings;
using namespace norvale::test;

namespace diagnostics_service_test {

// Builds real log folders on disk and checks what the diagnostics service collects, reads, redacts
// and packs from them. The fixture gives each test its own temporary folder and a service with a
// fixed clock, system facts and mailbox, so whole texts can be compared. Tests set file ages to
// control the order, then either call collectLogFiles for the choice alone or build the package
// and open its zip. The free functions for inspecting, reading and listing are also called
// directly, where a state has to change between two steps.
constexpr qint64 kMiB = 1024 * 1024;

// Local time, so the printed date and the file name are the same in any time zone. The 42 ms must
// be padded and appear as .042.
const QDateTime kNow(QDate(2026, 3, 7), QTime(8, 5, 9, 42), Qt::LocalTime);

// The label keeps its trailing space: the system text puts 版本 straight after it and reads "Qt
// 版本：6.4.2".
DiagnosticsSystemFacts fixedFacts()
{
    return {.operatingSystem = QStringLiteral("linux"),
            .osVersion = QStringLiteral("Debian GNU/Linux 12 (6.1.0)"),
            .processorCount = 8,
            .localeName = QStringLiteral("zh_CN"),
            .runtimeLabel = QStringLiteral("Qt "),
            .runtimeVersion = QStringLiteral("6.4.2")};
}

// Tests put files into the logs folder and ask service() for an instance that looks there. The
// folder is removed with m_root when the test ends.
class DiagnosticsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was never made.
        ASSERT_TRUE(m_root.isValid());
        logs = m_root.path() + QStringLiteral("/Norvale/logs");
        ASSERT_TRUE(QDir().mkpath(logs));
    }

    // A log of `size` bytes whose time is `ageSeconds` before now.
    QString writeLog(const QString& name, qint64 size, int ageSeconds = 0, char fill = 'x')
    {
        const QString path = logs + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(static_cast<qsizetype>(size), fill));
        file.close();
        // The age is set after closing, since writing the contents would move the modification
        // time back to now.
        setAge(path, ageSeconds);
        return path;
    }

    // Counts back from the real clock, not from kNow. Times are whole seconds, so tests that
    // depend on order keep their ages 10 s apart.
    static void setAge(const QString& path, int ageSeconds)
    {
        const time_t when = time(nullptr) - ageSeconds;
        utimbuf times{when, when};
        ::utime(QFile::encodeName(path).constData(), &times);
    }

    // Overwrites the four fields set here and keeps the rest of the caller's options, which is how
    // tests pass in their own listFolder or secrets.
    DiagnosticsService service(DiagnosticsService::Options options = {}) const
    {
        options.logsDir = logs;
        options.clock = [] { return kNow; };
        options.systemFacts = &fixedFacts;
        options.supportMailbox = QStringLiteral("help@example.test");
        return DiagnosticsService(std::move(options));
    }

    // Keeps the order of collection, so comparing the result checks the order as well as the
    // choice.
    static QStringList namesOf(const CollectedLogs& collected)
    {
        QStringList names;
        for (const CollectedLogFile& file : collected.files) {
            names << file.baseName;
        }
        return names;
    }

    static QStringList entryNames(const shared::DocxPackage& zip)
    {
        QStringList names;
        for (const shared::DocxPackagePart& part : zip.parts) {
            names << part.name;
        }
        return names;
    }

    QTemporaryDir m_root;
    QString logs;
};

// Copies are admitted from .1 to .4, so .0 and .5 are the nearest refusals. The name ending in a
// line break matters because a regular expression's $ may match just before a final newline. Case
// counts: Client.log is refused.
TEST(DiagnosticsWhitelist, AdmitsOnlyTheFourLogsAndTheirFourCopies)
{
    const struct {
        const char* name;
        bool admitted;
    } cases[] = {
        {"app.log", true},           {"app.log.4", true},      {"client.log", true},
        {"client.log.1", true},      {"crash.log", true},      {"trace.log.3", true},
        {"client.log.5", false},     {"client.log.0", false},  {"crash.log.degraded", false},
        {"app.log.degraded", false}, {"Client.log", false},    {"client.log.1.1", false},
        {"client.log\n", false},     {"xclient.log", false},   {"client.log.", false},
        {"quastel.db", false},       {"accounts.json", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesLogFileWhitelist(QString::fromLatin1(c.name)), c.admitted) << c.name;
    }
}

TEST_F(DiagnosticsFolder, TakesNoLinkNoFolderAndNoOtherFileByItsName)
{
    writeLog(QStringLiteral("client.log"), 10);
    writeLog(QStringLiteral("client.log.5"), 10);
    writeLog(QStringLiteral("crash.log.degraded"), 10);
    writeLog(QStringLiteral("Client.log"), 10);
    // A folder and, below, a link carry admitted names, so the name alone would let both in; the
    // type of the entry has to be checked too.
    ASSERT_TRUE(QDir(logs).mkdir(QStringLiteral("trace.log")));
    QFile outside(m_root.path() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("the database key");
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), logs + QStringLiteral("/app.log")));

    const CollectedLogs collected = service().collectLogFiles();
    EXPECT_EQ(namesOf(collected), QStringList{QStringLiteral("client.log")});
    // Entries refused for their name or type are dropped without a note. The excluded list is for
    // logs that were eligible but did not fit.
    EXPECT_TRUE(collected.excluded.isEmpty());
}

// The budget is 20 MiB. After the newest log's 12, the next one's 9 would make 21 and is left out,
// but the oldest one's 5 makes 17 and fits. One refusal therefore does not end the collection.
TEST_F(DiagnosticsFolder, NewestFirstWithinTheBudgetALaterSmallerLogStillFits)
{
    writeLog(QStringLiteral("client.log"), 12 * kMiB, 10);
    writeLog(QStringLiteral("client.log.1"), 9 * kMiB, 20);
    writeLog(QStringLiteral("client.log.2"), 5 * kMiB, 30);

    const CollectedLogs collected = service().collectLogFiles();
    EXPECT_EQ(namesOf(collected),
              (QStringList{QStringLiteral("client.log"), QStringLiteral("client.log.2")}));
    EXPECT_EQ(collected.excluded, QStringList{QStringLiteral("client.log.1（超出包内日志总预算）")});
}

// Each line is 10 digits, a space, 88 letters and a newline, 100 bytes in all. The text grows to
// 22020100 bytes, and its last 20971520 start 80 bytes into a line. Dropping the remaining 20
// bytes of that line leaves 20971500 to take.
TEST_F(DiagnosticsFolder, ALogLargerThanTheWholeBudgetGivesItsNewestLinesFromALineStart)
{
    // 21 MiB of numbered 100-byte lines: the budget ends inside a line.
    QByteArray text;
    for (int n = 0; text.size() < 21 * kMiB; ++n) {
        text += QByteArray::number(n).rightJustified(10, '0') + ' ' + QByteArray(88, 'l') + '\n';
    }
    const QString big = logs + QStringLiteral("/app.log");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    setAge(big, 10);
    writeLog(QStringLiteral("client.log"), 5, 20);

    const DiagnosticsPackage package = awaitTask(service().buildDiagnosticsPackage());
    // The 5-byte client.log would fit into the few bytes left by the cut, yet it is left out: a
    // log taken in part uses up the whole budget.
    ASSERT_EQ(package.logCount, 1);
    const qint64 taken = package.includedLogs[0].bytes;
    EXPECT_EQ(package.includedLogs[0].baseName, QStringLiteral("app.log"));
    EXPECT_LE(taken, kDiagnosticsLogBudget);
    // Less than one line may be lost to the cut.
    EXPECT_GT(taken, kDiagnosticsLogBudget - 100);
    const shared::DocxPackage zip = shared::openDocxPackage(package.zipBytes);
    ASSERT_EQ(zip.parts.size(), 3);
    EXPECT_EQ(zip.parts[1].bytes, text.right(taken)) << "the newest lines, whole";
    // The byte just before the part taken is a newline, which shows that the part begins at the
    // start of a line.
    EXPECT_EQ(text.at(text.size() - taken - 1), '\n');
    // Logs left out entirely are listed first; the note on the log taken in part comes last,
    // although that log is the newest.
    EXPECT_EQ(
        package.excluded,
        (QStringList{QStringLiteral("client.log（超出包内日志总预算）"),
                     QStringLiteral("app.log（超出包内日志总预算，仅收入最新的 %1 字节）").arg(taken)}));
}

// 15 and 5 MiB make exactly 20, so the limit is inclusive, and the third log is refused for a
// single byte.
TEST_F(DiagnosticsFolder, ALogOfExactlyTheRemainingBudgetIsTaken)
{
    writeLog(QStringLiteral("app.log"), 15 * kMiB, 10);
    writeLog(QStringLiteral("app.log.1"), 5 * kMiB, 20);
    writeLog(QStringLiteral("app.log.2"), 1, 30);

    const CollectedLogs collected = service().collectLogFiles();
    EXPECT_EQ(namesOf(collected), (QStringList{QStringLiteral("app.log"), QStringLiteral("app.log.1")}));
    EXPECT_EQ(collected.excluded, QStringList{QStringLiteral("app.log.2（超出包内日志总预算）")});
}

TEST_F(DiagnosticsFolder, AGrowingLogIsReadOnlyAsFarAsItWasMeasured)
{
    const QString path = writeLog(QStringLiteral("client.log"), 100);
    // The length is fixed at 100 here, before the file grows by 50 bytes of y. The reader takes
    // that length as an upper limit, so what the application logs in the meantime cannot push the
    // package over its budget.
    const LogEntryFacts measured = inspectLogEntry(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(50, 'y'));
    file.close();

    const QByteArray read = readLogPrefix(path, measured.length);
    EXPECT_EQ(read, QByteArray(100, 'x'));
    // One that shrank gives what is there.
    ASSERT_TRUE(QFile::resize(path, 40));
    EXPECT_EQ(readLogPrefix(path, measured.length).size(), 40);
}

// The reader is called directly, without the inspection that comes first in a collection. It has
// to refuse a link by itself, because a file can be replaced between the two steps. The inspection
// does not throw; it reports that the entry is no regular file.
TEST_F(DiagnosticsFolder, ALinkPlantedInPlaceOfALogIsNotOpened)
{
    const QString target = m_root.path() + QStringLiteral("/outside.txt");
    QFile outside(target);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("outside");
    outside.close();
    const QString link = logs + QStringLiteral("/client.log");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(readLogPrefix(link, 100), DiagnosticsFileError);
    EXPECT_FALSE(inspectLogEntry(link).regularFile);
    // A fifo is refused once open, without blocking.
    const QString fifo = logs + QStringLiteral("/trace.log");
    // Nothing ever writes to this fifo, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(readLogPrefix(fifo, 100), DiagnosticsFileError);
}

TEST_F(DiagnosticsFolder, GoldenPackageWithItsEntriesAndExactTexts)
{
    writeLog(QStringLiteral("app.log"), 3, 10, 'a');
    writeLog(QStringLiteral("client.log"), 5, 20, 'c');
    // The oldest log, at 21 MiB, exceeds the budget by itself, but 8 bytes are already in use by
    // then. It is left out whole; only a log that meets an untouched budget is cut to its newest
    // lines.
    writeLog(QStringLiteral("crash.log"), 21 * kMiB, 30);

    const DiagnosticsPackage package = awaitTask(service().buildDiagnosticsPackage());
    EXPECT_EQ(package.logCount, 2);
    EXPECT_EQ(package.includedLogs,
              (QList<IncludedLog>{{QStringLiteral("app.log"), 3}, {QStringLiteral("client.log"), 5}}));
    EXPECT_EQ(package.excluded, QStringList{QStringLiteral("crash.log（超出包内日志总预算）")});

    const shared::DocxPackage zip = shared::openDocxPackage(package.zipBytes);
    // System facts come first, then the logs from newest to oldest, and the manifest last. Other
    // tests rely on this order when they pick entries by index.
    EXPECT_EQ(entryNames(zip),
              (QStringList{QStringLiteral("system-info.txt"), QStringLiteral("logs/app.log"),
                           QStringLiteral("logs/client.log"), QStringLiteral("manifest.txt")}));
    EXPECT_EQ(zip.parts[1].bytes, QByteArray("aaa"));
    EXPECT_EQ(zip.parts[2].bytes, QByteArray("ccccc"));

    // Derived from kNow because the epoch value, unlike the printed local time, depends on the
    // machine's time zone.
    const QString epoch = QString::number(kNow.toMSecsSinceEpoch());
    // The version and the run mode are not among the values the fixture sets, so a new application
    // version changes the expected texts here and in the manifest.
    EXPECT_EQ(QString::fromUtf8(zip.parts[0].bytes),
              QStringLiteral("Norvale 诊断信息\n"
                             "生成时间：2026-03-07T08:05:09.042（epoch 毫秒：") +
                  epoch +
                  QStringLiteral("）\n"
                                 "应用版本：1.6.3\n"
                                 "运行模式：release\n"
                                 "操作系统：linux\n"
                                 "系统版本：Debian GNU/Linux 12 (6.1.0)\n"
                                 "处理器核数：8\n"
                                 "系统区域：zh_CN\n"
                                 "Qt 版本：6.4.2\n"));
    // The total of 8 bytes is the 3 and 5 of the packed logs; crash.log adds nothing to it and
    // appears only on the line of what was left out.
    EXPECT_EQ(QString::fromUtf8(zip.parts[3].bytes),
              QStringLiteral(
                  "Norvale 诊断包\n"
                  "生成时间：2026-03-07T08:05:09.042\n"
                  "应用版本：1.6.3\n"
                  "\n"
                  "== 内容 ==\n"
                  "system-info.txt：应用版本与系统基本信息\n"
                  "manifest.txt：本说明与文件清单\n"
                  "logs/：运行日志（白名单内文件，共 2 个，8 字节）\n"
                  "  - logs/app.log（3 字节）\n"
                  "  - logs/client.log（5 字节）\n"
                  "未收入：crash.log（超出包内日志总预算）\n"
                  "\n"
                  "== 隐私说明 ==\n"
                  "本包不含音频、转写文本、会议纪要、会议数据库、账号信息、密钥与崩溃转储。\n"
                  "日志按调用点纪律记录（默认不含对话正文），但可能包含本机文件路径（含 Windows 用户名）。\n"
                  "如有顾虑，可解压自行核对每个文件后再发送。\n"
                  "\n"
                  "请将本 zip 作为附件发送至反馈邮箱：help@example.test\n"));
    EXPECT_EQ(
        diagnosticsPreviewText(package),
        QStringLiteral(
            "将上传以下诊断内容用于问题排查：\n"
            "• 运行日志：2 个文件（8 B）\n"
            "• 版本与系统基本信息\n"
            "未收入：crash.log（超出包内日志总预算）\n"
            "\n"
            "不含音频、转写文本、会议数据库与账号信息；日志中可能包含本机文件路径（含 Windows 用户名）。\n"
            "\n"
            "诊断包不含崩溃转储（引擎崩溃类问题该通道拿不到现场）。"));
    // The name uses the same fixed clock, down to the second and without the milliseconds.
    EXPECT_EQ(service().diagnosticsFileName(), QStringLiteral("quastel-diagnostics-20260307-080509.zip"));
}

// A missing folder is no error: the package is still built, with its two descriptive entries and a
// note in place of the logs.
TEST_F(DiagnosticsFolder, WithoutTheFolderThePackageSaysWhyItHasNoLogs)
{
    ASSERT_TRUE(QDir(logs).removeRecursively());
    const DiagnosticsPackage package = awaitTask(service().buildDiagnosticsPackage());
    EXPECT_EQ(package.logCount, 0);
    EXPECT_EQ(package.excluded, QStringList{QStringLiteral("logs 目录不存在")});
    const shared::DocxPackage zip = shared::openDocxPackage(package.zipBytes);
    EXPECT_EQ(entryNames(zip),
              (QStringList{QStringLiteral("system-info.txt"), QStringLiteral("manifest.txt")}));
    const QString manifest = QString::fromUtf8(zip.parts[1].bytes);
    EXPECT_TRUE(manifest.contains(
        QStringLiteral("\nlogs/：无（logs 目录不存在或无白名单内日志）\n未收入：logs 目录不存在\n")))
        << manifest.toStdString();
    // Section 1 is the second line, as sections count from 0.
    EXPECT_EQ(diagnosticsPreviewText(package).section(QLatin1Char('\n'), 1, 1),
              QStringLiteral("• 运行日志：0 个文件（0 B）"));

    // An empty folder: the same line, and nothing left out.
    ASSERT_TRUE(QDir().mkpath(logs));
    const DiagnosticsPackage empty = awaitTask(service().buildDiagnosticsPackage());
    const QString emptyManifest = QString::fromUtf8(shared::openDocxPackage(empty.zipBytes).parts[1].bytes);
    // The blank line follows directly, which shows that there is no 未收入 line when nothing was left
    // out.
    EXPECT_TRUE(emptyManifest.contains(
        QStringLiteral("logs/：无（logs 目录不存在或无白名单内日志）\n\n== 隐私说明")));
}

TEST_F(DiagnosticsFolder, AFolderThatCannotBeListedFailsTheBuild)
{
    writeLog(QStringLiteral("client.log"), 10);
    DiagnosticsService::Options options;
    // Throwing from the injected listing makes the failure independent of the rights of the user
    // who runs the test. The error has to reach the awaiting caller and must not turn into a
    // package without logs.
    options.listFolder = [](const QString& folder) -> QStringList {
        throw DiagnosticsFileError(("cannot list " + folder + ": Permission denied").toStdString());
    };
    EXPECT_THROW(awaitTask(service(options).buildDiagnosticsPackage()), DiagnosticsFileError);
    // The real listing reports a folder it cannot open instead of listing nothing.
    EXPECT_THROW(listFolderEntries(logs + QStringLiteral("/missing")), DiagnosticsFileError);
}

TEST_F(DiagnosticsFolder, UserIdsAndMaskedPhonesOfTheAccountsFileAreMarkedInTheCopies)
{
    const QString userId = QStringLiteral("7f0c7a36-4f55-4e3b-9c1a-2f4d6c8b9e01");
    // The user id occurs twice, once as a value and once inside a path, so every occurrence has to
    // be replaced and not only whole words or the first match.
    const QByteArray line = "login ok userId=" + userId.toUtf8() +
                            " phone=138****5678 db=/home/u/Norvale/data/" + userId.toUtf8() + "/quastel.db\n";
    QFile file(logs + QStringLiteral("/app.log"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(line);
    file.close();

    DiagnosticsService::Options options;
    // The empty entry must be skipped: an empty search text matches at every position and would
    // scatter markers through the log.
    options.secrets = [userId] { return QStringList{userId, QStringLiteral("138****5678"), QString()}; };
    const DiagnosticsPackage package = awaitTask(service(options).buildDiagnosticsPackage());
    const shared::DocxPackage zip = shared::openDocxPackage(package.zipBytes);
    const QByteArray stored = zip.parts[1].bytes;
    EXPECT_EQ(
        stored,
        QByteArray("login ok userId=[已隐去] phone=[已隐去] db=/home/u/Norvale/data/[已隐去]/quastel.db\n"));
    ASSERT_EQ(package.includedLogs.size(), 1);
    // Sizes are counted after redaction. The marker takes 11 bytes in UTF-8, as does the masked
    // phone, but each 36-byte id shrinks by 25, so the copy is 50 bytes shorter than the file.
    EXPECT_EQ(package.includedLogs[0].bytes, stored.size());
    EXPECT_TRUE(QString::fromUtf8(zip.parts[2].bytes)
                    .contains(QStringLiteral("  - logs/app.log（%1 字节）").arg(stored.size())));
}

TEST(DiagnosticsLogsDir, IsTheLoggersFolderAndAnEmptyAppDataCountsAsUnset)
{
    {
        ScopedEnv appData("APPDATA", QStringLiteral("/data/roaming"));
        EXPECT_EQ(DiagnosticsService::defaultLogsDir(), QStringLiteral("/data/roaming/Norvale/logs"));
    }
    // An empty value must not yield a path that starts at /Norvale; the lookup moves on to
    // XDG_DATA_HOME.
    ScopedEnv appData("APPDATA", QString());
    ScopedEnv xdg("XDG_DATA_HOME", QStringLiteral("/xdg/share"));
    EXPECT_EQ(DiagnosticsService::defaultLogsDir(), QStringLiteral("/xdg/share/Norvale/logs"));
}

TEST_F(DiagnosticsFolder, WritingReplacesTheFileOnlyWhenCompleteAndFailsOnAnUnwritablePlace)
{
    writeLog(QStringLiteral("client.log"), 10);
    const QString target = m_root.path() + QStringLiteral("/out.zip");
    // New files are commonly created with 0666 less the umask, which gives 0666 and 0644 for these
    // two masks. Expecting 0600 under both shows that the mode is set by the writer and not left
    // to the environment.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        test::ScopedUmask umask(mask);
        // The result is the number of logs packed, while the zip holds three entries: the log and
        // the two descriptive texts.
        EXPECT_EQ(awaitTask(service().writeDiagnosticsZip(target)), 1);
        EXPECT_EQ(shared::openDocxPackage(readBytes(target)).parts.size(), 3);
        EXPECT_EQ(test::fileMode(target), 0600) << "the logs inside are owner-only";
        // Removed so that the next pass creates the file anew and cannot inherit the mode of the
        // one before.
        QFile::remove(target);
    }
    EXPECT_EQ(awaitTask(service().writeDiagnosticsZip(target)), 1);

    EXPECT_THROW(
        awaitTask(service().writeDiagnosticsZip(m_root.path() + QStringLiteral("/no/such/dir/out.zip"))),
        DiagnosticsFileError);
    // Writing fails without creating the missing parent folders.
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/no")));
}

} // namespace diagnostics_service_test
