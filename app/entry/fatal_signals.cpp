#include "app/entry/fatal_signals.h"

#include <QFile>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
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

// Writes into a fixed buffer without allocating; what does not fit is dropped.
class LineBuffer {
public:
    void text(const char* s)
    {
        while (*s != '\0' && m_size < sizeof(m_data)) {
            m_data[m_size++] = *s++;
        }
    }
    void number(std::int64_t value, int width = 0)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        std::uint64_t rest = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (count < width) {
            digits[count++] = '0';
        }
        if (negative) {
            text("-");
        }
        while (count > 0 && m_size < sizeof(m_data)) {
            m_data[m_size++] = digits[--count];
        }
    }
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    char m_data[160];
    std::size_t m_size = 0;
};

// The log time stamp (Beijing time, "2026-12-17T01:02:03.456+08:00") from the clock alone.
void writeTimestamp(LineBuffer& line)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t local = std::int64_t(now.tv_sec) + 8 * 3600;
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // The civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    line.number(year, 4);
    line.text("-");
    line.number(month, 2);
    line.text("-");
    line.number(day, 2);
    line.text("T");
    line.number(seconds / 3600, 2);
    line.text(":");
    line.number(seconds / 60 % 60, 2);
    line.text(":");
    line.number(seconds % 60, 2);
    line.text(".");
    line.number(now.tv_nsec / 1000000, 3);
    line.text("+08:00");
}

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
        writeTimestamp(line);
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
