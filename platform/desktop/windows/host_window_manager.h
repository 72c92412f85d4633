#pragma once

// The main window on Windows: the host program's top-level window, which the app's view sits in as
// a child. Sizes are the app's logical pixels, turned into the window's physical pixels by the
// window's DPI. The host hands its window's messages to handleTopLevelMessage() first, which is
// where close interception and the minimum size take effect.

#include "platform/desktop/window_manager.h"

#include <windows.h>

#include <functional>
#include <optional>

namespace norvale::platform {

class HostWindowManager final : public WindowManager {
    Q_OBJECT
public:
    // `view` gives the app's view window; its top-level ancestor is the window driven.
    explicit HostWindowManager(std::function<HWND()> view, QObject* parent = nullptr);

    // What the app does with a message of the top-level window: a result when it handled it.
    std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void setTitleBarHidden() override;
    void setMinimumSize(QSize size) override;
    void setSize(QSize size) override;
    QSize size() const override;
    void show() override;
    void hide() override;
    void focus() override;
    void restore() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    bool isVisible() const override;
    bool isMinimized() const override;
    bool isMaximized() const override;
    bool isFullScreen() const override;
    void startDragging() override;
    void setPreventClose(bool prevent) override { m_preventClose = prevent; }
    bool isPreventClose() const override { return m_preventClose; }
    void close() override;

private:
    // The top-level window; throws when the view has none (not adopted yet, or gone).
    HWND root() const;
    double scale(HWND window) const;

    std::function<HWND()> m_view;
    QSize m_minimumSize;
    bool m_preventClose = false;
};

} // namespace norvale::platform
