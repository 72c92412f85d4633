/*
 * Builds the app root and connects the desktop around it to the rest of the program. Providers
 * drive the tray: readiness turning true schedules a set-up, a failed set-up arms a retry timer,
 * and changes of the recording indicator are pushed to the tray controller. Callbacks that may
 * outlive the host hold a weak reference to m_alive, which the destructor drops first.
 * ShortcutLayer stands apart from this: it filters the whole application's events and acts only on
 * keys sent to itself or to widgets inside it.
 */
#include "app/root/desktop_shell_host.h"

#include "app/entry/app_start.h"
#include "app/exit/close_gatekeeper.h"
#include "app/root/app_root.h"
#include "app/root/shell_ready.h"
#include "app/tray/tray_controller.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "platform/async/detach.h"
#include "platform/desktop/window_manager.h"
#include "platform/host/installer_channel.h"
#include "platform/host/installer_listener.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace norvale::app {

namespace {

constexpr qint64 kTrayRetryMs = 60'000;
// The tray's set-up asks the desktop (the session bus, the display server) and waits for its
// answers: a moment after the shell is ready, so that the first screen's frame does not wait too.
constexpr qint64 kTraySetUpDelayMs = 1'000;

} // namespace

// The variable counts by being set, not by its value, so setting it to 0 also turns test mode on.
// An explicit testMode argument wins over it.
DesktopShellHost::DesktopShellHost(QWidget* parent, std::optional<bool> testMode)
    : QWidget(parent), m_testMode(testMode.value_or(qEnvironmentVariableIsSet(kTestModeVariable))),
      m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("desktop-shell-host"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (!m_testMode) {
        platform::WindowManager& window = platform::windowManager();
        // Connected before setPreventClose(true), so that a close request arriving from then on
        // already has a receiver.
        m_closeConnection =
            connect(&window, &platform::WindowManager::closeRequested, this, [this] { onWindowClose(); });
        window.setPreventClose(true);
        // The installer handler is stored outside this object, so it captures a weak reference
        // instead of `this`. Its predicate turns false once the destructor resets m_alive.
        const std::weak_ptr<bool> alive = m_alive;
        platform::setInstallerMethodHandler([alive](const QString& method) {
            platform::detach(QStringLiteral("installer"),
                             onInstallerShutdown(method, [alive] { return !alive.expired(); }));
        });
        // The installer's request: a local socket here on Linux, the host's window on Windows.
        platform::startInstallerListener(
            this, [](const QString& line) { core::logWarn(QStringLiteral("installer"), line); });
    }

    // Created after the handlers above because its constructor already starts the bootstrap.
    m_root = new AppRoot(this);
    layout->addWidget(m_root);

    if (m_testMode) {
        return;
    }
    platform::ProviderContainer& container = platform::providers();
    // Remembers the previous readiness, so that only a change from false to true schedules the
    // set-up and a repeated true does nothing.
    auto lastReady = std::make_shared<bool>(container.read(shellReadyProvider));
    m_readyWatch = container.watch(shellReadyProvider, [this, lastReady](bool ready) {
        const bool was = *lastReady;
        *lastReady = ready;
        if (ready && !was) {
            scheduleTrayInit();
        }
    });
    // Starts empty, so the first value delivered is passed on; after that, a value equal to the
    // last one stops here.
    auto lastIndicator = std::make_shared<std::optional<RecordingIndicator>>();
    m_indicatorWatch =
        container.watch(recordingIndicatorProvider, [lastIndicator](const RecordingIndicator& value) {
            if (*lastIndicator == value) {
                return;
            }
            *lastIndicator = value;
            platform::providers()
                .read(trayControllerProvider)
                ->updateTrayIndicator(value.recording, value.startedAtMs);
        });
    // Covers a shell that was ready before the watch existed and so brings no change from false to
    // true. If it is not ready, this returns at once.
    scheduleTrayInit();
}

