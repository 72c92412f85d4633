// The logger's file side: the line format, the level filter, where the file lies, rotation and
// the switch to console-only logging, driven through fake file operations and virtual time.
#include "core/log/logger.h"
#include "logger_fakes.h"
#include "logger_test_files.h"
#include "platform/async/clock.h"
#include "support/harness.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace norvale;
using namespace norvale::core;
using norvale::test::LoggerRig;
using norvale::test::readText;
using norvale::test::writeText;

namespace {

// Size at which a file becomes due for rotation: 10 * 1024 * 1024 = 10,485,760 bytes, while one
// byte less leaves it in use. Tests assign it to the rig's fileBytes, so no file of that size has
// to be written.
constexpr qint64 kTenMiB = 10LL * 1024 * 1024;
// The fake clock starts at 2026-01-05 09:00 UTC.
const QString kStamp = QStringLiteral("[2026-01-05T17:00:00.000+08:00]");

// The first line of each file, stamped when the file opens.
QString enableLine(const QString& path, const QString& stamp = kStamp)
{
    return stamp + QStringLiteral(" [INFO] qs_logger: 日志落盘已启用 file=") + path;
}

// Whole content of the marker file that lies beside the log once file logging has been given up.
// Tests compare the file with it in full, so stamp, reason and closing line break must all match.
QString markerText(const QString& stamp, const QString& reason)
{
    return stamp + QStringLiteral(" 文件落盘已禁用（本会话仅控制台）: ") + reason + QLatin1Char('\n');
}

// Console warning that goes with the marker. It has no stamp, because a console record carries its
// time in a field of its own, and it names the log path, which the marker leaves out.
QString disabledWarning(const QString& reason, const QString& path)
{
    return QStringLiteral("日志文件落盘已禁用（本会话仅控制台）: ") + reason + QStringLiteral(" file=") +
           path;
}

// Fixture that owns the temp folder, the fake clock and one rig at a time. A test that uses rig()
// must call start() first, since the pointer is null until then. The members are public because
// the failure cases further down are lambdas that reach them through a LoggerFile reference.
class LoggerFile : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A new logger whose file is <temp>/<run>/logs/app.log, with `extra` added to its environment.
    LoggerRig& start(const QString& run = QStringLiteral("run"), QMap<QString, QString> extra = {})
    {
        path = m_dir.filePath(run + QStringLiteral("/logs/app.log"));
        QDir().mkpath(QFileInfo(path).absolutePath()); // the fake open creates no folders
        // Inserted last, so it replaces a QS_LOG_FILE passed in `extra`. A test that needs another
        // location has to build its own LoggerRig, as WhereTheFileLies does.
        extra.insert(QStringLiteral("QS_LOG_FILE"), path);
        // Destroys the old rig before the next is built. With the assignment alone, the new rig
        // would be constructed first and the old one's clean-up of the default logger would run
        // after it.
        m_rig.reset();
        m_rig = std::make_unique<LoggerRig>(extra);
        m_rig->install();
        return *m_rig;
    }

    LoggerRig& rig() { return *m_rig; }
    // Derived from the current `path`, so after another start() it names the marker of the new
    // run.
    QString marker() const { return path + QStringLiteral(".degraded"); }

    // Opens the file and starts a rotation that waits for the first sink's close.
    void startRotation()
    {
        // The file opens with the first line logged, so this call is what creates sink 0.
        logInfo(QStringLiteral("meeting"), QStringLiteral("before"));
        // The size stays at the limit after this helper returns. Once a file is reopened, the next
        // line is therefore due for rotation again, unless the test lowers fileBytes first.
        rig().fileBytes = kTenMiB;
        logInfo(QStringLiteral("meeting"), QStringLiteral("due"));
        // A failed ASSERT leaves just this helper; the calling test would carry on.
        ASSERT_TRUE(rig().sink(0)->closeRequested());
    }

    platform::ScopedFakeClock clock;
    QString path;

private:
    // Declared before the rig, so the folder is removed after the rig has been destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<LoggerRig> m_rig; // destroyed first: the default logger is back before the clock goes
};

