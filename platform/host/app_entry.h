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
}
