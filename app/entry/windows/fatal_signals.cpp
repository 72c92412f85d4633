// The native crash handlers of Windows: the process-wide filter of exceptions no one handles, and
// the C runtime's SIGABRT for abort(). Both write their entry through a handle opened beforehand and
// capture the stack without allocating: the crash may have come from inside the heap.
#include "app/entry/fatal_signals.h"

#include "app/entry/fatal_entry.h"
#include "core/utils/private_files.h"
#include "platform/diagnostics/windows/stack_frame_text.h"

#include <QFile>

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace norvale::app {

namespace {

struct ExceptionName {
    DWORD code;
    const char* name;
};
constexpr ExceptionName kExceptionNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
    {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
    {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
    {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
    {EXCEPTION_GUARD_PAGE, "EXCEPTION_GUARD_PAGE"},
    {EXCEPTION_INVALID_HANDLE, "EXCEPTION_INVALID_HANDLE"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_INVALID_DISPOSITION, "EXCEPTION_INVALID_DISPOSITION"},
    {EXCEPTION_BREAKPOINT, "EXCEPTION_BREAKPOINT"},
    {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
};

constexpr int kMaxFrames = 64;
// Stack the system keeps back for the handler when a thread overflows its own (the one that
// installed the handlers; other threads keep the system's few pages).
constexpr ULONG kOverflowReserveBytes = 64 * 1024;

using SignalHandler = void (*)(int);

std::atomic<HANDLE> g_crashFile{INVALID_HANDLE_VALUE};
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
SignalHandler g_previousAbort = SIG_DFL;

void writeAll(HANDLE file, const char* data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
            return;
        }
        data += written;
        size -= written;
    }
}

// The entry's first line up to the name, from the system clock alone.
void beginEntry(LineBuffer& line, const char* name)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // 100 ns ticks since 1601-01-01 UTC.
    const std::uint64_t ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000ULL;
    const std::int64_t sinceEpoch = std::int64_t(ticks - kTicksFrom1601To1970);
    writeTimestamp(line, sinceEpoch / 10000000, sinceEpoch / 10000 % 1000);
    line.text(" [");
    line.text(kNativeSignalSource);
    line.text("] ");
    line.text(name);
}

// The line, then one line per frame and an empty one.
void writeEntry(HANDLE file, const LineBuffer& line, void* const* frames, int count)
{
    writeAll(file, line.data(), line.size());
    for (int i = 0; i < count; ++i) {
        char text[platform::kStackFrameTextBytes + 1];
        std::size_t size = platform::describeStackFrame(frames[i], text, sizeof(text) - 1);
        text[size++] = '\n';
        writeAll(file, text, size);
    }
    writeAll(file, "\n", 1);
}

// The entry with the stack of the calling thread, the handler's own frames first.
void writeEntryHere(HANDLE file, const LineBuffer& line)
{
    void* frames[kMaxFrames];
    const int count = platform::captureStackFrames(frames, kMaxFrames);
    writeEntry(file, line, frames, count);
}

const char* exceptionName(DWORD code)
{
    for (const ExceptionName& known : kExceptionNames) {
        if (known.code == code) {
            return known.name;
        }
    }
    return "EXCEPTION_UNKNOWN";
}

void exceptionLine(LineBuffer& line, DWORD code)
{
    beginEntry(line, exceptionName(code));
    line.text(" (exception 0x");
    line.hex(code, 8);
    line.text(")\n");
}

// A thread that overflowed its stack has a few pages left for the handler, too few for the entry:
// a thread of its own writes it, with the stack from where the overflow stopped the other.
struct OverflowEntry {
    HANDLE file;
    const CONTEXT* stopped;
};
OverflowEntry g_overflow{};
constexpr SIZE_T kOverflowWriterStackBytes = 256 * 1024;
constexpr DWORD kOverflowWriterWaitMs = 5000;

DWORD WINAPI writeOverflowEntry(void* parameter)
{
    const auto* entry = static_cast<const OverflowEntry*>(parameter);
    LineBuffer line;
    exceptionLine(line, EXCEPTION_STACK_OVERFLOW);
    void* frames[kMaxFrames];
    const int count = platform::captureStackFramesFrom(*entry->stopped, frames, kMaxFrames);
    writeEntry(entry->file, line, frames, count);
    return 0;
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception)
{
    const HANDLE file = g_crashFile.exchange(INVALID_HANDLE_VALUE); // one entry, even when the writing faults
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD code = exception != nullptr && exception->ExceptionRecord != nullptr
                               ? exception->ExceptionRecord->ExceptionCode
                               : 0;
        HANDLE writer = nullptr;
        if (code == EXCEPTION_STACK_OVERFLOW && exception->ContextRecord != nullptr) {
            g_overflow = {file, exception->ContextRecord};
            writer = CreateThread(nullptr, kOverflowWriterStackBytes, &writeOverflowEntry, &g_overflow,
                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        }
        if (writer != nullptr) {
            WaitForSingleObject(writer, kOverflowWriterWaitMs);
            CloseHandle(writer);
        } else {
            LineBuffer line;
            exceptionLine(line, code);
            writeEntryHere(file, line);
        }
    }
    // The filter from before decides; without one the search goes on to the system, which ends the
    // process with the exception's code.
    const LPTOP_LEVEL_EXCEPTION_FILTER previous = g_previousFilter;
    return previous != nullptr ? previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int number)
{
    const HANDLE file = g_crashFile.exchange(INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
        LineBuffer line;
        beginEntry(line, "SIGABRT");
        line.text(" (signal ");
        line.number(number);
        line.text(")\n");
        writeEntryHere(file, line);
    }
    // The C runtime set the default action back before calling this handler; the one from before
    // takes over again. Once this returns, abort() ends the process as it does without a handler.
    const SignalHandler previous = g_previousAbort;
    std::signal(SIGABRT, previous);
    if (previous != SIG_DFL && previous != SIG_IGN && previous != SIG_ERR) {
        previous(number);
    }
}

// Opens the log for appending, created owner-only as the other crash writer makes it. The handle
// is not inherited by child processes, and others may read, write or remove the file meanwhile.
HANDLE openCrashLog(const QString& crashLogPath)
{
    QFile created(crashLogPath);
    if (!core::openPrivateFile(created, QIODevice::WriteOnly | QIODevice::Append)) {
        return INVALID_HANDLE_VALUE;
    }
    created.close();
    return CreateFileW(reinterpret_cast<const wchar_t*>(crashLogPath.utf16()), FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool installFatalSignalHandlers(const QString& crashLogPath)
{
    const HANDLE file = openCrashLog(crashLogPath);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    static bool installed = false;
    if (!installed) {
        installed = true;
        ULONG reserve = kOverflowReserveBytes;
        SetThreadStackGuarantee(&reserve);
        // The module lookup of a frame's text may load what it needs on first use: not inside a
        // handler.
        void* warmUp[1];
        if (platform::captureStackFrames(warmUp, 1) == 1) {
            char text[platform::kStackFrameTextBytes];
            (void)platform::describeStackFrame(warmUp[0], text, sizeof(text));
        }
        g_previousFilter = SetUnhandledExceptionFilter(&onUnhandledException);
        const SignalHandler previous = std::signal(SIGABRT, &onAbort);
        g_previousAbort = previous != SIG_ERR ? previous : SIG_DFL;
    }
    const HANDLE old = g_crashFile.exchange(file);
    if (old != INVALID_HANDLE_VALUE) {
        CloseHandle(old);
    }
    return true;
}

} // namespace norvale::app