TEST_F(LoggerFile, EachRunStartsANewFileWithTheStampedEnableLine)
{
    start();
    // These files are written after install but before the first log line, which shows that the
    // clean-up belongs to that line: it moves the earlier app.log to app.log.1, deletes the stale
    // marker and then opens app.log.
    writeText(path, QStringLiteral("previous run\n"));
    writeText(marker(), QStringLiteral("old reason\n"));

    logInfo(QStringLiteral("meeting"), QStringLiteral("会议开始"));
    logInfo(QStringLiteral("meeting"), QStringLiteral("second"));

    ASSERT_EQ(rig().sinks.size(), 1u);
    EXPECT_EQ(rig().sink(0)->lines(),
              QStringList({enableLine(path), kStamp + QStringLiteral(" [INFO] meeting: 会议开始"),
                           kStamp + QStringLiteral(" [INFO] meeting: second")}));
    EXPECT_EQ(readText(path + QStringLiteral(".1")), QStringLiteral("previous run\n"));
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_EQ(rig().openedPaths, QStringList{path});
}

// An error becomes a second stamped line in the file, whereas the console receives one record with
// the error in a separate field.
TEST_F(LoggerFile, LineFormatWithAndWithoutAnError)
{
    struct Case {
        QsLogLevel level;
        QString tag;
        QString message;
        std::optional<QString> error;
        int consoleLevel;
        QString stamp; // each case runs 250 ms after the one before
        QStringList fileLines;
    };
    const std::vector<Case> cases{
        {QsLogLevel::debug,
         "config",
         "读取配置",
         std::nullopt,
         500,
         "17:00:00.250",
         {" [DEBUG] config: 读取配置"}},
        {QsLogLevel::info,
         "bootstrap",
         "ready",
         std::nullopt,
         700,
         "17:00:00.500",
         {" [INFO] bootstrap: ready"}},
        {QsLogLevel::warn,
         "auth",
         "登录失败",
         QStringLiteral("timeout"),
         900,
         "17:00:00.750",
         {" [WARN] auth: 登录失败", "   error: timeout"}},
        {QsLogLevel::error,
         "settings.network",
         "probe failed",
         QStringLiteral("ECONNREFUSED"),
         1000,
         "17:00:01.000",
         {" [ERROR] settings.network: probe failed", "   error: ECONNREFUSED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The debug level lets the first case through the filter, and the tag doubles as folder
        // name so that the cases do not share files.
        start(c.tag, {{QStringLiteral("QS_LOG_LEVEL"), QStringLiteral("debug")}});
        // start() does not reset the clock, so the steps add up: the fourth case runs at 4 * 250 =
        // 1000 ms, or 17:00:01.000. Advancing before the first line also gives the enable line the
        // later stamp, because the file opens with that line.
        clock->advance(250);

        logLine(c.tag, c.message, c.level, c.error);

        const QString stamp = QStringLiteral("[2026-01-05T%1+08:00]").arg(c.stamp);
        QStringList expected{enableLine(path, stamp)};
        for (const QString& line : c.fileLines) {
            expected << stamp + line;
        }
        EXPECT_EQ(rig().sink(0)->lines(), expected);
        ASSERT_EQ(rig().console().size(), 1u);
        EXPECT_EQ(rig().console()[0].tag, c.tag);
        EXPECT_EQ(rig().console()[0].level, c.consoleLevel);
        EXPECT_EQ(rig().console()[0].error, c.error);
        EXPECT_EQ(rig().console()[0].timeMs, clock->now().toMSecsSinceEpoch());
    }
}

// A record is recognised by a stamp at the start of its line. Text after a line break is therefore
// indented by four spaces, so a stamp inside a message or an error can't stand in the first
// column.
TEST_F(LoggerFile, ALineBreakInTheTextNeverStartsALineThatPassesForARecord)
{
    struct Case {
        const char* name;
        QString message;
        std::optional<QString> error;
        QStringList fileLines; // after the enable line
    };
    const QString forged = QStringLiteral("[2026-01-05T17:00:00.000+08:00] [ERROR] auth: 假的记录");
    // In the second case \r\n counts as one break, so the message has nine breaks and gives ten
    // lines: a to h, then two that hold just the indent, from the trailing \n\n. The error starts
    // a stamped line of its own and its inner break is indented likewise.
    const std::vector<Case> cases{
        {"a forged record in the message",
         QStringLiteral("会议已结束\n") + forged,
         std::nullopt,
         {kStamp + " [INFO] meeting: 会议已结束", "    " + forged}},
        {"every kind of line break, and a forged error line",
         QStringLiteral("a\r\nb\rc\u2028d\u2029e\u0085f\vg\fh\n\n"),
         QStringLiteral("服务消息\n[2026-01-05T17:00:00.000+08:00]   error: forged"),
         {kStamp + " [INFO] meeting: a", "    b", "    c", "    d", "    e", "    f", "    g", "    h",
          "    ", "    ", kStamp + "   error: 服务消息",
          "    [2026-01-05T17:00:00.000+08:00]   error: forged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();

        logLine(QStringLiteral("meeting"), c.message, QsLogLevel::info, c.error);

        // Splitting the raw text leaves an empty last element after the final line break. mid(1,
        // size - 2) drops that element and the enable line: the first case splits into four parts,
        // of which the middle two are compared.
        const QStringList lines = rig().sink(0)->text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.mid(1, lines.size() - 2), c.fileLines);
        EXPECT_EQ(lines.last(), QString());                  // the record ends with its own line break
        EXPECT_EQ(rig().console().at(0).message, c.message); // the console writer gets the text as it is
    }
}

TEST_F(LoggerFile, LevelFilterFollowsQsLogLevel)
{
    struct Case {
        std::optional<QString> value;
        std::vector<int> passes; // console levels that get through
    };
    // The console levels are 500 debug, 700 info, 900 warn and 1000 error. Names match in either
    // case and both "warn" and "warning" work, but blanks are not trimmed: " debug" is unknown
    // and, like "verbose", falls back to info.
    const std::vector<Case> cases{
        {std::nullopt, {700, 900, 1000}},
        {QStringLiteral("debug"), {500, 700, 900, 1000}},
        {QStringLiteral("WARNING"), {900, 1000}},
        {QStringLiteral("Warn"), {900, 1000}},
        {QStringLiteral(" debug"), {700, 900, 1000}},
        {QStringLiteral("error"), {1000}},
        {QStringLiteral(""), {700, 900, 1000}},
        {QStringLiteral("verbose"), {700, 900, 1000}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<unset>")).toStdString());
        QMap<QString, QString> extra;
        // An unset variable has to be absent from the map, which is a different case from one
        // present with some value.
        if (c.value) {
            extra.insert(QStringLiteral("QS_LOG_LEVEL"), *c.value);
        }
        start(QString::number(run++), extra);

        logDebug(QStringLiteral("t"), QStringLiteral("d"));
        logInfo(QStringLiteral("t"), QStringLiteral("i"));
        logWarn(QStringLiteral("t"), QStringLiteral("w"));
        logError(QStringLiteral("t"), QStringLiteral("e"));

        std::vector<int> reached;
        for (const auto& record : rig().console()) {
            reached.push_back(record.level);
        }
        EXPECT_EQ(reached, c.passes);
        // The enable line is taken off, as it is not one of the four calls. With no sink the count
        // is 0 rather than an access to a missing element.
        const int fileLines = rig().sinks.empty() ? 0 : static_cast<int>(rig().sink(0)->lines().size()) - 1;
        EXPECT_EQ(fileLines, static_cast<int>(c.passes.size()));
    }
}

// The level is set to error, yet records of level 0 and 900 still arrive through consoleLog, and
// neither shows up in the file.
TEST_F(LoggerFile, ConsoleLogSkipsTheFilterAndTheFile)
{
    start(QStringLiteral("run"), {{QStringLiteral("QS_LOG_LEVEL"), QStringLiteral("error")}});

    consoleLog(QStringLiteral("meeting"), QStringLiteral("只在控制台"));
    consoleLog(QStringLiteral("meeting"), QStringLiteral("with level"), 900, QStringLiteral("cause"));
    logError(QStringLiteral("meeting"), QStringLiteral("to file"));

    ASSERT_EQ(rig().console().size(), 3u);
    EXPECT_EQ(rig().console()[0].level, 0);
    EXPECT_EQ(rig().console()[1].error, std::optional<QString>(QStringLiteral("cause")));
    // consoleLog and the filtered functions draw from the same counter, so the order of the
    // records holds across both.
    EXPECT_EQ(rig().console()[0].sequence + 1, rig().console()[1].sequence);
    EXPECT_EQ(rig().console()[1].sequence + 1, rig().console()[2].sequence);
    EXPECT_EQ(rig().sink(0)->lines(),
              QStringList({enableLine(path), kStamp + QStringLiteral(" [ERROR] meeting: to file")}));
}

// Uses rigs of its own, because start() would set QS_LOG_FILE in each case and create folders
// beforehand.
TEST_F(LoggerFile, WhereTheFileLies)
{
    QTemporaryDir base;
    const QString d = base.path();
    struct Case {
        const char* name;
        QMap<QString, QString> env;
        QString opened; // empty: no file at all
    };
    const std::vector<Case> cases{
        {"QS_LOG_FILE wins",
         {{"QS_LOG_FILE", d + "/custom/x.log"}, {"APPDATA", d + "/appdata"}},
         d + "/custom/x.log"},
        {"empty QS_LOG_FILE means no file", {{"QS_LOG_FILE", ""}, {"APPDATA", d + "/appdata"}}, {}},
        {"APPDATA", {{"APPDATA", d + "/appdata"}}, d + "/appdata/Norvale/logs/app.log"},
        {"empty APPDATA falls back to XDG_DATA_HOME",
         {{"APPDATA", ""}, {"XDG_DATA_HOME", d + "/xdg"}},
         d + "/xdg/Norvale/logs/app.log"},
        {"test mode writes nothing", {{"QS_LOG_FILE", d + "/t/app.log"}, {"NORVALE_TEST_MODE", ""}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerRig rig(c.env);
        // The rig lives for one pass of the loop, so it is destroyed before the next case builds
        // its own.
        rig.install();

        logInfo(QStringLiteral("boot"), QStringLiteral("hello"));
        logInfo(QStringLiteral("boot"), QStringLiteral("again"));

        EXPECT_EQ(rig.openedPaths, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        EXPECT_EQ(rig.consoleMessages(QStringLiteral("boot")).size(), 2);
        if (c.opened.isEmpty()) {
            // The folder is shared by the cases, so this also requires that the earlier ones,
            // including those that opened a file, left nothing in it.
            EXPECT_TRUE(QDir(d).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        }
    }
}

TEST_F(LoggerFile, RotatesFromTenMebibytesOn)
{
    struct Case {
        bool exists;
        qint64 bytes;
        bool rotates;
    };
    const std::vector<Case> cases{{true, kTenMiB, true}, {true, kTenMiB - 1, false}, {false, 0, false}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        start(QString::number(run++));
        logInfo(QStringLiteral("meeting"), QStringLiteral("first"));
        // Set after the first line so that the file is already open; the next line's size probe
        // then sees these values.
        rig().fileExists = c.exists;
        rig().fileBytes = c.bytes;

        logInfo(QStringLiteral("meeting"), QStringLiteral("next"));

        EXPECT_EQ(rig().sink(0)->closeRequested(), c.rotates);
        // The line that finds the file full is not written to it, as the close is requested first.
        EXPECT_EQ(rig().sink(0)->text().contains(QStringLiteral("next")), !c.rotates);
    }
}

TEST_F(LoggerFile, LinesWhileTheOldFileClosesReachOnlyTheConsole)
{
    start();
    logInfo(QStringLiteral("meeting"), QStringLiteral("a"));
    // Written once the file is open. Before the first line, it would have been moved to .1 as the
    // previous run's log.
    writeText(path, QStringLiteral("live\n"));
    const QStringList copies{"one", "two", "three", "four"};
    for (int n = 1; n <= 4; ++n) {
        writeText(path + QLatin1Char('.') + QString::number(n), copies[n - 1]);
    }
    rig().fileBytes = kTenMiB;

    logInfo(QStringLiteral("meeting"), QStringLiteral("b"));
    // The new file must look small, or line "d" below would start another rotation instead of
    // being written.
    rig().fileBytes = 0;
    logInfo(QStringLiteral("meeting"), QStringLiteral("c"));

    ASSERT_TRUE(rig().sink(0)->closeRequested());
    EXPECT_EQ(rig().sinks.size(), 1u);
    EXPECT_EQ(rig().consoleMessages(QStringLiteral("meeting")), QStringList({"a", "b", "c"}));
    EXPECT_FALSE(rig().sink(0)->text().contains(QStringLiteral("meeting: b")));
    EXPECT_EQ(readText(path + QStringLiteral(".1")), QStringLiteral("one")); // nothing shifted yet

    // The shift and the reopen both happen inside this call. Each copy moves up one number, from
    // the highest down so that none is overwritten too early: "three" replaces "four" in .4 and
    // the live file becomes .1.
    rig().sink(0)->finishClose();

    ASSERT_EQ(rig().sinks.size(), 2u);
    EXPECT_EQ(readText(path + QStringLiteral(".1")), QStringLiteral("live\n"));
    EXPECT_EQ(readText(path + QStringLiteral(".2")), QStringLiteral("one"));
    EXPECT_EQ(readText(path + QStringLiteral(".3")), QStringLiteral("two"));
    EXPECT_EQ(readText(path + QStringLiteral(".4")), QStringLiteral("three"));
    EXPECT_EQ(clock->pendingTimers(), 0); // the drain time-out was cancelled

    logInfo(QStringLiteral("meeting"), QStringLiteral("d"));
    rig().sink(0)->finishClose(); // a second completion changes nothing
    // Lines "b" and "c" are not written afterwards, and a reopen after rotation adds no second
    // enable line.
    EXPECT_EQ(rig().sink(1)->lines(), QStringList{kStamp + QStringLiteral(" [INFO] meeting: d")});
    EXPECT_EQ(rig().sinks.size(), 2u);
}

TEST_F(LoggerFile, CloseThatNeverEndsGivesTheFileUpAfterTheDrainTimeout)
{
    start();
    startRotation();
    const QString reason = QStringLiteral("轮转 close 超时（0:00:10.000000 内 drain 未完成）");

    // The time-out is 10,000 ms: one millisecond earlier nothing has been reported, and the next
    // step gives the file up. The marker is stamped with that later moment, 17:00:10.
    clock->advance(9'999);
    EXPECT_TRUE(rig().consoleMessages(QStringLiteral("qs_logger")).isEmpty());
    clock->advance(1);

    EXPECT_EQ(rig().consoleMessages(QStringLiteral("qs_logger")), QStringList{disabledWarning(reason, path)});
    const QString expectedMarker = markerText(QStringLiteral("[2026-01-05T17:00:10.000+08:00]"), reason);
    EXPECT_TRUE(test::runUntil([&] { return readText(marker()) == expectedMarker; }));

    rig().sink(0)->finishClose(); // the late close is ignored
    logInfo(QStringLiteral("meeting"), QStringLiteral("after"));
    EXPECT_EQ(rig().openedPaths.size(), 1);
    EXPECT_EQ(rig().consoleMessages(QStringLiteral("meeting")).last(), QStringLiteral("after"));
}

TEST_F(LoggerFile, EveryWayOfFailingEndsInConsoleOnlyWithItsReason)
{
    struct Case {
        const char* name;
        std::function<void(LoggerFile&)> fail;
        QString reason;
    };
    // An empty entry in openFailures or probeFailures stands for a success, and entries are used
    // up one per open or probe. {QString(), "..."} thus lets the first open work and fails the
    // reopen. When close and reopen both fail, the reason quotes the reopen's error.
    const std::vector<Case> cases{
        {"the first open fails",
         [](LoggerFile& t) {
             t.rig().openFailures = {QStringLiteral("Permission denied")};
             logInfo(QStringLiteral("meeting"), QStringLiteral("first"));
         },
         QStringLiteral("初始化打开失败: Permission denied")},
        {"the reopen after the shift fails",
         [](LoggerFile& t) {
             t.rig().openFailures = {QString(), QStringLiteral("Read-only file system")};
             t.startRotation();
             t.rig().sink(0)->finishClose();
         },
         QStringLiteral("轮转后重开失败: Read-only file system")},
        {"the close fails and so does the reopen",
         [](LoggerFile& t) {
             t.rig().openFailures = {QString(), QStringLiteral("Too many open files")};
             t.startRotation();
             t.rig().sink(0)->finishClose(QStringLiteral("EIO"));
         },
         QStringLiteral("轮转自愈重开失败: Too many open files")},
        {"the sink fails while writing",
         [](LoggerFile& t) {
             logInfo(QStringLiteral("meeting"), QStringLiteral("first"));
             t.rig().sink(0)->fail(QStringLiteral("No space left on device"));
         },
         QStringLiteral("文件 sink 异步失败: No space left on device")},
        {"three size probes fail in a row",
         [](LoggerFile& t) {
             // Each line makes one probe, including the first. Four lines give one success and
             // three failures, so the fourth line reaches the limit.
             t.rig().probeFailures = {QString(), QStringLiteral("EIO"), QStringLiteral("EIO"),
                                      QStringLiteral("EIO")};
             for (int i = 0; i < 4; ++i) {
                 logInfo(QStringLiteral("meeting"), QStringLiteral("line"));
             }
             EXPECT_TRUE(t.rig().sink(0)->closeRequested());
         },
         QStringLiteral("尺寸探测连续 3 次失败: EIO")},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(QString::number(run++));

        c.fail(*this);

        EXPECT_EQ(readText(marker()), markerText(kStamp, c.reason));
        EXPECT_TRUE(
            rig().consoleMessages(QStringLiteral("qs_logger")).contains(disabledWarning(c.reason, path)));
        const auto opened = rig().openedPaths.size();
        const auto sinks = rig().sinks;
        logInfo(QStringLiteral("meeting"), QStringLiteral("still on the console"));
        EXPECT_EQ(rig().consoleMessages(QStringLiteral("meeting")).last(),
                  QStringLiteral("still on the console"));
        EXPECT_EQ(rig().openedPaths.size(), opened); // off for the rest of the session
        for (const auto& sink : sinks) {
            EXPECT_FALSE(sink->text().contains(QStringLiteral("still on the console")));
        }
    }
}

TEST_F(LoggerFile, AGoodProbeResetsTheCountOfFailedOnes)
{
    start();
    // Four probes fail here, but never more than two in a row, so the file stays in use. The
    // single failure set afterwards follows the last two and makes three.
    rig().probeFailures = {QString(), QStringLiteral("EIO"), QStringLiteral("EIO"),
                           QString(), QStringLiteral("EIO"), QStringLiteral("EIO")};
    for (int i = 0; i < 6; ++i) {
        logInfo(QStringLiteral("meeting"), QString::number(i));
    }
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_EQ(rig().sink(0)->lines().size(), 7); // a failed probe does not stop the line itself

    rig().probeFailures = {QStringLiteral("EIO")};
    logInfo(QStringLiteral("meeting"), QStringLiteral("third in a row"));
    EXPECT_EQ(readText(marker()), markerText(kStamp, QStringLiteral("尺寸探测连续 3 次失败: EIO")));
}

TEST_F(LoggerFile, FailedCloseHealsInTheSameFileUntilThreeRotationsLeaveItTooLarge)
{
    start();
    startRotation();
    // Gives a shift something to move, so that a missing .1 really shows that none took place. The
    // size that the logger sees still comes from fileBytes.
    writeText(path, QStringLiteral("too large\n"));

    rig().sink(0)->finishClose(QStringLiteral("disk busy"));

    ASSERT_EQ(rig().sinks.size(), 2u);
    EXPECT_EQ(rig().openedPaths.last(), path);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".1"))); // no shift
    EXPECT_EQ(
        rig().sink(1)->lines(),
        QStringList{kStamp + QStringLiteral(" [WARN] qs_logger: 轮转 close 失败已自愈重开: disk busy")});
    EXPECT_FALSE(QFile::exists(marker()));

    // `round` is also the index of the current sink, as each failed close opens the next one. With
    // the failure above, these two make three, and the sinks number 1 + 3 = 4.
    for (int round = 1; round <= 2; ++round) {
        logInfo(QStringLiteral("meeting"), QStringLiteral("again"));
        ASSERT_TRUE(rig().sink(round)->closeRequested());
        rig().sink(round)->finishClose(QStringLiteral("disk busy"));
    }

    ASSERT_EQ(rig().sinks.size(), 4u);
    EXPECT_TRUE(rig().sink(3)->closeRequested()); // taken away at the third
    EXPECT_EQ(readText(marker()), markerText(kStamp, QStringLiteral("连续 3 次轮转失败: disk busy")));
}

TEST_F(LoggerFile, FailureOfAReplacedSinkIsIgnored)
{
    start();
    startRotation();
    // Keeps the new file below the limit; otherwise "goes on" would trigger a rotation and never
    // reach sink 1.
    rig().fileBytes = 0;
    rig().sink(0)->finishClose();

    rig().sink(0)->fail(QStringLiteral("late failure"));
    logInfo(QStringLiteral("meeting"), QStringLiteral("goes on"));

    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_TRUE(rig().sink(1)->text().contains(QStringLiteral("meeting: goes on")));
}

TEST_F(LoggerFile, CallersOnManyThreadsEachGetWholeLines)
{
    start();
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value, because the loop changes it while the workers run.
        workers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                logInfo(QStringLiteral("worker-%1").arg(t), QStringLiteral("line %1").arg(i));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }

    const QStringList lines = rig().sink(0)->lines();
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    // The pattern is anchored, so two calls mixed into one line would not match. The stamp is
    // escaped for its brackets, dots and plus sign, and is the same throughout because the fake
    // clock stands still.
    const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(kStamp) + QStringLiteral(" \\[INFO\\] worker-[0-3]: line [0-9]+")));
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(shape.match(lines[i]).hasMatch()) << lines[i].toStdString();
    }
    std::set<qint64> sequences;
    for (const auto& record : rig().console()) {
        sequences.insert(record.sequence);
    }
    // 4 * 250 = 1000 distinct numbers: no two threads were given the same one.
    EXPECT_EQ(sequences.size(), static_cast<std::size_t>(kThreads * kLines));
}

} // namespace

namespace {

TEST_F(LoggerFile, DrainForExitWaitsForTheFileAndKeepsLoggingToIt)
{
    start();
    logInfo(QStringLiteral("exit"), QStringLiteral("hardExit: tray_exit_app"));
    ASSERT_EQ(rig().sinks.size(), 1u);
    std::shared_ptr<test::FakeSink> first = rig().sink(0);
    // The file's writer finishes only after the drain has asked it to close: the drain must wait.
    std::thread writer([first] {
        // The wait has a limit, so the thread ends and join() returns even if no close is ever
        // requested.
        if (first->waitForCloseRequest(std::chrono::seconds(20))) {
            first->finishClose();
        }
    });
    // This call blocks, so the close has to be finished from the other thread. It returns true
    // when the close completes in time.
    EXPECT_TRUE(drainLogForExit(5000));
    writer.join();
    EXPECT_TRUE(first->closeRequested());
    EXPECT_TRUE(first->lines().last().endsWith(QStringLiteral("exit: hardExit: tray_exit_app")));

    logInfo(QStringLiteral("exit"), QStringLiteral("fallback"));
    ASSERT_EQ(rig().sinks.size(), 2u) << "the same file goes on through a new writer";
    EXPECT_EQ(rig().openedPaths, QStringList({path, path}));
    EXPECT_TRUE(rig().sink(1)->lines().last().endsWith(QStringLiteral("exit: fallback")));

    // A writer that never finishes costs the time-out, not the process.
    EXPECT_FALSE(drainLogForExit(50));
    logInfo(QStringLiteral("exit"), QStringLiteral("after"));
    ASSERT_EQ(rig().sinks.size(), 3u);
    EXPECT_TRUE(rig().sink(2)->lines().last().endsWith(QStringLiteral("exit: after")));
}

} // namespace
