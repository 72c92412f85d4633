// The entry point: the uncaught-error handlers, the start against the stand-in core (window set-up,
// then the app root), and a core that cannot be loaded.
#include "app/entry/app_start.h"
#include "app/root/app_root.h"
#include "app/root/desktop_shell_host.h"
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "kit/app_style.h"
#include "platform/async/uncaught.h"
#include "platform/desktop/window_manager.h"
#include "support/bootstrap_test_support.h"
#include "support/harness.h"
#include "support/test_files.h"
#include "support/test_paths.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;

namespace {

// Exercises the program's start from two sides: errors that must land in crash.log, trace.log and
// the usage events, and starts that either bring up the app root or fail. The EntryStart fixture
// puts a temporary folder, a fake window manager and a fake screen under startApplication. Cases
// that need a fresh process come in two halves: an EntryStartFresh test launches this same
// executable with a filter and NORVALE_ENTRY_CHILD set, and the EntryStart.InChild test named by
// the filter does the checks, skipping itself when that variable is unset.
TEST(EntryHandlers, UncaughtAndFrameworkErrorsReachTheCrashFilesAndTheUsageEvent)
{
    test::StartupRig rig;
    // The handle carries the id 3, which comes back as api#3 in the recorded calls below, and a
    // release callback that does nothing. It is set before the errors are raised, so both events
    // have a handle to go through.
    core::setCoreApiHandle(core::QuastelApi(3, 0, [](const void*) {}));
    installUncaughtErrorHandlers();

    platform::reportUncaught(QStringLiteral("meetings"),
                             std::make_exception_ptr(std::invalid_argument("bad index")));
    qCritical("layout lost its widget");

    const QString logs = rig.base() + QStringLiteral("/Norvale/logs/");
    const QString crash = QString::fromUtf8(test::readBytes(logs + "crash.log"));
    EXPECT_TRUE(crash.contains("[ZONE_ERROR] ")) << crash.toStdString();
    EXPECT_TRUE(crash.contains("bad index\nin meetings\n\n")) << crash.toStdString();
    EXPECT_TRUE(crash.contains("[FRAMEWORK_ERROR] ")) << crash.toStdString();
    EXPECT_TRUE(crash.contains("layout lost its widget"));
    const QString trace = QString::fromUtf8(test::readBytes(logs + "trace.log"));
    EXPECT_TRUE(trace.contains("CRASH [ZONE_ERROR]: "));
    EXPECT_TRUE(trace.contains("CRASH [FRAMEWORK_ERROR]: "));
    // The whole list is compared, so each error must give exactly one event, in the order raised.
    // std::invalid_argument becomes the type argument_error, and the message text stays out of the
    // event.
    EXPECT_EQ(rig.core.calls,
              QStringList({"telemetryTrack(api#3, uncaught_error, [type=argument_error], 1)",
                           "telemetryTrack(api#3, uncaught_error, [type=framework_error], 1)"}));
}

// The process's real environment for a start: APPDATA, the core's library and instance folders.
class EntryStart : public ::testing::Test {
protected:
    // Members are built in declaration order: m_dir comes first because the variables take their
    // values from its path, and both fakes exist before the last two members install them and keep
    // the previous ones for the destructor.
    EntryStart()
        : m_appData("APPDATA", m_dir.path()), m_instance("QS_CORE_INSTANCE_DIR", m_dir.path() + "/instance"),
          m_gateway("QS_GATEWAY_URL", std::nullopt), m_previousWindow(platform::setWindowManager(&window)),
          m_previousScreen(platform::setScreenInfo(&screen))
    {
        // The expected window size follows from this: 1366x728 less 10 each way gives the 1356x718
        // the tests look for.
        screen.visibleSize = QSize(1366, 728);
    }
    ~EntryStart() override
    {
        // The app root goes while the fakes are still installed; left to the host's own destructor
        // it would outlive the swap back. After a failed start the pointer is null, which delete
        // ignores.
        delete host.centralWidget();
        platform::setScreenInfo(m_previousScreen);
        platform::setWindowManager(m_previousWindow);
    }

