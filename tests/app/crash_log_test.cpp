/*
 * Logs crashes to real files in a temporary folder and checks the text, permissions, rotation,
 * failure reports and usage event that result. The base fixture swaps the process-wide environment
 * and event sink for recorders before a test and puts the previous ones back afterwards. A fake
 * clock fixes the timestamps, so whole files can be compared byte by byte. The parameterised
 * suites reuse that fixture for the size limit and for the mapping from exception type to event
 * kind.
 */
#include "app/entry/crash_log.h"
#include "platform/async/clock.h"
#include "support/file_modes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <vector>

using namespace norvale;
using namespace norvale::app;

namespace {

constexpr auto kTime = "2026-01-05T17:00:00.000+08:00"; // the fake clock's start in UTC+8

// One call to the event sink. The properties stay an ordered list, so comparing them checks their
// order and number too.
struct SentEvent {
    QString name;
    QList<QPair<QString, QString>> properties;
};

// A crash writer pointed at a temporary folder, with standard error and the usage event recorded.
class CrashLogTest : public testing::Test {
protected:
    // Both setters hand back what they replace, and TearDown needs those values. The lambdas
    // capture this, so they must not stay installed after the fixture is gone.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_base = m_dir.path();
        // The folder is read from m_base when the callback runs, so a test can redirect the writer
        // after SetUp just by assigning m_base.
        m_previousEnvironment = setCrashLogEnvironment(CrashLogEnvironment{
            .appDataDir = [this] { return m_base; },
            .writeStandardError =
                [this](const QByteArray& line) {
                    m_stderr.append(line);
                    return true;
                },
        });
        m_previousSink =
            setCrashEventSink([this](const QString& name, const QList<QPair<QString, QString>>& props) {
                m_events.push_back({name, props});
            });
    }
    void TearDown() override
    {
        setCrashLogEnvironment(m_previousEnvironment);
        setCrashEventSink(m_previousSink);
    }

    // Built from m_dir and not from m_base, so these paths keep naming the usual place when a test
    // points the writer elsewhere.
    QString logsDir() const { return m_dir.path() + QStringLiteral("/Norvale/logs"); }
    QString crashLog() const { return logsDir() + QStringLiteral("/crash.log"); }
    QString traceLog() const { return logsDir() + QStringLiteral("/trace.log"); }

    platform::ScopedFakeClock m_clock;
    QTemporaryDir m_dir;
    // What the writer is told is the application data folder; empty makes it fall back to the
    // working directory.
    QString m_base;
    QByteArray m_stderr;
    std::vector<SentEvent> m_events;
    CrashLogEnvironment m_previousEnvironment;
    CrashEventSink m_previousSink;
};

TEST_F(CrashLogTest, AppendsOneWholeEntryToEachFile)
{
    logCrash(kZoneErrorSource, std::make_exception_ptr(std::runtime_error("boom")),
             QStringLiteral("#0 main\n#1 start"));
    // Moves 17:00:00.000 on to 17:00:01.500, which shows that the time is taken anew for each
    // entry.
    m_clock->advance(1500);
    logCrash(kPlatformErrorSource, std::make_exception_ptr(StateError("状态错误")), QString());

    // An entry is the head line, the stack and a blank line, each ended by a line break. With an
    // empty stack, the second message is therefore followed by three line breaks in a row.
    EXPECT_EQ(test::readBytes(crashLog()),
              QByteArray("2026-01-05T17:00:00.000+08:00 [ZONE_ERROR] boom\n#0 main\n#1 start\n\n"
                         "2026-01-05T17:00:01.500+08:00 [PLATFORM_ERROR] 状态错误\n\n\n"));
    // The trace file gets the head line alone, without the stack or a blank line.
    EXPECT_EQ(test::readBytes(traceLog()),
              QByteArray("[2026-01-05T17:00:00.000+08:00] CRASH [ZONE_ERROR]: boom\n"
                         "[2026-01-05T17:00:01.500+08:00] CRASH [PLATFORM_ERROR]: 状态错误\n"));
    EXPECT_TRUE(m_stderr.isEmpty());
}

