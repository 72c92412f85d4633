#pragma once

#include <QString>

namespace norvale::app {

// The source label of a fatal signal's entry in crash.log.
inline constexpr auto kNativeSignalSource = "NATIVE_SIGNAL";

// Opens `crashLogPath` for appending (created owner-only) and installs handlers of SIGABRT,
// SIGSEGV, SIGBUS, SIGFPE and SIGILL. A handler writes one entry to that file, using only
// async-signal-safe calls:
//   "<time> [NATIVE_SIGNAL] <name> (signal <n>)\n<one line per stack frame>\n"
// and then lets the signal take the action it had before (the default one: the process ends with
// the signal). A later call moves the handlers to another file. Returns whether the file opened;
// without it no handler is installed.
bool installFatalSignalHandlers(const QString& crashLogPath);

} // namespace norvale::app
