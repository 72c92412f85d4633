/*
 * Finds a console for the program's output, allocating one only when attaching to the parent's
 * fails and a debugger is present. Just the allocated console has its streams reopened here, and
 * the engine is told last, after that is done.
 */
#include "runner/windows/host_console.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

namespace norvale::runner {

void AttachHostConsole(const std::function<void()>& resyncEngineStreams)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        AttachDebugConsole(resyncEngineStreams);
    }
}

void AttachDebugConsole(const std::function<void()>& resyncEngineStreams)
{
    if (!AllocConsole()) {
        return;
    }
    if (std::freopen("CONOUT$", "w", stdout) == nullptr) {
        _dup2(_fileno(stdout), 1);
    }
    if (std::freopen("CONOUT$", "w", stderr) == nullptr) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    if (resyncEngineStreams) {
        resyncEngineStreams();
    }
}

} // namespace norvale::runner
