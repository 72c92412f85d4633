// The real file sink and the logger over the real file system, across the writer thread.
#include "core/log/file_log_sink.h"
#include "core/log/logger.h"
#include "logger_test_files.h"
#include "support/file_modes.h"
#include "support/harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

using namespace norvale;
using namespace norvale::core;
using norvale::test::fileMode;
using norvale::test::readText;
using norvale::test::runUntil;
using norvale::test::writeText;

namespace {

// What a sink told through its callbacks, possibly from its writer thread.
struct Told {
    // Guards the fields below, which a callback may set on the writer thread while the test polls
    // them. The callbacks hold a pointer to this object, so it must outlive their last call; the
    // tests declare it before the sink.
    std::mutex mutex;
    std::optional<QString> failure;
    bool closed = false;
    std::optional<QString> closeFailure;

    LogSink::FailureCallback onFailure()
    {
        return [this](QString text) {
            std::lock_guard lock(mutex);
            failure = text;
        };
    }
    LogSink::ClosedCallback onClosed()
    {
        return [this](std::optional<QString> text) {
            std::lock_guard lock(mutex);
            // Both fields are set under one lock, so a test that has seen isClosed() return true
            // can read closeFailure, where nullopt means a clean close.
            closed = true;
            closeFailure = text;
        };
    }
    bool isClosed()
    {
        std::lock_guard lock(mutex);
        return closed;
    }
    bool hasFailure()
    {
        std::lock_guard lock(mutex);
        return failure.has_value();
    }
};

TEST(FileLogSink, WritesInOrderAndDrainsBeforeClosing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.log"));
    Told told;
    auto sink = FileLogSink::start(path);
    sink->watch(told.onFailure());
    QString expected;
    // Many lines, each with a character of several bytes, are queued faster than one write each
    // would need, so the order and the draining are put to the test.
    for (int i = 0; i < 500; ++i) {
        const QString line = QStringLiteral("line %1 行\n").arg(i);
        sink->write(line.toUtf8());
        expected += line;
    }
    sink->close(told.onClosed());
    // Comes after the close request and is left out of expected: the sink must drop it, although
    // the earlier lines may still be waiting to be written.
    sink->write("after close\n");

    ASSERT_TRUE(runUntil([&] { return told.isClosed(); }));
    EXPECT_EQ(told.closeFailure, std::nullopt);
    EXPECT_FALSE(told.hasFailure());
    EXPECT_EQ(readText(path), expected);
}

TEST(FileLogSink, FailuresAreToldOnceAndAgainByTheClose)
{
    // This Linux device can be opened, but each write to it fails for lack of space, which gives a
    // real write failure without filling a disk.
    if (!QFile::exists(QStringLiteral("/dev/full"))) {
        GTEST_SKIP() << "no /dev/full";
    }
    Told told;
    auto sink = FileLogSink::start(QStringLiteral("/dev/full"));
    sink->watch(told.onFailure());
    sink->write("no room\n");
    // Waits for the watcher's report before asking for the close, so the two reports are seen one
    // after the other and neither can stand in for the other.
    ASSERT_TRUE(runUntil([&] { return told.hasFailure(); }));
    sink->close(told.onClosed());
    ASSERT_TRUE(runUntil([&] { return told.isClosed(); }));
    EXPECT_TRUE(told.closeFailure.has_value());
}

TEST(FileLogSink, AnOpenFailureIsToldAlsoToALateWatcher)
{
    QTemporaryDir dir; // a folder cannot be opened as the log file
    Told told;
    auto sink = FileLogSink::start(dir.path());
    // The close is awaited first, so the failed open is certainly over before anyone watches.
    sink->close(told.onClosed());
    ASSERT_TRUE(runUntil([&] { return told.isClosed(); }));

    // The failure is already known, so the watcher must be called during watch itself; the check
    // below does not wait.
    sink->watch(told.onFailure());
    EXPECT_TRUE(told.hasFailure());
}

TEST(MeasureFile, TellsMissingFromPresentFromFailed)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("app.log"));
    norvale::test::writeText(present, QStringLiteral("12345"));

    // A missing file is an ordinary answer and not a failure: exists is false and no failure text
    // is set.
    const FileLength missing = measureFile(dir.filePath(QStringLiteral("gone.log")));
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.failure, std::nullopt);

    const FileLength measured = measureFile(present);
    EXPECT_TRUE(measured.exists);
    EXPECT_EQ(measured.bytes, 5);
    EXPECT_EQ(measured.failure, std::nullopt);

    EXPECT_TRUE(measureFile(dir.path()).failure.has_value()); // a folder has no length
}

