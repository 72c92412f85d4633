/*
 * Gives the application one main window and one source of display facts, each a Qt backend unless
 * a test installed its own. The Qt window manager forwards commands to the widget passed to
 * attach(), which has to come first: without a window those commands throw, while the visibility
 * and state queries answer false. As an event filter on that widget, it can also turn a close into
 * closeRequested(). The fakes log a command before changing their own state.
 */
#include "platform/desktop/window_manager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <stdexcept>
#include <utility>

namespace norvale::platform {

namespace {

WindowManager*& windowSlot()
{
    static WindowManager* current = nullptr;
    return current;
}

ScreenInfo*& screenSlot()
{
    static ScreenInfo* current = nullptr;
    return current;
}

QtWindowManager& qtWindowManager()
{
    static auto* instance = new QtWindowManager; // lives for the process, like the window
    return *instance;
}

} // namespace

WindowManager& windowManager()
{
    WindowManager* current = windowSlot();
    return current != nullptr ? *current : qtWindowManager();
}

WindowManager* setWindowManager(WindowManager* replacement)
{
    return std::exchange(windowSlot(), replacement);
}

ScreenInfo& screenInfo()
{
    static QtScreenInfo qtScreen;
    ScreenInfo* current = screenSlot();
    return current != nullptr ? *current : qtScreen;
}

ScreenInfo* setScreenInfo(ScreenInfo* replacement)
{
    return std::exchange(screenSlot(), replacement);
}

// ---- Qt backend ----------------------------------------------------------------------------------

QtWindowManager::QtWindowManager(QObject* parent) : WindowManager(parent) {}

// Moves the event filter along with the window, so a window given up earlier no longer has its
// closes intercepted; nullptr just detaches. The prevent-close flag carries over.
void QtWindowManager::attach(QWidget* window)
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

QWidget& QtWindowManager::requireWindow() const
{
    // The QPointer turns null when the widget is destroyed, so a window that is gone counts as one
    // never attached.
    if (!m_window) {
        throw std::runtime_error("the main window is not attached");
    }
    return *m_window;
}

void QtWindowManager::setTitleBarHidden()
{
    QWidget& window = requireWindow();
    // Read before the flag changes, since afterwards the window is hidden either way. A window
    // that was hidden stays hidden.
    const bool wasVisible = window.isVisible();
    window.setWindowFlag(Qt::FramelessWindowHint, true);
    if (wasVisible) {
        window.show(); // changing flags hides a shown window
    }
}

void QtWindowManager::setMinimumSize(QSize size)
{
    requireWindow().setMinimumSize(size);
}

// Qt keeps the result within the minimum size: with a minimum of 1000x600, asking for 800x700
// gives 1000x700.
void QtWindowManager::setSize(QSize size)
{
    requireWindow().resize(size);
}

QSize QtWindowManager::size() const
{
    return requireWindow().size();
}

void QtWindowManager::show()
{
    requireWindow().show();
}

void QtWindowManager::hide()
{
    requireWindow().hide();
}

void QtWindowManager::focus()
{
    QWidget& window = requireWindow();
    window.raise();
    window.activateWindow();
}

void QtWindowManager::restore()
{
    QWidget& window = requireWindow();
    // Clears only the minimised bit, so a window minimised from the maximised state comes back
    // maximised, where showNormal() would drop both.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}

void QtWindowManager::minimize()
{
    requireWindow().showMinimized();
}

void QtWindowManager::maximize()
{
    requireWindow().showMaximized();
}

void QtWindowManager::unmaximize()
{
    requireWindow().showNormal();
}

bool QtWindowManager::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool QtWindowManager::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

bool QtWindowManager::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

bool QtWindowManager::isFullScreen() const
{
    return m_window && m_window->isFullScreen();
}

void QtWindowManager::startDragging()
{
    QWidget& window = requireWindow();
    // The widget has no native window until it is first shown or otherwise created; a drag before
    // that is ignored.
    if (QWindow* handle = window.windowHandle()) {
        handle->startSystemMove();
    }
}

void QtWindowManager::setPreventClose(bool prevent)
{
    m_preventClose = prevent;
}

// Goes through eventFilter() like the system button, so with interception on it only leads to
// closeRequested(); to really close, turn interception off first.
void QtWindowManager::close()
{
    requireWindow().close();
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        // QWidget::close() looks at the accepted flag, and a close event starts out accepted:
        // without ignore() the window would still be hidden. Returning true keeps the event from
        // the window's own handler.
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return WindowManager::eventFilter(watched, event);
}

std::optional<QSize> QtScreenInfo::primaryVisibleSize() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screen->availableSize();
}

std::optional<double> QtScreenInfo::devicePixelRatio() const
{
    const auto windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty()) {
        return std::nullopt;
    }
    return windows.first()->devicePixelRatio();
}

// ---- fakes ---------------------------------------------------------------------------------------

void FakeWindowManager::record(const QString& call)
{
    calls.append(call);
    // The first word is the method name: "setSize 1440x800" matches a failure set for "setSize".
    const QString name = call.section(QLatin1Char(' '), 0, 0);
    if (!m_failCall.isEmpty() && name == m_failCall) {
        // Cleared before the throw, so the failure happens once; calls with other names leave it
        // waiting.
        m_failCall.clear();
        throw std::runtime_error(m_failMessage.toStdString());
    }
}

void FakeWindowManager::failNext(const QString& call, const QString& message)
{
    m_failCall = call;
    m_failMessage = message;
}

void FakeWindowManager::setMinimumSize(QSize size)
{
    record(QStringLiteral("setMinimumSize %1x%2").arg(size.width()).arg(size.height()));
    m_minimumSize = size;
}

void FakeWindowManager::setSize(QSize size)
{
    record(QStringLiteral("setSize %1x%2").arg(size.width()).arg(size.height()));
    m_size = size;
}

void FakeWindowManager::show()
{
    record(QStringLiteral("show"));
    m_visible = true;
}

void FakeWindowManager::hide()
{
    record(QStringLiteral("hide"));
    m_visible = false;
}

void FakeWindowManager::restore()
{
    record(QStringLiteral("restore"));
    m_minimized = false;
}

void FakeWindowManager::minimize()
{
    record(QStringLiteral("minimize"));
    m_minimized = true;
}

void FakeWindowManager::setPreventClose(bool prevent)
{
    record(prevent ? QStringLiteral("setPreventClose on") : QStringLiteral("setPreventClose off"));
    m_preventClose = prevent;
}

// The call is logged even when intercepted; closed() turns true only with interception off.
void FakeWindowManager::close()
{
    record(QStringLiteral("close"));
    if (m_preventClose) {
        Q_EMIT closeRequested();
    } else {
        m_closed = true;
        m_visible = false;
    }
}

std::optional<QSize> FakeScreenInfo::primaryVisibleSize() const
{
    if (throwOnQuery) {
        throw std::runtime_error("screen query failed");
    }
    return visibleSize;
}

} // namespace norvale::platform
