/*
 * Builds a themed top-level window and hands its ownership to the caller.
 */
#include "support/themed_window.h"

#include "kit/app_theme.h"
#include "support/harness.h"

namespace norvale::test {

std::unique_ptr<QWidget> themedWindow(int width, int height)
{
    auto window = std::make_unique<QWidget>();
    kit::applyAppTheme(window.get());
    window->resize(width, height);
    window->show();
    window->activateWindow();
    // Activation is reported through the event loop, so it runs until then, for 2000 ms at most.
    runUntil([&] { return window->isActiveWindow(); }, 2000);
    return window;
}

} // namespace norvale::test
