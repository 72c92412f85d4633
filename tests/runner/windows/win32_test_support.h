#pragma once

// Helpers of the Win32 tests: child processes of this test program, a private HKEY_CURRENT_USER,
// the display DPI of a child, the seams, a count of the host windows shown, message pumping.

#include "runner/windows/win32_seams.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace norvale::runner::test {

// The environment variable that makes this program run one child mode instead of the tests.
inline constexpr const char* kChildModeVariable = "NORVALE_WIN32_CHILD";

// Runs the child mode `mode` (nullopt: not a child).
std::optional<int> RunChildMode(const char* mode);

struct ChildResult {
    DWORD exitCode = 0;
    std::string output;
};

// Starts this program again as `mode` with `arguments` after its path on the command line and
// returns what it wrote to standard output.
ChildResult RunSelfAsChild(const char* mode, const std::wstring& arguments);

// Sets the display DPI ("LogPixels") that processes started from now on see, and puts the
// earlier value back when gone. Other test programs share the wine prefix, so one holder at a time.
class ScopedLogPixels {
public:
    explicit ScopedLogPixels(DWORD dpi);
    ~ScopedLogPixels();
    ScopedLogPixels(const ScopedLogPixels&) = delete;
    ScopedLogPixels& operator=(const ScopedLogPixels&) = delete;

private:
    HANDLE m_lock = nullptr;
    std::optional<DWORD> m_previous;
};

// HKEY_CURRENT_USER of this process points at an empty private key while it lives.
class ScopedUserRegistry {
public:
    ScopedUserRegistry();
    ~ScopedUserRegistry();
    ScopedUserRegistry(const ScopedUserRegistry&) = delete;
    ScopedUserRegistry& operator=(const ScopedUserRegistry&) = delete;

    // Writes "AppsUseLightTheme" (nullopt: removes it).
    void SetAppsUseLightTheme(std::optional<DWORD> value);

private:
    std::wstring m_path;
    HKEY m_key = nullptr;
};

// Records the window attributes set and the debugger lines written while it lives.
class ScopedSeamRecorder {
public:
    struct AttributeCall {
        DWORD attribute;
        DWORD size;
        BOOL value;
    };
    ScopedSeamRecorder();
    ~ScopedSeamRecorder();
    ScopedSeamRecorder(const ScopedSeamRecorder&) = delete;
    ScopedSeamRecorder& operator=(const ScopedSeamRecorder&) = delete;

    static std::vector<AttributeCall>& attributeCalls();
    static std::vector<std::wstring>& debugLines();

private:
    Win32Seams m_previous;
};

// Counts WM_SHOWWINDOW (shown) messages of host windows on this thread while it lives.
class ScopedShowCounter {
public:
    ScopedShowCounter();
    ~ScopedShowCounter();
    ScopedShowCounter(const ScopedShowCounter&) = delete;
    ScopedShowCounter& operator=(const ScopedShowCounter&) = delete;

    int shows() const;
    int created() const;

private:
    HHOOK m_hook = nullptr;
};

// Dispatches the messages waiting for this thread.
void PumpMessages();

// Whether the host window class is registered right now.
bool HostClassRegistered();

} // namespace norvale::runner::test
