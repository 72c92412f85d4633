// The host window: placement scaled by the monitor's DPI, the title bar following the user's
// theme, the hosted child focused when the window is activated, and the window class living as
// long as a window object does.
#include "runner/windows/win32_window.h"
#include "runner/windows/window_theme.h"
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace norvale::runner;
using test::ScopedSeamRecorder;

namespace {

struct PlacementCase {
    DWORD logPixels;
    // The window asked for, in physical pixels.
    long left, top, width, height;
};

// The DPI is read when a process starts, so each case creates the window in a fresh child. On a
// screen smaller than the window the system holds it to its largest tracking size.
TEST(Win32WindowPlacement, IsScaledByTheDpiOfTheMonitorAndStartsHidden)
{
    const PlacementCase cases[] = {
        {96, 10, 10, 1440, 900},
        {144, 15, 15, 2160, 1350},
    };
    for (const PlacementCase& c : cases) {
        test::ChildResult child;
        {
            test::ScopedLogPixels dpi(c.logPixels);
            child = test::RunSelfAsChild("placement", L"");
        }
        ASSERT_EQ(child.exitCode, 0u) << c.logPixels << ": " << child.output;
        long left = 0, top = 0, width = 0, height = 0, maxWidth = 0, maxHeight = 0;
        int visible = -1;
        ASSERT_EQ(std::sscanf(child.output.c_str(), "%ld %ld %ld %ld visible=%d limit=%ld %ld", &left, &top,
                              &width, &height, &visible, &maxWidth, &maxHeight),
                  7)
            << child.output;
        EXPECT_EQ(left, c.left) << c.logPixels;
        EXPECT_EQ(top, c.top) << c.logPixels;
        EXPECT_EQ(width, std::min(c.width, maxWidth)) << c.logPixels << ": " << child.output;
        EXPECT_EQ(height, std::min(c.height, maxHeight)) << c.logPixels << ": " << child.output;
        EXPECT_EQ(visible, 0) << c.logPixels;
    }
}

struct ThemeCase {
    const char* name;
    std::optional<DWORD> appsUseLightTheme;
    std::optional<BOOL> darkMode;
};

TEST(ApplyThemeFromRegistry, SetsTheDarkTitleBarFromTheUserThemeAndLeavesItWithoutOne)
{
    test::ScopedUserRegistry registry;
    ScopedSeamRecorder seams;
    Win32Window window;
    ASSERT_TRUE(window.CreateWindowAt(L"theme", POINT{10, 10}, SIZE{320, 200}));

    const ThemeCase cases[] = {
        {"dark", 0, TRUE},
        {"light", 1, FALSE},
        {"other value", 2, FALSE},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const ThemeCase& c : cases) {
        registry.SetAppsUseLightTheme(c.appsUseLightTheme);
        ScopedSeamRecorder::attributeCalls().clear();
        ApplyThemeFromRegistry(window.WindowHandle());
        const auto& calls = ScopedSeamRecorder::attributeCalls();
        if (!c.darkMode) {
            EXPECT_TRUE(calls.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].attribute, 20u) << c.name;
        EXPECT_EQ(calls[0].size, sizeof(BOOL)) << c.name;
        EXPECT_EQ(calls[0].value, *c.darkMode) << c.name;
    }
}

TEST(ApplyThemeFromRegistry, RunsAtCreationAndAgainWhenTheSystemColoursChange)
{
    test::ScopedUserRegistry registry;
    ScopedSeamRecorder seams;
    registry.SetAppsUseLightTheme(1);
    Win32Window window;
    ASSERT_TRUE(window.CreateWindowAt(L"theme", POINT{10, 10}, SIZE{320, 200}));
    ASSERT_EQ(ScopedSeamRecorder::attributeCalls().size(), 1u);
    EXPECT_EQ(ScopedSeamRecorder::attributeCalls()[0].value, FALSE);

    registry.SetAppsUseLightTheme(0);
    EXPECT_EQ(SendMessageW(window.WindowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);

    ASSERT_EQ(ScopedSeamRecorder::attributeCalls().size(), 2u);
    EXPECT_EQ(ScopedSeamRecorder::attributeCalls()[1].value, TRUE);
}

// The hosted child gets the keyboard focus when the window is activated, and only then: told that
// it lost the activation to another window, the host leaves the activation and the focus there.
// Focusing the child at that point activated the host again (under wine the program's tray menu,
// opened as the tray took the activation, was closed by the program taking it back).
TEST(Win32WindowActivation, FocusesTheChildWhenActivatedAndLeavesTheActivationToAnotherWindow)
{
    Win32Window window;
    ASSERT_TRUE(window.CreateWindowAt(L"host", POINT{10, 10}, SIZE{320, 200}));
    const HWND host = window.WindowHandle();
    const HWND child = CreateWindowExW(0, L"STATIC", L"content", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    window.SetChildContent(child);
    window.ShowHostWindow();
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 10, 200,
                                       100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);

    SetActiveWindow(host);
    test::PumpMessages();
    EXPECT_EQ(GetActiveWindow(), host);
    EXPECT_EQ(GetFocus(), child);

    SetActiveWindow(other);
    test::PumpMessages();
    ASSERT_EQ(GetActiveWindow(), other);
    // The deactivation as it comes when the activation goes to another program's window, after it.
    SendMessageW(host, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(other));
    test::PumpMessages();
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(GetFocus(), other);
    DestroyWindow(other);
}

TEST(Win32WindowClass, StaysRegisteredWhileAWindowObjectLivesAndGoesWithTheLast)
{
    ASSERT_FALSE(test::HostClassRegistered());
    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    ASSERT_TRUE(first->CreateWindowAt(L"first", POINT{10, 10}, SIZE{320, 200}));
    ASSERT_TRUE(second->CreateWindowAt(L"second", POINT{40, 40}, SIZE{320, 200}));
    EXPECT_TRUE(test::HostClassRegistered());

    // Closed by the system while its object lives: the class stays.
    DestroyWindow(second->WindowHandle());
    EXPECT_EQ(second->WindowHandle(), nullptr);
    EXPECT_TRUE(test::HostClassRegistered());

    first.reset();
    EXPECT_TRUE(test::HostClassRegistered());

    // Created again, then the last object goes with its window.
    ASSERT_TRUE(second->CreateWindowAt(L"second", POINT{40, 40}, SIZE{320, 200}));
    const HWND handle = second->WindowHandle();
    second.reset();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(test::HostClassRegistered());
}

} // namespace

namespace {

// A host window that notes the system commands it gets instead of running them (the system menu
// would hold the test in its own loop).
class CommandRecordingWindow : public Win32Window {
public:
    std::vector<std::pair<WPARAM, LPARAM>> commands;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SYSCOMMAND) {
            commands.emplace_back(wParam & 0xFFF0, lParam);
            return 0;
        }
        return Win32Window::HandleMessage(window, message, wParam, lParam);
    }
};

