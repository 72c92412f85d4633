#include "app/exit/hard_exit.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/direct_core_calls.h"
#include "core/usage/usage_events.h"
#include "platform/host/installer_listener.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace norvale::app {

namespace {

const QString kTag = QStringLiteral("exit");

ProcessExit& processExitSlot()
{
    static ProcessExit exit;
    return exit;
}

void exitProcess(int code)
{
    core::drainLogForExit();
    if (const ProcessExit& exit = processExitSlot()) {
        exit(code);
        return;
    }
    std::fflush(nullptr);
#ifdef Q_OS_WIN
    // std::_Exit is ExitProcess there, which runs every library's detach code with the other
    // threads stopped where they were (and can hang on a lock one of them held).
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
    std::_Exit(code);
}

} // namespace

ProcessExit setProcessExit(ProcessExit exit)
{
    return std::exchange(processExitSlot(), std::move(exit));
}

QCoro::Task<void> hardExit(QString reason)
{
    core::logInfo(kTag, QStringLiteral("hardExit: ") + reason);
    co_await core::flushUsageEventsForExit();
    // The native exit ends the process at once: what was logged must be in the file before.
    core::drainLogForExit();
    // Destructors do not run after the native exit: what listens for the installer
    // (the socket on Linux) goes now.
    platform::closeInstallerListenersForExit();
    QString failure = QStringLiteral("the native hard exit returned");
    try {
        QCoro::Task<void> exit = core::directCoreCalls().hardExit(reason);
        co_await std::move(exit);
    } catch (...) {
        failure = core::describeError(std::current_exception());
    }
    core::logLine(kTag,
                  QStringLiteral("native hardExit channel failed; falling back to a plain exit with code 0"),
                  core::QsLogLevel::info, failure);
    exitProcess(0);
}

} // namespace norvale::app