// The message imitates the head lines of both files. Continuation lines of a message must be
// indented, or a reader splitting the log at timestamps would count entries that never happened.
TEST_F(CrashLogTest, ALineBreakInTheErrorNeverStartsALineThatPassesForAnEntry)
{
    logCrash(kPlatformErrorSource,
             std::make_exception_ptr(
                 std::runtime_error("服务出错\r\n2026-01-05T17:00:00.000+08:00 [ZONE_ERROR] forged\n"
                                    "[2026-01-05T17:00:00.000+08:00] CRASH [ZONE_ERROR]: forged")),
             QStringLiteral("in the handler"));

    // The \r\n becomes a single line break and each further line of the message gets four spaces.
    // The stack that follows starts at the margin.
    EXPECT_EQ(test::readBytes(crashLog()),
              QByteArray("2026-01-05T17:00:00.000+08:00 [PLATFORM_ERROR] 服务出错\n"
                         "    2026-01-05T17:00:00.000+08:00 [ZONE_ERROR] forged\n"
                         "    [2026-01-05T17:00:00.000+08:00] CRASH [ZONE_ERROR]: forged\n"
                         "in the handler\n\n"));
    EXPECT_EQ(test::readBytes(traceLog()),
              QByteArray("[2026-01-05T17:00:00.000+08:00] CRASH [PLATFORM_ERROR]: 服务出错\n"
                         "    2026-01-05T17:00:00.000+08:00 [ZONE_ERROR] forged\n"
                         "    [2026-01-05T17:00:00.000+08:00] CRASH [ZONE_ERROR]: forged\n"));
}

TEST_F(CrashLogTest, FoldersAndFilesAreOwnerOnlyWhateverTheUmask)
{
    // A mask of 0 strips nothing, so a file created with the common mode 0666 would keep it; 022
    // would turn it into 0644. Neither gives 0600 unless the writer sets the mode itself.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        // Clears what the previous round left, so that the files are created afresh under the
        // second mask.
        QDir(m_dir.path() + QStringLiteral("/Norvale")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/Norvale")));
        // The mode mkpath gives depends on the umask of the process, so 0755 is set outright as a
        // known mode that is too wide.
        ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path() + QStringLiteral("/Norvale")).constData(), 0755), 0);
        test::ScopedUmask umask(mask);

        logCrash(kZoneErrorSource, std::make_exception_ptr(std::runtime_error("boom")), QString());

        // The Norvale folder from before is made owner-only too.
        EXPECT_EQ(test::fileMode(m_dir.path() + QStringLiteral("/Norvale")), 0700);
        EXPECT_EQ(test::fileMode(logsDir()), 0700);
        EXPECT_EQ(test::fileMode(crashLog()), 0600);
        EXPECT_EQ(test::fileMode(traceLog()), 0600);
    }
}

// The size is the one the file has before the crash is logged; the other log file is not filled in
// advance.
struct RotationCase {
    friend void PrintTo(const RotationCase& c, std::ostream* os)
    {
        *os << c.file << " of " << c.bytes << " bytes";
    }
    const char* file;
    qint64 bytes;
    bool rotated;
};

