#pragma once

// The outermost component: the app root inside it, and the desktop around it. It turns the
// window's close command into the close decision, takes the installer's shutdown request, sets up
// the tray a second after the shell is ready (retrying every 60 s) and keeps the tray's recording
// image in step with the live meeting. In test mode it touches nothing of the desktop.

#include "platform/async/clock.h"
#include "platform/async/stream.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace norvale::app {

class AppRoot;

class DesktopShellHost : public QWidget {
    Q_OBJECT
public:
    // `testMode`: none reads the toolkit's test-mode variable.
    explicit DesktopShellHost(QWidget* parent = nullptr, std::optional<bool> testMode = std::nullopt);
    ~DesktopShellHost() override;

    // One attempt to set up the tray; a failure schedules the next one in 60 s.
    void initTrayWithRetry();

    AppRoot* appRoot() const { return m_root; }
    bool testMode() const { return m_testMode; }
    bool trayInitStarted() const { return m_trayInitStarted; }
    bool retryPending() const { return m_trayRetryTimer != nullptr; }

private:
    void onWindowClose();
    void scheduleTrayInit();

    bool m_testMode;
    bool m_trayInitStarted = false;
    bool m_trayInitScheduled = false;
    std::unique_ptr<platform::TimerHandle> m_trayRetryTimer;
    std::unique_ptr<platform::TimerHandle> m_scheduledInit;
    std::shared_ptr<bool> m_alive;
    AppRoot* m_root = nullptr;
    platform::Subscription m_readyWatch;
    platform::Subscription m_indicatorWatch;
    QMetaObject::Connection m_closeConnection;
};

// Swallows Control+Y (with or without key repeat) as an intent with no action: nothing below sees it.
class ShortcutLayer : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutLayer(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    int swallowed() const { return m_swallowed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_child;
    int m_swallowed = 0;
};

} // namespace norvale::app
