// The real file sink and the logger over the real file system, across the writer thread.
#include "core/log/file_log_sink.h"
#include "core/log/logger.h"
#include "logger_test_files.h"
#include "support/harness.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace norvale;
using namespace norvale::core;
using norvale::test::readText;
using norvale::test::runUntil;

namespace {

// What a sink told through its callbacks, possibly from its writer thread.
struct Told {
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
    for (int i = 0; i < 500; ++i) {
        const QString line = QStringLiteral("line %1 行\n").arg(i);
        sink->write(line.toUtf8());
        expected += line;
    }
    sink->close(told.onClosed());
    sink->write("after close\n");

    ASSERT_TRUE(runUntil([&] { return told.isClosed(); }));
    EXPECT_EQ(told.closeFailure, std::nullopt);
    EXPECT_FALSE(told.hasFailure());
    EXPECT_EQ(readText(path), expected);
}

TEST(FileLogSink, FailuresAreToldOnceAndAgainByTheClose)
{
    if (!QFile::exists(QStringLiteral("/dev/full"))) {
        GTEST_SKIP() << "no /dev/full";
    }
    Told told;
    auto sink = FileLogSink::start(QStringLiteral("/dev/full"));
    sink->watch(told.onFailure());
    sink->write("no room\n");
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
    sink->close(told.onClosed());
    ASSERT_TRUE(runUntil([&] { return told.isClosed(); }));

    sink->watch(told.onFailure());
    EXPECT_TRUE(told.hasFailure());
}

TEST(MeasureFile, TellsMissingFromPresentFromFailed)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("app.log"));
    norvale::test::writeText(present, QStringLiteral("12345"));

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
        path = m_dir.filePath(QStringLiteral("nested/logs/app.log"));
        LogFileOps ops = defaultLogFileOps();
        const QString file = path;
        ops.readEnv = [file](const QString& name) -> std::optional<QString> {
            if (name == QLatin1String("QS_LOG_FILE")) {
                return file;
            }
            return std::nullopt;
        };
        resetLogger(ops, [](const ConsoleRecord&) {});
    }
    void TearDown() override { resetLogger(); }

    QString path;

private:
    QTemporaryDir m_dir;
};

TEST_F(LoggerOnDisk, CreatesTheFoldersAndWritesTheLines)
{
    logInfo(QStringLiteral("boot"), QStringLiteral("started"));
    logWarn(QStringLiteral("boot"), QStringLiteral("slow"), QStringLiteral("3 s"));

    ASSERT_TRUE(runUntil([&] { return readText(path).count(QLatin1Char('\n')) == 4; }));
    const QStringList lines = readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines[0], QStringLiteral("[INFO] qs_logger: 日志落盘已启用 file=") + path);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("+08:00] [INFO] boot: started")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("+08:00] [WARN] boot: slow")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("+08:00]   error: 3 s")));
}

TEST_F(LoggerOnDisk, RotatesAFullFileAndGoesOnInANewOne)
{
    logInfo(QStringLiteral("boot"), QStringLiteral("first"));
    ASSERT_TRUE(runUntil([&] { return readText(path).contains(QStringLiteral("first")); }));
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(10LL * 1024 * 1024));
    }

    logInfo(QStringLiteral("boot"), QStringLiteral("rotates the file"));
    ASSERT_TRUE(runUntil([&] { return QFile::exists(path + QStringLiteral(".1")) && QFile::exists(path); }));
    logInfo(QStringLiteral("boot"), QStringLiteral("in the new file"));

    ASSERT_TRUE(runUntil([&] { return readText(path).contains(QStringLiteral("in the new file")); }));
    EXPECT_EQ(QFile(path + QStringLiteral(".1")).size(), 10LL * 1024 * 1024);
    EXPECT_FALSE(readText(path).contains(QStringLiteral("rotates the file")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".degraded")));
}

} // namespace
