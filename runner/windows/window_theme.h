#pragma once

#include <windows.h>

namespace norvale::runner {

// The attribute that turns a window's title bar dark. Recent SDKs name it
// DWMWA_USE_IMMERSIVE_DARK_MODE; the mingw-w64 headers do not have it.
inline constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// Follows the user's app theme: "AppsUseLightTheme" 0 gives `window` a dark title bar, any other
// value a light one. When the value cannot be read the title bar is left as it is.
void ApplyThemeFromRegistry(HWND window);

} // namespace norvale::runner