// The logger with the real operations: only the environment is its own.
class LoggerOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Neither nested nor logs exists yet, so the logger has to create the folders before it
        // can open the file.
        path = m_dir.filePath(QStringLiteral("nested/logs/app.log"));
        start({{QStringLiteral("QS_LOG_FILE"), path}});
    }
    // Puts the default logger back while the temporary folder still exists, since m_dir is
    // destroyed only after this.
    void TearDown() override { resetLogger(); }

    // The logger as a new run of the program has it, with only `env` in its environment.
    static void start(const QMap<QString, QString>& env)
    {
        // Everything but the environment is the real thing. The map is copied into the lambda,
        // which the logger keeps after this function has returned, and a variable not in it reads
        // as unset even if the machine has it.
        LogFileOps ops = defaultLogFileOps();
        ops.readEnv = [env](const QString& name) -> std::optional<QString> {
            if (!env.contains(name)) {
                return std::nullopt;
            }
            return env.value(name);
        };
        // The empty function swallows the console lines, which these tests do not look at.
        resetLogger(ops, [](const ConsoleRecord&) {});
    }

    QString inDir(const QString& relative) const { return m_dir.filePath(relative); }

    QString path;

private:
    QTemporaryDir m_dir;
};

TEST_F(LoggerOnDisk, CreatesTheFoldersAndWritesTheLines)
{
    logInfo(QStringLiteral("boot"), QStringLiteral("started"));
    logWarn(QStringLiteral("boot"), QStringLiteral("slow"), QStringLiteral("3 s"));

    // Four lines come from two calls: the logger's own opening line, "started", "slow", and a
    // separate line for the error of the warning.
    ASSERT_TRUE(runUntil([&] { return readText(path).count(QLatin1Char('\n')) == 4; }));
    const QStringList lines = readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The fraction may have three or six digits, and the offset must be +08:00. The path is
    // escaped because its dots would otherwise match any character.
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(
                               QStringLiteral("\\[[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                              "\\.[0-9]{3}([0-9]{3})?\\+08:00\\] \\[INFO\\] qs_logger: ") +
                               QRegularExpression::escape(QStringLiteral("日志落盘已启用 file=") + path)))
            .match(lines[0])
            .hasMatch())
        << lines[0].toStdString() << ": the first line is stamped as every other one";
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("+08:00] [INFO] boot: started")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("+08:00] [WARN] boot: slow")));
    // The error's line carries the same time stamp but no level or tag, only an indent.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("+08:00]   error: 3 s")));
}

TEST_F(LoggerOnDisk, RotatesAFullFileAndGoesOnInANewOne)
{
    logInfo(QStringLiteral("boot"), QStringLiteral("first"));
    // The line must be on disk before the file is resized, or the writer could still be creating
    // or filling it.
    ASSERT_TRUE(runUntil([&] { return readText(path).contains(QStringLiteral("first")); }));
    {
        QFile file(path);
        // Grows the file to the 10 MiB limit, 10485760 bytes, without logging that much.
        ASSERT_TRUE(file.resize(10LL * 1024 * 1024));
    }

    logInfo(QStringLiteral("boot"), QStringLiteral("rotates the file"));
    // Waits for both files: the old one under its new name and a fresh one in its place. Otherwise
    // the next line could be logged in the middle of the rotation.
    ASSERT_TRUE(runUntil([&] { return QFile::exists(path + QStringLiteral(".1")) && QFile::exists(path); }));
    logInfo(QStringLiteral("boot"), QStringLiteral("in the new file"));

    ASSERT_TRUE(runUntil([&] { return readText(path).contains(QStringLiteral("in the new file")); }));
    EXPECT_EQ(QFile(path + QStringLiteral(".1")).size(), 10LL * 1024 * 1024);
    // The line that set off the rotation does not go into the new file; what is logged afterwards
    // does.
    EXPECT_FALSE(readText(path).contains(QStringLiteral("rotates the file")));
    // An ordinary rotation must not leave the .degraded file behind.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".degraded")));
}