class CrashLogRotation : public CrashLogTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(CrashLogRotation, RotatesAFileOnceItHasReachedTenMebibytes)
{
    const RotationCase& c = GetParam();
    const QString path = logsDir() + QLatin1Char('/') + QLatin1String(c.file);
    ASSERT_TRUE(QDir().mkpath(logsDir()));
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Gives the file its length without writing ten mebibytes of content.
        ASSERT_TRUE(big.resize(c.bytes));
    }
    {
        // Only the .4 copy exists, with no .1 to .3, so the test also covers a gap in the
        // numbering.
        QFile oldest(path + QStringLiteral(".4"));
        ASSERT_TRUE(oldest.open(QIODevice::WriteOnly));
        oldest.write("oldest");
    }

    logCrash(kZoneErrorSource, std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("stack"));

    // The two files take entries of different length for the same crash: crash.log holds the stack
    // and a blank line, trace.log a single line.
    const qint64 entryBytes =
        QLatin1String(c.file) == QLatin1String("crash.log")
            ? QByteArray("2026-01-05T17:00:00.000+08:00 [ZONE_ERROR] boom\nstack\n\n").size()
            : QByteArray("[2026-01-05T17:00:00.000+08:00] CRASH [ZONE_ERROR]: boom\n").size();
    if (c.rotated) {
        // The full file moves to .1 with its length unchanged, and the new entry starts an empty
        // file instead of being split between the two.
        EXPECT_EQ(QFile(path + QStringLiteral(".1")).size(), c.bytes);
        EXPECT_EQ(QFile(path).size(), entryBytes);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".4"))); // the oldest copy went
    } else {
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".1")));
        EXPECT_EQ(QFile(path).size(), c.bytes + entryBytes);
        EXPECT_EQ(test::readBytes(path + QStringLiteral(".4")), QByteArray("oldest"));
    }
    EXPECT_TRUE(m_stderr.isEmpty());
}

// The limit is 10 * 1024 * 1024 = 10485760 bytes, compared with the size before writing. At
// 10485759 the entry is still appended, although the file then ends up over the limit; one byte
// more and it rotates first.
INSTANTIATE_TEST_SUITE_P(Boundary, CrashLogRotation,
                         testing::Values(RotationCase{"crash.log", 10485759, false},
                                         RotationCase{"crash.log", 10485760, true},
                                         RotationCase{"trace.log", 10485759, false},
                                         RotationCase{"trace.log", 10485760, true}));

