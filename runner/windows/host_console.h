#pragma once

#include <functional>

namespace norvale::runner {

// The program's console: the parent process's console when it has one (started from a console);
// otherwise, under a debugger, a new one (AttachDebugConsole). With neither, output is discarded.
// `resyncEngineStreams` lets the UI engine pick up the reopened standard streams.
void AttachHostConsole(const std::function<void()>& resyncEngineStreams);

// Opens a new console and points standard output and standard error at it.
void AttachDebugConsole(const std::function<void()>& resyncEngineStreams);

} // namespace norvale::runner
