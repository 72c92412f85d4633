// One instance per user on Windows: the lock file is held open without sharing its writing, so a
// second process cannot open it until the first one's handle is gone, whichever way it ends. The
// folder is QS_CORE_INSTANCE_DIR when set, otherwise Norvale under the user's %LOCALAPPDATA%.
#include "qs_core/instance_lock.h"

#include "qs_core/windows/posix_compat.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace norvale::qs_core {

namespace {

std::wstring instanceDirectory()
{
    if (const wchar_t* dir = _wgetenv(L"QS_CORE_INSTANCE_DIR"); dir != nullptr && *dir != L'\0') {
        return dir;
    }
    if (const wchar_t* local = _wgetenv(L"LOCALAPPDATA"); local != nullptr && *local != L'\0') {
        return std::wstring(local) + L"\\Norvale";
    }
    return L".\\Norvale";
}

std::string narrowed(const std::wstring& wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), length, nullptr, nullptr);
    }
    return out;
}

} // namespace

InstanceLockResult acquireInstanceLock(std::string& error)
{
    static std::mutex mutex;
    static HANDLE lock = INVALID_HANDLE_VALUE;
    std::lock_guard guard(mutex);
    if (lock != INVALID_HANDLE_VALUE) {
        return InstanceLockResult::acquired;
    }
    const std::wstring dir = instanceDirectory();
    if (SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr) != ERROR_SUCCESS &&
        GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = "cannot create " + narrowed(dir);
        return InstanceLockResult::failed;
    }
    const std::wstring path = dir + L"\\qs_core.lock";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) {
            return InstanceLockResult::alreadyRunning;
        }
        error = "cannot open " + narrowed(path);
        return InstanceLockResult::failed;
    }
    // The holder's process id, for people looking at the file.
    const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
    DWORD written = 0;
    SetEndOfFile(file);
    WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    lock = file;
    return InstanceLockResult::acquired;
}

} // namespace norvale::qs_core
