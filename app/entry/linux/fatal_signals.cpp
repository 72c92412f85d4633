// The fatal-signal handlers of Linux: sigaction on an alternate stack, the stack from backtrace().
#include "app/entry/fatal_signals.h"

#include "app/entry/fatal_entry.h"

#include <QFile>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace norvale::app {

namespace {

struct FatalSignal {
    int number;
    const char* name;
};
constexpr std::array<FatalSignal, 5> kFatalSignals{{
    {SIGABRT, "SIGABRT"},
    {SIGSEGV, "SIGSEGV"},
    {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},
}};

std::atomic<int> g_crashFd{-1};
std::array<struct sigaction, kFatalSignals.size()> g_previous{};
// The handlers run on a stack of their own, so an overflow of the thread's stack is reported too.
alignas(16) char g_alternateStack[64 * 1024];

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void onFatalSignal(int number, siginfo_t* info, void* /*context*/)
{
    const int savedErrno = errno;
    std::size_t index = 0;
    while (index < kFatalSignals.size() && kFatalSignals[index].number != number) {
        ++index;
    }
    const int fd = g_crashFd.exchange(-1); // one entry, even when the writing itself faults
    if (fd >= 0 && index < kFatalSignals.size()) {
        LineBuffer line;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        writeTimestamp(line, now.tv_sec, now.tv_nsec / 1000000);
        line.text(" [");
        line.text(kNativeSignalSource);
        line.text("] ");
        line.text(kFatalSignals[index].name);
        line.text(" (signal ");
        line.number(number);
        line.text(")\n");
        writeAll(fd, line.data(), line.size());
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        writeAll(fd, "\n", 1);
    }
    // The action from before takes over: the default one ends the process with this signal. A fault
    // of the CPU comes again once the handler returns; a sent signal is sent again, and arrives as
    // soon as the handler has returned.
    if (index < kFatalSignals.size()) {
        struct sigaction previous = g_previous[index];
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
            previous.sa_handler = SIG_DFL;
        }
        sigaction(number, &previous, nullptr);
    } else {
        signal(number, SIG_DFL);
    }
    if (info == nullptr || info->si_code <= 0) {
        raise(number);
    }
    errno = savedErrno;
}

} // namespace

bool installFatalSignalHandlers(const QString& crashLogPath)
{
    const int fd =
        ::open(QFile::encodeName(crashLogPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // backtrace() loads its unwinder on first use, which allocates: never inside a handler.
    void* warmUp[1];
    (void)backtrace(warmUp, 1);

    static bool installed = false;
    if (!installed) {
        installed = true;
        stack_t stack{};
        stack.ss_sp = g_alternateStack;
        stack.ss_size = sizeof(g_alternateStack);
        sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_sigaction = &onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
            sigaction(kFatalSignals[i].number, &action, &g_previous[i]);
        }
    }
    const int old = g_crashFd.exchange(fd);
    if (old >= 0) {
        ::close(old);
    }
    return true;
}

} // namespace norvale::app
