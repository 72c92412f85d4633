#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace norvale::platform {

// Where errors end up that escaped a detached task, an event handler or a stream with no error
// listener. There is one hook per process; the entry point installs the real one (crash log and
// usage event). Until then the default writes the error to standard error, so nothing is lost.
using UncaughtErrorHook = std::function<void(const QString& origin, std::exception_ptr error)>;

// Replaces the hook; returns the previous one. An empty hook restores the default.
UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook);

// Hands an error to the hook. Never throws: a hook that throws is reported to standard error.
void reportUncaught(const QString& origin, std::exception_ptr error);

// A readable one-line description of an exception: its type (where known) and its message.
QString describeException(std::exception_ptr error);

} // namespace norvale::platform