    QTemporaryDir m_dir;
    test::ScopedEnv m_appData;
    test::ScopedEnv m_instance;
    test::ScopedEnv m_gateway;
    platform::ScopedProviders providers;
    platform::FakeWindowManager window;
    platform::FakeScreenInfo screen;
    QMainWindow host;

private:
    platform::WindowManager* m_previousWindow;
    platform::ScreenInfo* m_previousScreen;
};

TEST_F(EntryStart, PreparesTheWindowThenRunsTheAppRootAgainstTheStandInCore)
{
    test::ScopedEnv library("QS_CORE_LIB_DIR", norvale::test::dataDir());
    ASSERT_EQ(startApplication(&host), 0);
    EXPECT_NE(qobject_cast<kit::AppStyle*>(QApplication::style()), nullptr) << "the app's one style";
    EXPECT_EQ(window.calls,
              QStringList({"setTitleBarHidden", "setMinimumSize 1024x600", "setSize 1356x718"}));
    auto* shellHost = qobject_cast<DesktopShellHost*>(host.centralWidget());
    ASSERT_NE(shellHost, nullptr) << "the desktop shell host holds the app root";
    AppRoot* root = shellHost->appRoot();
    ASSERT_NE(root, nullptr);
    // A return of 0 does not yet mean that the application screen is up, so events are run for up
    // to ten seconds until the root reaches it.
    ASSERT_TRUE(test::runUntil([&] { return root->screen() == AppRoot::Screen::application; }, 10000))
        << int(root->screen());
    EXPECT_TRUE(core::coreApiHandle().has_value());
    // The start-up's usage flush is not waited for by anyone; its reply arrives before the end.
    EXPECT_TRUE(test::settleStandIn());
}

// The bindings can be initialised once per process, so this case runs in a fresh child process of
// its own (the case above may have initialised them already in this one).
TEST(EntryStartFresh, ACoreThatCannotBeLoadedIsReportedAndEndsTheStartWithExitCodeOne)
{
    QProcess child;
    QProcessEnvironment env = test::childTestEnvironment();
    env.insert(QStringLiteral("NORVALE_ENTRY_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EntryStart.InChildACoreThatCannotBeLoaded*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A run whose filter matches nothing, or whose test skips itself, also exits with 0, so the
    // summary must show that one test really passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(EntryStart, InChildACoreThatCannotBeLoadedIsReportedAndEndsTheStartWithExitCodeOne)
{
    if (!qEnvironmentVariableIsSet("NORVALE_ENTRY_CHILD")) {
        GTEST_SKIP() << "runs in the child process of EntryStartFresh";
    }
    test::ScopedEnv library("QS_CORE_LIB_DIR", m_dir.path() + "/no-core-here");
    EXPECT_EQ(startApplication(&host), 1);
    // The load fails ahead of the window set-up: no call reaches the window manager and the host
    // stays without a page.
    EXPECT_TRUE(window.calls.isEmpty()) << window.calls.join(',').toStdString();
    EXPECT_EQ(host.centralWidget(), nullptr);
    const QString crash = QString::fromUtf8(test::readBytes(m_dir.path() + "/Norvale/logs/crash.log"));
    EXPECT_TRUE(crash.contains("[PLATFORM_ERROR] ")) << crash.toStdString();
    EXPECT_TRUE(crash.contains("libqs_core.so")) << crash.toStdString();
}

// Outside test mode a start that cannot reach the core fills the host's window with why, in Chinese,
// and ends with exit code 1 by each way the user ends it; each case in a fresh child process (the
// end of the event loop is once per process).
TEST(EntryStartFresh, AStartThatCannotReachTheCoreSaysWhyOverTheWholeWindowAndEndsWithOne)
{
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        QProcess child;
        QProcessEnvironment env = test::childTestEnvironment();
        // The index both marks the process as a child and picks its entry of the cases array
        // there, so the loop's bound of 3 has to match that array's length.
        env.insert(QStringLiteral("NORVALE_ENTRY_CHILD"), QString::number(index));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=EntryStart.InChildAStartThatCannotReachTheCore*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

// A shared library of this process that is not the core: the right name given to it, it loads and
// lacks every entry of the core's.
QString foreignLibrary()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Files under /proc report a size of zero, so the text is read whole and then split. A
    // mapping's path starts at the first slash: a line ending in /usr/lib/libz.so.1 yields exactly
    // that path, while a line without a slash gives -1 and is passed over.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at > 0 && line.contains("/libz.so")) {
            return QString::fromUtf8(line.mid(at));
        }
    }
    return {};
}

TEST_F(EntryStart, InChildAStartThatCannotReachTheCoreSaysWhyOverTheWholeWindowAndEndsWithOne)
{
    if (!qEnvironmentVariableIsSet("NORVALE_ENTRY_CHILD")) {
        GTEST_SKIP() << "runs in the child process of EntryStartFresh";
    }
    // With this variable unset, a failed load shows a page and returns 0, where the child test
    // above gets 1 and an empty host.
    test::ScopedEnv testMode(kTestModeVariable, std::nullopt);
    const QByteArray whole = test::readBytes(norvale::test::dataDir() + QStringLiteral("/libqs_core.so"));
    ASSERT_GT(whole.size(), 4096);
    const QString foreign = foreignLibrary();
    ASSERT_FALSE(foreign.isEmpty()) << "no zlib in this process";
    enum class End { quitButton, hostClose, windowClose };
    struct Case {
        const char* name;
        QByteArray library; // empty: none
        const char* says;
        End end;
    };
    const Case cases[] = {
        {"no library", QByteArray(), "文件不存在", End::quitButton},
        {"a cut library", whole.left(whole.size() / 2), "文件不完整或已损坏", End::hostClose},
        {"a library without the core's entries", test::readBytes(foreign), "缺少本程序所需的入口",
         End::windowClose},
    };
    const Case& c = cases[qEnvironmentVariableIntValue("NORVALE_ENTRY_CHILD")];
    SCOPED_TRACE(c.name);
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("libqs_core.so"));
        // An empty array leaves the folder without a file. Otherwise the end of the block closes
        // and flushes the file before the start tries to load it.
        if (!c.library.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.library), c.library.size());
        }
        test::ScopedEnv library("QS_CORE_LIB_DIR", folder.path());
        platform::QtWindowManager qtWindows;
        // Only the windowClose case closes the widget itself, so it alone replaces the fixture's
        // fake with the Qt window manager. In the other cases previous stays null, which later
        // tells that there is nothing to swap back.
        platform::WindowManager* previous =
            c.end == End::windowClose ? platform::setWindowManager(&qtWindows) : nullptr;
        QMainWindow main;
        main.resize(1440, 800);
        main.show();
        // The 0 is no success here: the failure is shown on the page, and its exit code of 1 comes
        // from the event loop once the user ends the program.
        ASSERT_EQ(startApplication(&main), 0);
        ASSERT_TRUE(test::runUntil([&] {
            return main.centralWidget() != nullptr &&
                   main.centralWidget()->objectName() == QStringLiteral("start-failure");
        }));
        test::drainEvents();
        // The window of a start that goes on (a visible area of 1366x728), all of it the page's.
        if (c.end == End::windowClose) {
            EXPECT_EQ(main.size(), QSize(1356, 718));
        } else {
            EXPECT_EQ(window.calls, QStringList({"setTitleBarHidden", "setMinimumSize 1024x600",
                                                 "setSize 1356x718", "setPreventClose on"}));
        }
        EXPECT_EQ(main.centralWidget()->geometry(), main.rect()) << "the page fills it";
        const QString reason =
            main.centralWidget()->findChild<QLabel*>(QStringLiteral("start-failure-reason"))->text();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.says))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QDir::toNativeSeparators(path))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("by open("))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("#0"))) << "no stack on the page";
        // The path holds Latin letters, as in libqs_core.so, so it is cut out before the rest of
        // the message is searched for any.
        QString words = reason;
        words.remove(QDir::toNativeSeparators(path));
        EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << "Chinese words only: " << reason.toStdString();
        test::saveScreen(&main, QStringLiteral("start-failure-") + QString::number(int(c.end)));

        QEventLoop loop;
        // Queued with no delay so that the user's action happens once loop.exec() is running; an
        // exit asked for earlier would find no running loop to end.
        QTimer::singleShot(0, &loop, [&] {
            switch (c.end) {
            case End::quitButton:
                test::click(
                    main.centralWidget()->findChild<QPushButton*>(QStringLiteral("start-failure-quit")));
                break;
            case End::hostClose:
                window.close(); // the host's frame: a close the window manager reports
                break;
            case End::windowClose:
                main.close();
                break;
            }
        });
        // If the action ends nothing, the loop stops after ten seconds with 99, which cannot be
        // mistaken for the expected 1.
        QTimer::singleShot(10000, &loop, [&] { loop.exit(99); });
        EXPECT_EQ(loop.exec(), 1) << "the event loop ends with the failure's code";
        // qtWindows is destroyed with this block, so the fake has to be back in place before then.
        if (previous != nullptr) {
            platform::setWindowManager(previous);
        }
    }
    if (c.end == End::windowClose) {
        const QString crash = QString::fromUtf8(test::readBytes(m_dir.path() + "/Norvale/logs/crash.log"));
        EXPECT_TRUE(crash.contains("Stack trace of the failed lookup:")) << "the stack goes to the log";
    }
}

} // namespace