DesktopShellHost::~DesktopShellHost()
{
    // From here on, detached work that asks the predicate learns that the host is gone. The timer
    // handles follow, as their callbacks capture `this`.
    m_alive.reset();
    m_trayRetryTimer.reset();
    m_scheduledInit.reset();
    if (!m_testMode) {
        platform::setInstallerMethodHandler({});
        disconnect(m_closeConnection);
        // An exception leaving a destructor would terminate the program, so a failure here is only
        // printed.
        try {
            std::shared_ptr<TrayController> tray = platform::providers().read(trayControllerProvider);
            platform::detach(QStringLiteral("tray.destroy"), tray->destroyTray());
        } catch (...) {
            printConsole(QStringLiteral("tray destroy failed: ") +
                         core::describeError(std::current_exception()));
        }
    }
}

void DesktopShellHost::scheduleTrayInit()
{
    if (m_trayInitStarted || m_trayInitScheduled || !platform::providers().read(shellReadyProvider)) {
        return;
    }
    m_trayInitScheduled = true;
    m_scheduledInit = platform::appClock().startTimer(kTraySetUpDelayMs, [this] {
        m_trayInitScheduled = false;
        initTrayWithRetry();
    });
}

void DesktopShellHost::initTrayWithRetry()
{
    if (m_trayInitStarted) {
        return;
    }
    // Set before the attempt, so that a nested call returns early; the catch block clears it
    // again, or no retry could get past the check above.
    m_trayInitStarted = true;
    std::shared_ptr<TrayController> tray = platform::providers().read(trayControllerProvider);
    const std::weak_ptr<bool> alive = m_alive;
    try {
        tray->initTray(
            [alive] {
                platform::detach(QStringLiteral("tray.exit"),
                                 onTrayExit([alive] { return !alive.expired(); }));
            },
            [] { platform::detach(QStringLiteral("tray.show"), showWindow()); });
    } catch (...) {
        m_trayInitStarted = false;
        printConsole(QStringLiteral("tray init failed, retry in 60s: ") +
                     core::describeError(std::current_exception()));
        m_trayRetryTimer = platform::appClock().startTimer(kTrayRetryMs, [this] {
            m_trayRetryTimer.reset();
            if (!m_trayInitStarted) {
                initTrayWithRetry();
            }
        });
        return;
    }
    // If the shell became ready again during the wait, that attempt can succeed while an older
    // retry is still pending; the retry is dropped here.
    m_trayRetryTimer.reset();
    // Pushes the present state once, so a recording that began before the tray was set up shows
    // without waiting for the next change.
    const RecordingIndicator now = platform::providers().read(recordingIndicatorProvider);
    tray->updateTrayIndicator(now.recording, now.startedAtMs);
}

void DesktopShellHost::onWindowClose()
{
    std::shared_ptr<CloseGatekeeper> gatekeeper = platform::providers().read(closeGatekeeperProvider);
    platform::detach(QStringLiteral("close"), gatekeeper->onCloseRequested());
}

ShortcutLayer::ShortcutLayer(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("shortcut-layer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Installed on the application, so the filter sees a key before the focused descendant does; a
    // filter on this widget alone would miss keys delivered to its children.
    qApp->installEventFilter(this);
}

bool ShortcutLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Other windows keep their keys: isAncestorOf() holds only within one window, so a separate
    // dialog is not covered.
    if (widget == nullptr || (widget != this && !isAncestorOf(widget))) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Drops other bits, such as the keypad one, before the exact comparison below. Control+Shift+Y
    // therefore does not match and passes through.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key->key() == Qt::Key_Y && mods == Qt::ControlModifier) {
        // The bound intent has no action: the key stops here, text fields included.
        if (event->type() == QEvent::KeyPress) {
            // Qt sends a ShortcutOverride ahead of the key press. Both are stopped, but only the
            // press is counted, so one keystroke adds 1, not 2.
            ++m_swallowed;
        }
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace norvale::app