TEST_F(LoggerOnDisk, ASecondCopyNeverRotatesRenamesOrRemovesTheLogOfTheRunningCopy)
{
    // Three files with known contents, so that a rename, an overwrite or a removal of any one of
    // them shows up below.
    writeText(path, QStringLiteral("running copy\n"));
    writeText(path + QStringLiteral(".1"), QStringLiteral("older run\n"));
    writeText(path + QStringLiteral(".degraded"), QStringLiteral("its reason\n"));
    // While this claim is held, each logger started below finds the log taken by another copy. A
    // null result would mean that the claim was not obtained, and the test would prove nothing.
    LogFileClaim running = takeLogFileClaim(path); // what the copy that runs holds
    ASSERT_NE(running, nullptr);

    // Several starts in a row, since each of them would be an occasion to rotate and push the
    // older files along.
    for (int copy = 1; copy <= 5; ++copy) {
        start({{QStringLiteral("QS_LOG_FILE"), path}});
        logInfo(QStringLiteral("boot"), QStringLiteral("second copy %1").arg(copy));
    }
    // Not even a full file makes it rotate the running copy's log.
    ASSERT_TRUE(QFile(path).resize(10LL * 1024 * 1024));
    logInfo(QStringLiteral("boot"), QStringLiteral("at the limit"));

    // Waits for the last copy's line and the one logged at the limit, as both are written on
    // another thread.
    ASSERT_TRUE(runUntil([&] {
        const QString text = readText(path);
        return text.contains(QStringLiteral("second copy 5")) &&
               text.contains(QStringLiteral("at the limit"));
    }));
    const QString text = readText(path);
    // The first line is still at the front, so the copies appended to this file and did not
    // replace it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("running copy\n")));
    for (int copy = 1; copy <= 5; ++copy) {
        EXPECT_TRUE(text.contains(QStringLiteral("second copy %1").arg(copy))) << copy;
    }
    EXPECT_EQ(readText(path + QStringLiteral(".1")), QStringLiteral("older run\n"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".2")));
    EXPECT_EQ(readText(path + QStringLiteral(".degraded")), QStringLiteral("its reason\n"));

    // Once the first copy has ended, the next start rotates as ever.
    running.reset();
    start({{QStringLiteral("QS_LOG_FILE"), path}});
    logInfo(QStringLiteral("boot"), QStringLiteral("next run"));
    ASSERT_TRUE(runUntil([&] { return readText(path).contains(QStringLiteral("next run")); }));
    EXPECT_TRUE(readText(path + QStringLiteral(".1")).startsWith(QStringLiteral("running copy\n")));
    EXPECT_EQ(readText(path + QStringLiteral(".2")), QStringLiteral("older run\n"));
}

