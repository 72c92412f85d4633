// A native abort or fault leaves its entry in crash.log (signal and stack) and still ends the
// process with that signal. Each case dies, so each runs in a child process of its own.
#include "app/entry/app_start.h"
#include "app/entry/fatal_entry.h"
#include "core/log/logger.h"
#include "support/harness.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace norvale;
using namespace norvale::app;

namespace {

constexpr auto kChildVariable = "NORVALE_FATAL_SIGNAL_CHILD";

struct FatalCase {
    const char* name;
    int signal;
    void (*die)();
};

const std::vector<FatalCase>& fatalCases()
{
    static const std::vector<FatalCase> cases{
        {"abort", SIGABRT, [] { std::abort(); }},
        {"segv", SIGSEGV, [] { std::raise(SIGSEGV); }},
        {"bus", SIGBUS, [] { std::raise(SIGBUS); }},
        {"fpe", SIGFPE, [] { std::raise(SIGFPE); }},
        {"ill", SIGILL, [] { std::raise(SIGILL); }},
        // A real fault of the CPU: the handler returns and the store faults again, now by default.
        {"store to an unmapped address", SIGSEGV,
         [] { *reinterpret_cast<volatile int*>(std::uintptr_t{64}) = 1; }},
    };
    return cases;
}

TEST(FatalSignals, EachLeavesOneStampedEntryWithItsStackAndEndsTheProcess)
{
    for (const FatalCase& c : fatalCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir appData;
        ASSERT_TRUE(appData.isValid());
        QProcessEnvironment env = test::childTestEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(c.name));
        env.insert(QStringLiteral("APPDATA"), appData.path());
        // The sanitizers' own handlers stay out of the child, which dies as the product would.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) +
                       QStringLiteral(":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                                      "handle_abort=0:disable_coredump=1"));
        QProcess child;
        child.setProcessEnvironment(env);
        const QString before = core::beijingTimestampAt(QDateTime::currentMSecsSinceEpoch() * 1000);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=FatalSignalsChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString after = core::beijingTimestampAt(QDateTime::currentMSecsSinceEpoch() * 1000 + 1000);
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), c.signal) << output.toStdString();

        const QString crash = QString::fromUtf8(test::readBytes(appData.path() + "/Norvale/logs/crash.log"));
        static const QRegularExpression entry(QStringLiteral(
            R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+08:00) \[NATIVE_SIGNAL\] (SIG[A-Z]+) \(signal (\d+)\)\n)"));
        const QRegularExpressionMatch match = entry.match(crash);
        ASSERT_TRUE(match.hasMatch()) << crash.toStdString() << output.toStdString();
        EXPECT_GE(match.captured(1), before.left(23));
        EXPECT_LE(match.captured(1), after.left(23) + QStringLiteral("+08:00"));
        EXPECT_EQ(match.captured(3).toInt(), c.signal);
        EXPECT_EQ(crash.count(QStringLiteral("[NATIVE_SIGNAL]")), 1) << crash.toStdString();
        // The stack: one line per frame, the test program's own among them.
        const QStringList frames = crash.mid(match.capturedLength()).split('\n', Qt::SkipEmptyParts);
        EXPECT_GE(frames.size(), 3) << crash.toStdString();
        EXPECT_TRUE(crash.contains(QCoreApplication::applicationFilePath() + QLatin1Char('(')))
            << crash.toStdString();
        EXPECT_TRUE(crash.endsWith(QStringLiteral("\n\n")));
    }
}

// The handlers build their stamp from the clock's reading without the C library or Qt: it reads as
// the log's own stamp of the same instant, across day, leap-day, century and 1970 boundaries.
TEST(FatalEntry, TheStampReadsAsTheLogsOwnForTheSameInstant)
{
    const auto utc = [](int year, int month, int day, int hour, int minute, int second, int ms) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc())
            .toMSecsSinceEpoch();
    };
    const std::vector<qint64> instants{
        0,
        utc(1969, 12, 31, 15, 59, 59, 0),  // the last second before midnight in Beijing, before 1970
        utc(1969, 12, 31, 16, 0, 0, 0),    // Beijing's midnight of 1970-01-01
        utc(1899, 12, 31, 23, 0, 0, 5),    // before the day count's era turns
        utc(2000, 2, 29, 15, 59, 59, 999), // a leap day of a leap century
        utc(2024, 2, 28, 16, 0, 0, 1),     // into a leap day
        utc(2026, 12, 16, 17, 2, 3, 456),  // Beijing's next day
        utc(2100, 2, 28, 16, 0, 0, 0),     // 2100 has no leap day
        utc(2400, 2, 28, 16, 0, 0, 0),     // 2400 has one
        utc(2038, 1, 19, 3, 14, 8, 0),     // past 32-bit seconds
    };
    for (const qint64 ms : instants) {
        SCOPED_TRACE(ms);
        LineBuffer line;
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        writeTimestamp(line, seconds, ms - seconds * 1000);
        EXPECT_EQ(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())),
                  core::beijingTimestampAt(ms * 1000));
    }
}

// An exception's code goes into its entry as eight upper-case hexadecimal digits.
TEST(FatalEntry, HexadecimalIsPaddedToItsWidthAndNeverCut)
{
    struct HexCase {
        std::uint64_t value;
        int width;
        const char* text;
    };
    for (const HexCase& c : std::vector<HexCase>{{0xC0000005, 8, "C0000005"},
                                                 {0x1D, 8, "0000001D"},
                                                 {0, 0, "0"},
                                                 {0xFFFFFFFFFFFFFFFF, 8, "FFFFFFFFFFFFFFFF"}}) {
        LineBuffer line;
        line.hex(c.value, c.width);
        EXPECT_EQ(std::string(line.data(), line.size()), c.text);
    }
}

TEST(FatalSignalsChild, InChildInstallsTheHandlersAndDies)
{
    const QByteArray name = qgetenv(kChildVariable);
    if (name.isEmpty()) {
        GTEST_SKIP() << "runs in the child processes of FatalSignals";
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    installUncaughtErrorHandlers();
    for (const FatalCase& c : fatalCases()) {
        if (name == c.name) {
            c.die();
        }
    }
    ADD_FAILURE() << "still alive after " << name.constData();
}

} // namespace
