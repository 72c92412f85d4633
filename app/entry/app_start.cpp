/*
 * Brings the application up inside a window made elsewhere and routes errors nobody caught to
 * logCrash. startApplication installs the error handlers first, then detaches the runStart
 * coroutine, which waits for the core bindings, prepares the window through windowManager() and
 * sets the app root as its central widget. A StartOutcome shared by the two tells startApplication
 * whether the start had already failed when the coroutine gave control back.
 */
#include "app/entry/app_start.h"

#include "app/entry/crash_log.h"
#include "app/entry/fatal_signals.h"
#include "app/entry/qt_translations.h"
#include "app/entry/start_failure.h"
#include "app/entry/window_size.h"
#include "app/root/desktop_shell_host.h"
#include "core/bridge/core_bindings.h"
#include "core/usage/usage_events.h"
#include "core/utils/app_data_dir.h"
#include "core/utils/private_files.h"
#include "kit/app_style.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/desktop/window_manager.h"
#include "platform/host/app_entry.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <memory>

namespace norvale::app {

namespace {

QtMessageHandler& previousMessageHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

// Qt's critical and fatal reports go to the crash writer, then to the handler that was there before.
void frameworkMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // logCrash can itself make Qt report a critical message on this thread. The flag sends such a
    // nested message to the previous handler alone; without it logCrash could be entered again
    // while this thread holds its file mutex, which is not recursive.
    static thread_local bool reporting = false;
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !reporting) {
        reporting = true;
        const QString where =
            context.file != nullptr
                ? QStringLiteral("%1:%2 %3")
                      .arg(QString::fromUtf8(context.file))
                      .arg(context.line)
                      .arg(QString::fromUtf8(context.function != nullptr ? context.function : ""))
                : QString();
        logCrash(QString::fromLatin1(kFrameworkErrorSource),
                 std::make_exception_ptr(FrameworkError(message.toStdString())), where);
        reporting = false;
    }
    if (QtMessageHandler previous = previousMessageHandler()) {
        previous(type, context, message);
    }
}

// The crash writer's usage event, sent from the UI thread (Qt may report from any thread).
void sendCrashEvent(const QString& name, const QList<QPair<QString, QString>>& properties)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no UI thread to queue to, so the event is sent right
    // here. The queued lambda holds its own copies, because the caller may have returned before
    // the loop runs it.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        core::trackEventProps(name, properties);
        return;
    }
    QMetaObject::invokeMethod(
        app, [name, properties] { core::trackEventProps(name, properties); }, Qt::QueuedConnection);
}

bool inTestMode()
{
    // Presence alone counts: a value of 0 turns test mode on too.
    return qEnvironmentVariableIsSet(kTestModeVariable);
}

void prepareWindow(QMainWindow* window)
{
    // Attached before the title bar and size calls below, which act on the manager's window.
    if (auto* qtWindow = qobject_cast<platform::QtWindowManager*>(&platform::windowManager())) {
        qtWindow->attach(window);
    }
    platform::WindowManager& manager = platform::windowManager();
    manager.setTitleBarHidden();
    manager.setMinimumSize(kMinimumWindowSize);
    manager.setSize(computeInitialWindowSize());
}

// Held by shared_ptr because runStart may still be suspended after startApplication has returned,
// and writes its result here later.
struct StartOutcome {
    bool settled = false;
    bool failed = false;
};

// The parameters are taken by value so that they live in the coroutine's frame across the
// co_await. The QPointer turns null if the window is deleted during that wait.
QCoro::Task<void> runStart(QPointer<QMainWindow> window, std::shared_ptr<StartOutcome> outcome)
{
    try {
        co_await core::initCoreBindings();
        prepareWindow(window);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logCrash(QString::fromLatin1(kPlatformErrorSource), error,
                 QStringLiteral("at the start of the application"));
        outcome->settled = true;
        outcome->failed = true;
        if (inTestMode()) {
            std::fprintf(stderr, "Norvale: %s\n", qPrintable(platform::describeException(error)));
            // exit() acts only on a running event loop; a failure before the loop runs is told by
            // startApplication's return value instead.
            QCoreApplication::exit(kStartFailedExitCode);
        } else if (window) {
            showStartFailure(window, error);
        }
        co_return;
    }
    outcome->settled = true;
    if (!window) {
        co_return;
    }
    try {
        // The host shows the window once this first screen is in it.
        window->setCentralWidget(new DesktopShellHost(window));
    } catch (...) {
        // The outcome stays "not failed": an error in building the root is logged, and
        // startApplication still returns 0.
        logCrash(QString::fromLatin1(kZoneErrorSource), std::current_exception(),
                 QStringLiteral("building the app root"));
    }
}

} // namespace

void installUncaughtErrorHandlers()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // The sink is set before the hooks below, so the first error they catch already sends its
    // event.
    setCrashEventSink(&sendCrashEvent);
    platform::setUncaughtErrorHook([](const QString& origin, std::exception_ptr error) {
        logCrash(QString::fromLatin1(kZoneErrorSource), error, QStringLiteral("in ") + origin);
    });
    previousMessageHandler() = qInstallMessageHandler(&frameworkMessageHandler);

    // A native abort or fault cannot run the crash writer; its handler appends to crash.log through
    // a descriptor opened now.
    const QString base = core::appDataDir();
    // The folder has to exist before the signal handler opens its file in it. If it cannot be
    // made, || skips installing that handler, while the hooks set above keep working.
    if (!core::makeNorvaleFolder(base.isEmpty() ? QDir::currentPath() : base, QStringLiteral("logs")) ||
        !installFatalSignalHandlers(crashLogFolder(base) + QStringLiteral("/crash.log"))) {
        std::fprintf(stderr, "Norvale: crash.log cannot be opened; native crashes go unrecorded\n");
    }
}

int startApplication(QMainWindow* window)
{
    installUncaughtErrorHandlers();
    installQtTranslations();
    kit::useAppStyle();
    auto outcome = std::make_shared<StartOutcome>();
    platform::detach(QStringLiteral("boot"), runStart(window, outcome));
    // While runStart is still suspended, settled is false and the result is 0; a later failure in
    // test mode ends the loop through exit().
    return outcome->settled && outcome->failed && inTestMode() ? kStartFailedExitCode : 0;
}

} // namespace norvale::app

// The platform handler of errors that escape an event handler: recorded, and reported as handled.
extern "C" Q_DECL_EXPORT int norvale_app_report_event_error(const char* where) noexcept
{
    using namespace norvale::app;
    // Meant to be called inside a catch block, as engine_library.cpp does: elsewhere
    // std::current_exception() is null and the event's type becomes "unknown".
    const QString stack = where != nullptr ? QStringLiteral("in ") + QString::fromUtf8(where) : QString();
    logCrash(QString::fromLatin1(kPlatformErrorSource), std::current_exception(), stack);
    return 1;
}
