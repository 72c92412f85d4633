#pragma once

#include <QString>

namespace norvale::app {

// The source label of a fatal signal's entry in crash.log.
inline constexpr auto kNativeSignalSource = "NATIVE_SIGNAL";

// Opens `crashLogPath` for appending (created owner-only) and installs the handlers of a native
// crash. A handler writes one entry to that file, without allocating:
//   "<time> [NATIVE_SIGNAL] <name> (signal <n>)\n<one line per stack frame>\n"
// and then lets the crash end the process as it would have without it. A later call moves the
// handlers to another file. Returns whether the file opened; without it no handler is installed.
//
// Linux: SIGABRT, SIGSEGV, SIGBUS, SIGFPE and SIGILL, with async-signal-safe calls only; then the
// signal takes the action it had before (the default one: the process ends with the signal).
// Windows: SIGABRT of the C runtime, and every exception no one handles (the process-wide
// unhandled-exception filter). An exception's entry names its code where a signal's name goes,
//   "<time> [NATIVE_SIGNAL] EXCEPTION_ACCESS_VIOLATION (exception 0xC0000005)\n..."
// and the filter that was there before decides what follows (by default the system's own crash
// handling ends the process with the exception's code); after an abort the C runtime ends it. A
// stack overflow's entry is written by a thread started for it, the overflowed one having too
// little stack left.
bool installFatalSignalHandlers(const QString& crashLogPath);

} // namespace norvale::app