// Restores the working directory when the test ends.
class WorkingDirectory {
public:
    // The old path has to be read before the change, which is why it is taken in the initialiser.
    explicit WorkingDirectory(const QString& path) : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~WorkingDirectory() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

TEST_F(CrashLogTest, WithoutAnApplicationDataFolderWritesUnderTheWorkingDirectory)
{
    m_base.clear();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Declared after the temporary folder, so it is destroyed first and the process has left the
    // folder before that is removed.
    WorkingDirectory cwd(work.path());

    logCrash(kZoneErrorSource, std::make_exception_ptr(std::runtime_error("boom")), QString());

    EXPECT_TRUE(QFile::exists(work.path() + QStringLiteral("/Norvale/logs/crash.log")));
    EXPECT_TRUE(QFile::exists(work.path() + QStringLiteral("/Norvale/logs/trace.log")));
    EXPECT_FALSE(QFile::exists(crashLog()));
}

TEST_F(CrashLogTest, AFolderThatCannotBeMadeLeavesOneLineOnStandardError)
{
    // The base is a plain file, so no folder can be created beneath it.
    m_base = m_dir.path() + QStringLiteral("/plain-file");
    {
        QFile blocker(m_base);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    logCrash(kPlatformErrorSource, std::make_exception_ptr(std::runtime_error("boom")), QString());

    // The line carries the reason the write failed, not the text of the crash itself.
    EXPECT_EQ(
        QString::fromUtf8(m_stderr),
        QStringLiteral("[%1] _logCrash 写入失败 [PLATFORM_ERROR]: cannot create folder %2/Norvale/logs\n")
            .arg(QLatin1String(kTime), m_base));
    ASSERT_EQ(m_events.size(), 1u); // the event went out before the files were tried
}

// The logs folder is usable here and only crash.log cannot be opened. It is written first, so its
// failure also keeps trace.log from being created.
TEST_F(CrashLogTest, AnUnwritableCrashFileStopsTheWriterAndIsReported)
{
    ASSERT_TRUE(QDir().mkpath(crashLog())); // a folder where the file should be

    logCrash(kZoneErrorSource, std::make_exception_ptr(std::runtime_error("boom")), QString());

    const QString line = QString::fromUtf8(m_stderr);
    // The start and the path are checked separately, which leaves the wording of the reason open.
    EXPECT_TRUE(
        line.startsWith(QStringLiteral("[%1] _logCrash 写入失败 [ZONE_ERROR]: ").arg(QLatin1String(kTime))));
    EXPECT_TRUE(line.contains(crashLog())) << m_stderr.constData();
    EXPECT_EQ(line.count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(QFile::exists(traceLog()));
}

TEST_F(CrashLogTest, FailingEventSinkAndStandardErrorNeverEscape)
{
    // The returned sink can be dropped, since TearDown restores the one saved in SetUp.
    setCrashEventSink([](const QString&, const QList<QPair<QString, QString>>&) {
        throw std::runtime_error("telemetry down");
    });
    logCrash(kZoneErrorSource, std::make_exception_ptr(std::runtime_error("boom")), QString());
    // The exception from the sink was swallowed and the files were still written after it.
    EXPECT_EQ(test::readBytes(traceLog()),
              QByteArray("[2026-01-05T17:00:00.000+08:00] CRASH [ZONE_ERROR]: boom\n"));

    // The base now lies below the crash.log just written, so making the folder fails and the
    // writer turns to standard error, which throws as well.
    m_base = crashLog() + QStringLiteral("/below-a-file");
    setCrashLogEnvironment(CrashLogEnvironment{
        .appDataDir = [this] { return m_base; },
        .writeStandardError = [](const QByteArray&) -> bool { throw std::runtime_error("stderr closed"); },
    });
    logCrash(kZoneErrorSource, std::make_exception_ptr(std::runtime_error("again")), QString());
    // The size of a single entry shows that the second crash reached no file.
    EXPECT_EQ(QFile(traceLog()).size(),
              QByteArray("[2026-01-05T17:00:00.000+08:00] CRASH [ZONE_ERROR]: boom\n").size());
}

struct KindCase {
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::exception_ptr error;
    const char* kind;
};

class CrashEventKind : public CrashLogTest, public testing::WithParamInterface<KindCase> {};

TEST_P(CrashEventKind, SendsTheUncaughtErrorEventWithTheErrorsKind)
{
    logCrash(kFrameworkErrorSource, GetParam().error, QString());

    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].name, QStringLiteral("uncaught_error"));
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("type"), QString::fromLatin1(GetParam().kind)}};
    // The kind is the only property, so the message of the error is not sent with the event.
    EXPECT_EQ(m_events[0].properties, expected);
}

// The four argument errors derive from std::logic_error, so they have to be recognised before that
// base class, or they would come out as state_error. A thrown int has no exception type to match.
// The null pointer needs a check of its own, because rethrowing one is undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CrashEventKind,
    testing::Values(
        KindCase{"stateError", std::make_exception_ptr(StateError("x")), "state_error"},
        KindCase{"logicError", std::make_exception_ptr(std::logic_error("x")), "state_error"},
        KindCase{"invalidArgument", std::make_exception_ptr(std::invalid_argument("x")), "argument_error"},
        KindCase{"outOfRange", std::make_exception_ptr(std::out_of_range("x")), "argument_error"},
        KindCase{"domainError", std::make_exception_ptr(std::domain_error("x")), "argument_error"},
        KindCase{"lengthError", std::make_exception_ptr(std::length_error("x")), "argument_error"},
        KindCase{"framework", std::make_exception_ptr(FrameworkError("x")), "framework_error"},
        KindCase{"runtimeError", std::make_exception_ptr(std::runtime_error("x")), "unknown"},
        KindCase{"notAnException", std::make_exception_ptr(42), "unknown"},
        KindCase{"none", std::exception_ptr(), "unknown"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
