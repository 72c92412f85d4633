#include "platform/desktop/windows/host_window_manager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace norvale::platform {

namespace {

// The outer size of a window of `style` whose client area is `client`.
SIZE outerSize(HWND window, SIZE client)
{
    RECT frame{0, 0, client.cx, client.cy};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int physical(int logical, double scale)
{
    return static_cast<int>(std::lround(logical * scale));
}

} // namespace

HostWindowManager::HostWindowManager(std::function<HWND()> view, QObject* parent)
    : WindowManager(parent), m_view(std::move(view))
{
}

HWND HostWindowManager::root() const
{
    HWND view = m_view ? m_view() : nullptr;
    HWND top = view != nullptr ? GetAncestor(view, GA_ROOT) : nullptr;
    // Until the host adopts the view, its ancestor is the message-only window it was made under.
    if (top == nullptr || top == view || !IsWindow(top) || GetParent(view) == HWND_MESSAGE) {
        throw std::runtime_error("the main window is not there");
    }
    return top;
}

double HostWindowManager::scale(HWND window) const
{
    const UINT dpi = GetDpiForWindow(window);
    return dpi == 0 ? 1.0 : dpi / 96.0;
}

std::optional<LRESULT> HostWindowManager::handleTopLevelMessage(HWND window, UINT message, WPARAM wParam,
                                                                LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        if (m_preventClose) {
            Q_EMIT closeRequested();
            return 0;
        }
        return std::nullopt;
    case WM_GETMINMAXINFO: {
        if (!m_minimumSize.isValid()) {
            return std::nullopt;
        }
        const double factor = scale(window);
        const SIZE outer = outerSize(
            window, SIZE{physical(m_minimumSize.width(), factor), physical(m_minimumSize.height(), factor)});
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = outer.cx;
        limits->ptMinTrackSize.y = outer.cy;
        return 0;
    }
    default:
        return std::nullopt;
    }
}

void HostWindowManager::setTitleBarHidden()
{
    HWND window = root();
    // The app draws its own title bar; the frame stays, so the window still resizes at its edges.
    auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    style &= ~static_cast<DWORD>(WS_CAPTION);
    style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The client area grew by the caption's height, with no WM_SIZE for it (the outer size stayed):
    // the view follows it only when told.
    RECT client{};
    GetClientRect(window, &client);
    SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

void HostWindowManager::setMinimumSize(QSize size)
{
    root();
    m_minimumSize = size;
}

void HostWindowManager::setSize(QSize size)
{
    HWND window = root();
    const double factor = scale(window);
    const SIZE outer =
        outerSize(window, SIZE{physical(size.width(), factor), physical(size.height(), factor)});
    // The window keeps its corner where it fits; one that would reach past the work area's right or
    // bottom edge moves left or up, so that it is whole on the screen, frame and all.
    RECT placed{};
    GetWindowRect(window, &placed);
    POINT corner{placed.left, placed.top};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        corner.x = std::max(work.left, std::min(corner.x, work.right - outer.cx));
        corner.y = std::max(work.top, std::min(corner.y, work.bottom - outer.cy));
    }
    SetWindowPos(window, nullptr, corner.x, corner.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

QSize HostWindowManager::size() const
{
    HWND window = root();
    RECT client{};
    GetClientRect(window, &client);
    const double factor = scale(window);
    return QSize(static_cast<int>(std::lround((client.right - client.left) / factor)),
                 static_cast<int>(std::lround((client.bottom - client.top) / factor)));
}

void HostWindowManager::show()
{
    HWND window = root();
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
}

void HostWindowManager::hide()
{
    ShowWindow(root(), SW_HIDE);
}

void HostWindowManager::focus()
{
    HWND window = root();
    SetForegroundWindow(window);
    if (HWND view = m_view()) {
        SetFocus(view);
    }
}

void HostWindowManager::restore()
{
    ShowWindow(root(), SW_RESTORE);
}

void HostWindowManager::minimize()
{
    ShowWindow(root(), SW_MINIMIZE);
}

void HostWindowManager::maximize()
{
    ShowWindow(root(), SW_MAXIMIZE);
}

void HostWindowManager::unmaximize()
{
    HWND window = root();
    if (IsZoomed(window)) {
        ShowWindow(window, SW_RESTORE);
    }
}

bool HostWindowManager::isVisible() const
{
    return IsWindowVisible(root()) != FALSE;
}

bool HostWindowManager::isMinimized() const
{
    return IsIconic(root()) != FALSE;
}

bool HostWindowManager::isMaximized() const
{
    return IsZoomed(root()) != FALSE;
}

bool HostWindowManager::isFullScreen() const
{
    HWND window = root();
    if (IsZoomed(window) || IsIconic(window)) {
        return false;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    RECT frame{};
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) ||
        !GetWindowRect(window, &frame)) {
        return false;
    }
    return EqualRect(&frame, &monitor.rcMonitor) != FALSE;
}

void HostWindowManager::startDragging()
{
    HWND window = root();
    // The view holds the pointer since the press; the system's move loop takes it from here.
    ReleaseCapture();
    PostMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void HostWindowManager::close()
{
    PostMessageW(root(), WM_CLOSE, 0, 0);
}

} // namespace norvale::platform
