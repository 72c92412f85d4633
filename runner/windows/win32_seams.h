#pragma once

#include <windows.h>

namespace norvale::runner {

// The few system calls whose effect the tests cannot read back from the system: the window's
// desktop-composition attribute and the debugger output. Tests swap them and restore them after.
struct Win32Seams {
    HRESULT (*setWindowAttribute)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
    void (*outputDebugString)(LPCWSTR text);
};

// The process-wide seams; they start as the system's DwmSetWindowAttribute and OutputDebugStringW.
Win32Seams& win32Seams();

} // namespace norvale::runner