MSG KeyMessage(HWND target, UINT message, WPARAM key)
{
    MSG msg{};
    msg.hwnd = target;
    msg.message = message;
    msg.wParam = key;
    msg.lParam = message == WM_SYSKEYDOWN ? (LPARAM{1} << 29) | 1 : 1; // Alt down, one repeat
    return msg;
}

} // namespace

// Alt+Space in the hosted content (the engine's own window, which would keep it) opens the host
// window's system menu; other keys, and Alt+Space in another window, are left to their window.
TEST(Win32WindowSystemMenu, AltSpaceInTheContentOpensTheHostWindowsSystemMenu)
{
    CommandRecordingWindow host;
    ASSERT_TRUE(host.CreateWindowAt(L"host", POINT{10, 10}, SIZE{320, 200}));
    const HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                         host.WindowHandle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(content, nullptr);
    host.SetChildContent(content);
    Win32Window other;
    ASSERT_TRUE(other.CreateWindowAt(L"other", POINT{40, 40}, SIZE{320, 200}));

    EXPECT_TRUE(host.ForwardSystemMenuKey(KeyMessage(content, WM_SYSKEYDOWN, VK_SPACE)));
    EXPECT_TRUE(host.ForwardSystemMenuKey(KeyMessage(host.WindowHandle(), WM_SYSKEYDOWN, VK_SPACE)));
    const std::pair<WPARAM, LPARAM> keyMenu{SC_KEYMENU, VK_SPACE};
    EXPECT_EQ(host.commands, (std::vector<std::pair<WPARAM, LPARAM>>{keyMenu, keyMenu}));

    host.commands.clear();
    EXPECT_FALSE(host.ForwardSystemMenuKey(KeyMessage(content, WM_KEYDOWN, VK_SPACE))) << "Space alone";
    EXPECT_FALSE(host.ForwardSystemMenuKey(KeyMessage(content, WM_SYSKEYDOWN, 'F'))) << "Alt+F";
    EXPECT_FALSE(host.ForwardSystemMenuKey(KeyMessage(other.WindowHandle(), WM_SYSKEYDOWN, VK_SPACE)))
        << "another window";
    EXPECT_TRUE(host.commands.empty());
}
