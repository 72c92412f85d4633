#pragma once

#include <QSize>

namespace norvale::app {

// The main window's size before the display is taken into account, in logical pixels.
inline constexpr QSize kDefaultWindowSize{1440, 800};
inline constexpr QSize kMinimumWindowSize{1024, 600};

// The default size limited per side to the visible size less 10; the default itself when the
// visible size, or what is left of it, is not positive on both sides.
QSize clampWindowSize(QSize visibleSize);

// The window's first size from the primary display's visible size (through screenInfo()), logged
// under "boot". Falls back to the default when the size is missing, not positive or the query
// fails. Never throws.
QSize computeInitialWindowSize();

} // namespace norvale::app
