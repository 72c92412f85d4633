/*
 * Starts copies of this test program, swaps system state for the length of a test and watches what
 * the host window does. `RunSelfAsChild` passes a mode through the environment, the copy's
 * `RunChildMode` prints its findings, and the parent reads them from a pipe. The scoped classes
 * put their state in place in the constructor and take it back in the destructor. What the
 * recorders and the hook see goes into function-local statics, because their callbacks are plain
 * functions without a context argument; those results are therefore shared by the whole process
 * and start afresh with each new recorder or counter.
 */
#include "win32_test_support.h"

#include "runner/windows/command_line.h"
#include "runner/windows/win32_window.h"

#include <cstdio>
#include <cstring>

namespace norvale::runner::test {

namespace {

constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void WriteOut(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

// Two digits per byte, so "a b" becomes "612062" and spaces, quotes or non-ASCII text cannot
// disturb the line format.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a byte from 0x80 up would otherwise be negative and index before the
    // digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each argument as hexadecimal UTF-8 on a line of its own.
int PrintArguments()
{
    std::string out;
    for (const std::string& argument : ReadCommandLineArguments()) {
        // The brackets keep an empty argument visible, as "[]".
        out += "[" + Hex(argument) + "]\n";
    }
    WriteOut(out);
    return 0;
}

// The outer rectangle of the main window as it is created.
int PrintPlacement()
{
    Win32Window window;
    if (!window.CreateWindowAt(L"Norvale", POINT{10, 10}, SIZE{1440, 900})) {
        return 2;
    }
    RECT frame{};
    GetWindowRect(window.WindowHandle(), &frame);
    // The system holds a window within its largest tracking size, which follows the screen.
    char line[160];
    // The placement test reads this line with sscanf and expects seven numbers, so the order and
    // the literal words must change on both sides together.
    std::snprintf(line, sizeof(line), "%ld %ld %ld %ld visible=%d limit=%d %d\n", frame.left, frame.top,
                  frame.right - frame.left, frame.bottom - frame.top,
                  IsWindowVisible(window.WindowHandle()) ? 1 : 0, GetSystemMetrics(SM_CXMAXTRACK),
                  GetSystemMetrics(SM_CYMAXTRACK));
    WriteOut(line);
    return 0;
}

// A missing value comes back as nullopt, which `WriteDword` turns into a removal; what was absent
// before a test is absent again after it.
std::optional<DWORD> ReadDword(HKEY root, const wchar_t* key, const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

void WriteDword(HKEY root, const wchar_t* key, const wchar_t* name, std::optional<DWORD> value)
{
    if (!value) {
        RegDeleteKeyValueW(root, key, name);
        return;
    }
    RegSetKeyValueW(root, key, name, REG_DWORD, &*value, sizeof(DWORD));
}

HRESULT RecordAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    // Only a value of BOOL size is copied; for another size the entry keeps FALSE and the recorded
    // size tells the difference.
    BOOL flag = FALSE;
    if (size == sizeof(BOOL)) {
        std::memcpy(&flag, value, sizeof(BOOL));
    }
    ScopedSeamRecorder::attributeCalls().push_back({attribute, size, flag});
    return S_OK;
}

void RecordDebugLine(LPCWSTR text)
{
    ScopedSeamRecorder::debugLines().emplace_back(text);
}

int& ShowCount()
{
    static int count = 0;
    return count;
}

int& CreatedCount()
{
    static int count = 0;
    return count;
}

// Compares the class name, so child controls and other windows on the thread are not counted.
bool IsHostWindow(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return std::wcscmp(name, Win32Window::kClassName) == 0;
}

// The system calls this before a sent message reaches its window procedure. Posted messages do not
// pass through this kind of hook.
LRESULT CALLBACK WatchMessages(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent->message == WM_SHOWWINDOW && sent->wParam == TRUE && IsHostWindow(sent->hwnd)) {
            ++ShowCount();
        }
        if (sent->message == WM_CREATE && IsHostWindow(sent->hwnd)) {
            ++CreatedCount();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

std::optional<int> RunChildMode(const char* mode)
{
    if (mode == nullptr) {
        return std::nullopt;
    }
    if (std::strcmp(mode, "arguments") == 0) {
        return PrintArguments();
    }
    if (std::strcmp(mode, "placement") == 0) {
        return PrintPlacement();
    }
    // An unknown mode ends with a code of its own instead of nullopt, which would make the child
    // run the whole test suite.
    return 3;
}

ChildResult RunSelfAsChild(const char* mode, const std::wstring& arguments)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\" " + arguments;

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ChildResult result;
    result.exitCode = 255;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return result;
    }
    // The child needs the write end alone, so the read end is taken out of the inheritance.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    SetEnvironmentVariableA(kChildModeVariable, mode);
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The child has its copy of the environment by now; removing the variable keeps it from later
    // child processes.
    SetEnvironmentVariableA(kChildModeVariable, nullptr);
    // The parent's copy must go before the read loop: while a write end is open, ReadFile waits
    // for more and never reports the end of the pipe.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        // Output is drained before the wait, since a child blocked on a full pipe would never
        // exit.
        while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
            result.output.append(buffer, got);
        }
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return result;
}

ScopedLogPixels::ScopedLogPixels(DWORD dpi)
    : m_lock(CreateMutexW(nullptr, FALSE, L"NorvaleWin32TestsLogPixels"))
{
    // The lock comes before the read, or another holder's temporary DPI could be saved as the
    // earlier value.
    WaitForSingleObject(m_lock, INFINITE);
    m_previous = ReadDword(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels");
    WriteDword(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", dpi);
}

ScopedLogPixels::~ScopedLogPixels()
{
    // Restored while the lock is still held, so the next holder reads the real earlier value.
    WriteDword(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", m_previous);
    ReleaseMutex(m_lock);
    CloseHandle(m_lock);
}

ScopedUserRegistry::ScopedUserRegistry()
    : m_path(L"Software\\NorvaleWin32Tests\\" + std::to_wstring(GetCurrentProcessId()))
{
    RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                    nullptr);
    // From here on HKEY_CURRENT_USER leads to the private key, for the code under test too. The
    // process id in the path keeps test programs running side by side apart.
    RegOverridePredefKey(HKEY_CURRENT_USER, m_key);
}

ScopedUserRegistry::~ScopedUserRegistry()
{
    // The override goes first; with it in place, the path to delete would be looked up inside the
    // private key.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(m_key);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
}

void ScopedUserRegistry::SetAppsUseLightTheme(std::optional<DWORD> value)
{
    if (value) {
        RegSetKeyValueW(m_key, kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &*value, sizeof(DWORD));
    } else {
        RegDeleteKeyValueW(m_key, kPersonalizeKey, L"AppsUseLightTheme");
    }
}

ScopedSeamRecorder::ScopedSeamRecorder() : m_previous(win32Seams())
{
    attributeCalls().clear();
    debugLines().clear();
    win32Seams() = Win32Seams{&RecordAttribute, &RecordDebugLine};
}

ScopedSeamRecorder::~ScopedSeamRecorder()
{
    win32Seams() = m_previous;
}

std::vector<ScopedSeamRecorder::AttributeCall>& ScopedSeamRecorder::attributeCalls()
{
    static std::vector<AttributeCall> calls;
    return calls;
}

std::vector<std::wstring>& ScopedSeamRecorder::debugLines()
{
    static std::vector<std::wstring> lines;
    return lines;
}

ScopedShowCounter::ScopedShowCounter()
{
    ShowCount() = 0;
    CreatedCount() = 0;
    m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &WatchMessages, nullptr, GetCurrentThreadId());
}

ScopedShowCounter::~ScopedShowCounter()
{
    UnhookWindowsHookEx(m_hook);
}

int ScopedShowCounter::shows() const
{
    return ShowCount();
}

int ScopedShowCounter::created() const
{
    return CreatedCount();
}

void PumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool HostClassRegistered()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::kClassName, &windowClass) != 0;
}

} // namespace norvale::runner::test