TEST_F(LoggerOnDisk, ALinkOrAPipeIsWrittenAsItIsAndNeverRenamed)
{
    namespace fs = std::filesystem;
    const QString link = inDir(QStringLiteral("logs/app.log"));
    const QString target = inDir(QStringLiteral("elsewhere.log"));
    const QString pipe = inDir(QStringLiteral("logs/pipe.log"));
    QDir().mkpath(inDir(QStringLiteral("logs")));
    writeText(target, QStringLiteral("kept\n"));
    ASSERT_TRUE(QFile(target).resize(10LL * 1024 * 1024)); // a rotation would be due at once
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A reader on the pipe, so that opening it for writing does not wait.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        QString path;
        fs::file_type type;
        std::function<QString()> written;
    };
    QString fromPipe;
    const std::vector<Case> cases{
        {link, fs::file_type::symlink, [&] { return readText(target); }},
        {pipe, fs::file_type::fifo,
         [&] {
             // Read without blocking until nothing is left for now. Bytes taken from a pipe are
             // gone, so they are gathered in fromPipe and each poll sees all that has come so far.
             char buffer[4096];
             for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
                 fromPipe += QString::fromUtf8(buffer, static_cast<int>(n));
             }
             return fromPipe;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Two runs on the same path: the second start finds a file with contents, which for a
        // regular log would be an occasion to rotate.
        for (const QString& line : {QStringLiteral("first"), QStringLiteral("second")}) {
            start({{QStringLiteral("QS_LOG_FILE"), c.path}}); // each a run of its own
            logInfo(QStringLiteral("boot"), line);
            logInfo(QStringLiteral("boot"), line + QStringLiteral(" again"));
        }
        EXPECT_TRUE(runUntil([&] { return c.written().contains(QStringLiteral("second again")); }));
        // symlink_status looks at the path itself and not at what it points to, so a link replaced
        // by a regular file would be noticed.
        EXPECT_EQ(fs::symlink_status(QFile::encodeName(c.path).toStdString()).type(), c.type);
        for (const QString& suffix : {QStringLiteral(".1"), QStringLiteral(".lock")}) {
            EXPECT_FALSE(QFileInfo(c.path + suffix).exists()) << suffix.toStdString();
        }
    }
    // The target was appended to and not truncated, even though it had already reached the size
    // limit.
    EXPECT_TRUE(readText(target).startsWith(QStringLiteral("kept\n")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".1")));

    // The writer lets the pipe go before its reader does: no write ever meets a closed pipe.
    resetLogger();
    char buffer[4096];
    // A read of 0 bytes means that the last writer has closed the pipe. While one is still open,
    // an empty pipe gives -1 instead, and the wait goes on.
    EXPECT_TRUE(runUntil([&] { return ::read(reader, buffer, sizeof buffer) == 0; }));
    ::close(reader);
}

TEST_F(LoggerOnDisk, ALinkPlantedForItsFolderOrItsFileIsNeverFollowed)
{
    // Each case puts the link at another level of the path. An empty target stands for the foreign
    // folder itself.
    const struct Case {
        const char* name;
        QString link;   // below the base folder
        QString target; // below the foreign folder
    } cases[] = {
        {"the logs folder", QStringLiteral("Norvale/logs"), QString()},
        {"the Norvale folder", QStringLiteral("Norvale"), QString()},
        {"the log file", QStringLiteral("Norvale/logs/app.log"), QStringLiteral("app.log")},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = inDir(QStringLiteral("base-%1").arg(run));
        // The number is raised only here, so both names of a round share it: base-0 goes with
        // foreign-0.
        const QString foreign = inDir(QStringLiteral("foreign-%1").arg(run++));
        ASSERT_TRUE(QDir().mkpath(foreign + QStringLiteral("/logs")));
        // Makes only the folders above the link, so that its own place stays free: for
        // "Norvale/logs" this creates base-0/Norvale.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(base + QLatin1Char('/') + c.link).path()));
        // Puts a file at both places a followed link could lead to: a linked logs folder gives
        // foreign/app.log, a linked Norvale folder gives foreign/logs/app.log.
        for (const QString& file : {QStringLiteral("app.log"), QStringLiteral("logs/app.log")}) {
            writeText(foreign + QLatin1Char('/') + file, QStringLiteral("foreign\n"));
        }
        // Set outright, whatever the umask, so the last check can tell whether the logger
        // tightened the foreign folder through the link.
        ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0755), 0);
        const QString target = c.target.isEmpty() ? foreign : foreign + QLatin1Char('/') + c.target;
        ASSERT_TRUE(QFile::link(target, base + QLatin1Char('/') + c.link));

        std::vector<ConsoleRecord> console;
        LogFileOps ops = defaultLogFileOps();
        ops.readEnv = [base](const QString& name) -> std::optional<QString> {
            // Only APPDATA is set, so the logger works out the path below base by itself;
            // QS_LOG_FILE reads as unset.
            return name == QLatin1String("APPDATA") ? std::optional(base) : std::nullopt;
        };
        resetLogger(ops, [&console](const ConsoleRecord& record) { console.push_back(record); });
        logInfo(QStringLiteral("boot"), QStringLiteral("hello"));
        logInfo(QStringLiteral("boot"), QStringLiteral("again"));
        // Removes the logger that holds a reference to console before the records are read and
        // before the vector goes out of scope.
        resetLogger();

        const bool warned = std::any_of(console.begin(), console.end(), [](const ConsoleRecord& r) {
            return r.tag == QLatin1String("qs_logger") && r.message.contains(QStringLiteral("拒绝使用"));
        });
        EXPECT_TRUE(warned) << "the console says why there is no log file";
        for (const QString& file : {QStringLiteral("app.log"), QStringLiteral("logs/app.log")}) {
            const QString path = foreign + QLatin1Char('/') + file;
            // The contents must be exactly as planted; one appended line would show that the link
            // had been followed.
            EXPECT_EQ(readText(path), QStringLiteral("foreign\n")) << file.toStdString();
            for (const QString& suffix :
                 {QStringLiteral(".1"), QStringLiteral(".lock"), QStringLiteral(".degraded")}) {
                EXPECT_FALSE(QFileInfo::exists(path + suffix)) << (file + suffix).toStdString();
            }
        }
        EXPECT_EQ(fileMode(foreign), 0755);
    }
}

