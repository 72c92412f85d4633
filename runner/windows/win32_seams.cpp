/*
 * Wraps two system calls in plain functions and keeps their addresses in one table, built on first
 * use, which callers get by reference and can change.
 */
#include "runner/windows/win32_seams.h"

#include <dwmapi.h>

namespace norvale::runner {

namespace {

HRESULT systemSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    return DwmSetWindowAttribute(window, attribute, value, size);
}

void systemOutputDebugString(LPCWSTR text)
{
    OutputDebugStringW(text);
}

} // namespace

Win32Seams& win32Seams()
{
    static Win32Seams seams{&systemSetWindowAttribute, &systemOutputDebugString};
    return seams;
}

} // namespace norvale::runner
