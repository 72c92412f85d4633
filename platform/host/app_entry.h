#pragma once

// The one C entry point between the host program and the app library.

#include <QtGlobal>

class QMainWindow;

extern "C" {

struct NorvaleHostContext {
    // Size of this struct, so later hosts and apps can tell each other apart.
    int structSize;
    // The host's top-level window; the app owns everything shown inside it.
    QMainWindow* window;
    int argc;
    char** argv;
};

// Starts the application inside the host's window. Returns 0 when the app is running (the host then
// runs the event loop) and a non-zero exit code when it could not start.
Q_DECL_EXPORT int norvale_app_start(const NorvaleHostContext* context);

using NorvaleAppStartFn = int (*)(const NorvaleHostContext*);
inline constexpr const char* kNorvaleAppStartSymbol = "norvale_app_start";

// Reports the exception being handled (call it inside the catch block) that escaped the handler of
// an event, `where` (UTF-8, may be null) saying which handler. The app's platform handler records
// it; returns 1 when the error counts as handled and the host goes on.
Q_DECL_EXPORT int norvale_app_report_event_error(const char* where) noexcept;

using NorvaleAppReportEventErrorFn = int (*)(const char*) noexcept;
inline constexpr const char* kNorvaleAppReportEventErrorSymbol = "norvale_app_report_event_error";
}
