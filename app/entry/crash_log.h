#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

namespace norvale::app {

// Where an uncaught error came from, as written in brackets in the crash files.
inline constexpr auto kZoneErrorSource = "ZONE_ERROR";
inline constexpr auto kPlatformErrorSource = "PLATFORM_ERROR";
inline constexpr auto kFrameworkErrorSource = "FRAMEWORK_ERROR";

// The usage event sent for every uncaught error, with one property "type" naming its kind.
inline constexpr auto kUncaughtErrorEvent = "uncaught_error";

// A crash file that has reached this size is rotated before the next entry.
inline constexpr qint64 kCrashLogRotateBytes = 10LL * 1024 * 1024;

// An operation was asked of something in a state that does not allow it. Any other
// std::logic_error that is not an argument error counts as one too.
class StateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// An error the UI toolkit reported (its message hook, an exception escaping an event handler).
class FrameworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ErrorKind { invalidState, invalidArgument, framework, unknown };

// The kind of an uncaught error: std::invalid_argument, std::out_of_range, std::domain_error and
// std::length_error are argument errors; other std::logic_errors (StateError among them) are state
// errors; FrameworkError is the framework's; everything else, and no error, is unknown.
ErrorKind errorKindOf(std::exception_ptr error);
// "state_error", "argument_error", "framework_error", "unknown".
QString errorKindName(ErrorKind kind);

// Receives the uncaught-error usage event. Until one is installed the event goes nowhere.
using CrashEventSink =
    std::function<void(const QString& eventName, const QList<QPair<QString, QString>>& properties)>;
// Installs `sink` (an empty one removes it); returns the previous one.
CrashEventSink setCrashEventSink(CrashEventSink sink);

// What the crash writer reaches outside the files themselves. Empty members mean the process's own:
// the application data folder (core::appDataDir) and standard error.
struct CrashLogEnvironment {
    // The folder under which Norvale/logs lives; an empty text means the working directory.
    std::function<QString()> appDataDir;
    // Writes the last-resort line; returns whether it worked.
    std::function<bool(const QByteArray& line)> writeStandardError;
};
// Installs `environment` (tests); returns the previous one.
CrashLogEnvironment setCrashLogEnvironment(CrashLogEnvironment environment);

// The folder of crash.log and trace.log for the given application data folder: <base>/Norvale/logs,
// with the working directory as the base when `appDataDir` is empty.
QString crashLogFolder(const QString& appDataDir);

// Reports an uncaught error: sends the usage event with the error's kind, then appends one entry
// each to crash.log and trace.log (rotating a file that has reached 10 MiB first); the error's text
// goes on indented after a line break. The folders and files are owner-only. When the files cannot
// be written, one line goes to standard error instead. Never throws.
void logCrash(const QString& source, std::exception_ptr error, const QString& stack) noexcept;

} // namespace norvale::app
