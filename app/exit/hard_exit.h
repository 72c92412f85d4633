#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::app {

// Ends the process: logs "hardExit: <reason>" under "exit", flushes usage events (at most 4 s),
// then calls the native hard exit, which does not return. When that call fails (or returns), the
// process ends through the plain process exit with code 0.
QCoro::Task<void> hardExit(QString reason);

// How the process ends when the native hard exit is unavailable: stdio flushed, then _Exit(code).
using ProcessExit = std::function<void(int code)>;
// Installs `exit` (tests; an empty one restores the real one); returns the previous one.
ProcessExit setProcessExit(ProcessExit exit);

} // namespace norvale::app