TEST_F(LoggerOnDisk, FoldersAndFilesItMakesAreOwnerOnlyWhateverTheUmask)
{
    const QString base = inDir(QStringLiteral("appdata"));
    QDir().mkpath(base + QStringLiteral("/Norvale"));
    // Under 0 a new file or folder would be open to everyone, and under 022 still readable by
    // others: 0777 becomes 0755. The same 0700 and 0600 are expected for both, so the modes cannot
    // come from the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        // Set again in each round, because the round before has already narrowed this folder to
        // 0700.
        ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/Norvale")).constData(), 0755), 0);
        test::ScopedUmask umask(mask);
        // The logs folder is removed so that the logger creates it under this round's umask, while
        // the Norvale folder stays as one that was there before.
        QDir(base + QStringLiteral("/Norvale/logs")).removeRecursively();
        const QString other = inDir(QStringLiteral("custom/deep/x.log"));
        // Each variable gets a run of its own. APPDATA names a base to which Norvale/logs/app.log
        // is added; QS_LOG_FILE names the file itself.
        for (const QString& variable : {QStringLiteral("APPDATA"), QStringLiteral("QS_LOG_FILE")}) {
            start({{variable, variable == QLatin1String("APPDATA") ? base : other}});
            logInfo(QStringLiteral("boot"), QStringLiteral("hello"));
        }
        const QString log = base + QStringLiteral("/Norvale/logs/app.log");
        ASSERT_TRUE(runUntil([&] {
            return readText(log).contains(QStringLiteral("hello")) &&
                   readText(other).contains(QStringLiteral("hello"));
        }));
        // The Norvale folder from before is made owner-only too.
        for (const QString& folder :
             {base + QStringLiteral("/Norvale"), base + QStringLiteral("/Norvale/logs"),
              inDir(QStringLiteral("custom")), inDir(QStringLiteral("custom/deep"))}) {
            EXPECT_EQ(fileMode(folder), 0700) << folder.toStdString();
        }
        for (const QString& file :
             {log, log + QStringLiteral(".lock"), other, other + QStringLiteral(".lock")}) {
            // The lock files beside the logs are held to the same mode as the logs.
            EXPECT_EQ(fileMode(file), 0600) << file.toStdString();
        }
        // Removed so that the next round has to create both custom folders again under the other
        // umask.
        QDir(inDir(QStringLiteral("custom"))).removeRecursively();
    }
}

} // namespace
