/*
 * Reads the user's light-theme setting from the registry and hands its inverse to the window
 * through the replaceable call in win32Seams().
 */
#include "runner/windows/window_theme.h"

#include "runner/windows/win32_seams.h"

namespace norvale::runner {

namespace {

constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* kLightThemeValue = L"AppsUseLightTheme";

} // namespace

void ApplyThemeFromRegistry(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light,
                     &size) != ERROR_SUCCESS) {
        return;
    }
    // The registry says light, the attribute means dark: 0 becomes TRUE, 1 becomes FALSE.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    win32Seams().setWindowAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

} // namespace norvale::runner
