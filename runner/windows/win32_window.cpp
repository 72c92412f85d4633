/*
 * Creates, sizes and tears down a native window and routes its messages to the object that owns
 * it. CreateWindowAt hands `this` to CreateWindowExW; WindowProcedure stores it in the window's
 * user data at WM_NCCREATE and from then on calls HandleMessage on it. The object count and the
 * registration flag are shared by all windows with no lock, so create and destroy windows on one
 * thread. Destruction can start in DestroyWindowNow or with WM_DESTROY; each leads into the other,
 * and clearing the handle ends the cycle.
 */
#include "runner/windows/win32_window.h"

#include "runner/windows/resource.h"
#include "runner/windows/window_theme.h"

#include <shellscalingapi.h>

namespace norvale::runner {

namespace {

// Counts Win32Window objects, not open windows: an object whose window is closed still keeps the
// class registered.
int liveWindowCount = 0;
bool classRegistered = false;

void RegisterWindowClass(WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    // Without a class brush the system erases nothing, so the hosted child has to paint the client
    // area.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = Win32Window::kClassName;
    RegisterClassExW(&windowClass);
}

// The monitor's effective DPI (shcore's per-monitor query where the system has it, the screen's
// DPI otherwise).
UINT MonitorDpi(HMONITOR monitor)
{
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    // Stays 0 when the library, the function or the query fails, which leads to the screen's DPI
    // below.
    UINT dpi = 0;
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        if (auto query = reinterpret_cast<GetDpiForMonitorFn>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))) {
            UINT dpiY = 0;
            if (FAILED(query(monitor, MDT_EFFECTIVE_DPI, &dpi, &dpiY))) {
                dpi = 0;
            }
        }
        FreeLibrary(shcore);
    }
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

// Lets the non-client area follow the DPI on systems that have EnableNonClientDpiScaling.
void EnableNonClientScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (user32 == nullptr) {
        return;
    }
    using EnableFn = BOOL(WINAPI*)(HWND);
    if (auto enable = reinterpret_cast<EnableFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
        enable(window);
    }
    FreeLibrary(user32);
}

// The fraction is cut off toward zero: 1280 at scale 1.5 gives 1920, and 10 at 1.25 gives 12.
int Scaled(LONG logical, double scale)
{
    return static_cast<int>(logical * scale);
}

} // namespace

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Counted down first, so that the last object finds 0 in DestroyWindowNow and unregisters the
    // class. The derived part is already gone here, so only the base DestroyContent runs; a
    // derived class must release its content in its own destructor.
    --liveWindowCount;
    DestroyWindowNow();
}

bool Win32Window::CreateWindowAt(const std::wstring& title, POINT origin, SIZE size)
{
    DestroyWindowNow();
    if (!classRegistered) {
        RegisterWindowClass(&Win32Window::WindowProcedure);
        classRegistered = true;
    }
    // 96 DPI is scale 1: on a monitor at 144 DPI the factor is 1.5, and a size of 800 by 600
    // becomes 1200 by 900.
    const double scale = MonitorDpi(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST)) / 96.0;
    HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, Scaled(origin.x, scale),
                                  Scaled(origin.y, scale), Scaled(size.cx, scale), Scaled(size.cy, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        return false;
    }
    ApplyThemeFromRegistry(window);
    // If this returns false the window still exists, and its handle stays set until
    // DestroyWindowNow.
    return CreateContent();
}

void Win32Window::DestroyWindowNow()
{
    // DestroyWindow below sends WM_DESTROY before it returns, and that handler calls this method
    // again. An override of DestroyContent must therefore tolerate a second run.
    DestroyContent();
    if (m_windowHandle != nullptr) {
        DestroyWindow(m_windowHandle);
        m_windowHandle = nullptr;
    }
    if (liveWindowCount == 0) {
        UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

void Win32Window::SetChildContent(HWND child)
{
    m_childContent = child;
    SetParent(child, m_windowHandle);
    // Read after SetParent because a child's position counts from its parent's client area.
    const RECT frame = ClientArea();
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child);
}

void Win32Window::SetQuitOnClose(bool quitOnClose)
{
    m_quitOnClose = quitOnClose;
}

bool Win32Window::ShowHostWindow()
{
    return ShowWindow(m_windowHandle, SW_SHOWNORMAL) != 0;
}

bool Win32Window::ForwardSystemMenuKey(const MSG& message) const
{
    // WM_SYSKEYDOWN of the space bar is Alt+Space (F10 alone is the other system key).
    if (m_windowHandle == nullptr || message.message != WM_SYSKEYDOWN || message.wParam != VK_SPACE ||
        (message.hwnd != m_windowHandle && IsChild(m_windowHandle, message.hwnd) == FALSE)) {
        return false;
    }
    // HandleMessage passes the command on to DefWindowProcW, where the space character selects the
    // system menu.
    SendMessageW(m_windowHandle, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    return true;
}

RECT Win32Window::ClientArea() const
{
    RECT frame{};
    GetClientRect(m_windowHandle, &frame);
    return frame;
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared before the call below, so that it releases the content without destroying this
        // window a second time. A close by the user reaches the teardown only through here.
        m_windowHandle = nullptr;
        DestroyWindowNow();
        if (m_quitOnClose) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_DPICHANGED: {
        // The suggested rectangle is already scaled for the new DPI. If the size changes, a
        // WM_SIZE follows and refits the child.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Sizes also arrive while the window is being created, before there is a child.
        if (m_childContent != nullptr) {
            const RECT frame = ClientArea();
            MoveWindow(m_childContent, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Only on being activated: focusing the child while another window takes the activation
        // would activate this window again.
        if (m_childContent != nullptr && LOWORD(wParam) != WA_INACTIVE) {
            SetFocus(m_childContent);
        }
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyThemeFromRegistry(window);
        return 0;
    default:
        return DefWindowProcW(m_windowHandle, message, wParam, lParam);
    }
}

bool Win32Window::CreateContent()
{
    return true;
}

void Win32Window::DestroyContent() {}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Non-client scaling has to be enabled while WM_NCCREATE is handled; later is too late.
        EnableNonClientScaling(window);
        // Set here because further messages reach HandleMessage before CreateWindowExW returns.
        self->m_windowHandle = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wParam, lParam);
    }
    // Messages sent ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet.
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace norvale::runner
