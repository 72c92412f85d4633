#include "app/entry/crash_log.h"
#include "platform/host/app_entry.h"
#include "platform/host/guarded_application.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <stdexcept>

// The host program must say clearly why it cannot start, and exit non-zero, when the app library
// is missing from the data folder beside it.
TEST(Runner, MissingAppLibraryGivesAClearMessageAndNonZeroExit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Norvale"));
    ASSERT_TRUE(QFile::copy((norvale::test::bundleDir() + QStringLiteral("/Norvale")), program));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("cannot load the app library"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("/data/libapp.so"))) << err.toStdString();
}

// An exception escaping a slot of a timer (delivered as the host's application object delivers
// events) is recorded as a platform error by the app's handler, and the program goes on.
TEST(RunnerEventGuard, AnExceptionFromAnEventHandlerIsRecordedAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const norvale::app::CrashLogEnvironment previous = norvale::app::setCrashLogEnvironment(
        {.appDataDir = [&] { return dir.path(); }, .writeStandardError = {}});
    // The host finds the handler in the app library under this name.
    QLibrary app(norvale::test::dataDir() + QStringLiteral("/libapp.so"));
    ASSERT_TRUE(app.load()) << app.errorString().toStdString();
    auto report =
        reinterpret_cast<NorvaleAppReportEventErrorFn>(app.resolve(kNorvaleAppReportEventErrorSymbol));
    ASSERT_NE(report, nullptr);

    QTimer timer;
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++fired == 1) {
            throw std::runtime_error("定时器出错");
        }
    });
    timer.start(3'600'000); // never fires by itself here
    auto deliverTimerEvent = [&] {
        QTimerEvent event(timer.timerId());
        return norvale::platform::deliverGuarded([&] { return qApp->QApplication::notify(&timer, &event); },
                                                 report, &timer, &event);
    };

    EXPECT_FALSE(deliverTimerEvent());
    EXPECT_TRUE(deliverTimerEvent()); // the next event is delivered as ever
    EXPECT_EQ(fired, 2);

    QFile crash(dir.filePath(QStringLiteral("Norvale/logs/crash.log")));
    ASSERT_TRUE(crash.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(crash.readAll());
    EXPECT_TRUE(entry.contains(
        QStringLiteral(" [PLATFORM_ERROR] 定时器出错\nin the handler of event Timer (1) of QTimer\n")))
        << entry.toStdString();
    QFile trace(dir.filePath(QStringLiteral("Norvale/logs/trace.log")));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("CRASH [PLATFORM_ERROR]: 定时器出错"));
    norvale::app::setCrashLogEnvironment(previous);
}
