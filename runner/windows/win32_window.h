#pragma once

#include <windows.h>

#include <string>

namespace norvale::runner {

// A top-level window of the class HOST_WIN32_WINDOW: created hidden at a position and size given in
// logical units and scaled by the DPI of the monitor it starts on, with a dark or light title bar
// after the user's theme, hosting one child window that fills its client area. The class is
// registered by the first creation and unregistered once the last window object is gone.
class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, hidden (a window made earlier by this object goes first), then runs the
    // creation step. False when the window cannot be created or the creation step fails.
    bool CreateWindowAt(const std::wstring& title, POINT origin, SIZE size);
    // Runs the destruction step and destroys the window when there is one.
    void DestroyWindowNow();
    // Makes `child` the hosted content: parented to this window, filling the client area, focused.
    void SetChildContent(HWND child);
    // With it set, the window's destruction ends the thread's message loop (exit code 0).
    void SetQuitOnClose(bool quitOnClose);
    // Shows the window normally; returns whether it was visible before.
    bool ShowHostWindow();
    RECT ClientArea() const;
    HWND WindowHandle() const { return m_windowHandle; }
    // Alt+Space in the hosted content (a key message taken from the thread's queue) opens this
    // window's system menu, as in any Windows program: the content's own window would keep the keys.
    // True when `message` was that and is not to be dispatched.
    bool ForwardSystemMenuKey(const MSG& message) const;

    static constexpr const wchar_t* kClassName = L"HOST_WIN32_WINDOW";

protected:
    // Every message after WM_NCCREATE comes here.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Runs right after the window exists; false fails the creation.
    virtual bool CreateContent();
    // Runs first whenever the window is destroyed.
    virtual void DestroyContent();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_windowHandle = nullptr;
    HWND m_childContent = nullptr;
    bool m_quitOnClose = false;
};

} // namespace norvale::runner
