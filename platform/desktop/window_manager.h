#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace norvale::platform {

// The main window as the application drives it: title bar style, sizes, showing and hiding, focus,
// minimised/maximised state and close interception. The Qt backend drives the host's top-level
// window; tests install FakeWindowManager. Operations may throw when the window is gone.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowManager() override = default;

    // The system title bar is hidden; the application draws its own (window buttons stay usable
    // through minimize/maximize/close below).
    virtual void setTitleBarHidden() = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // Sets width and height without moving the window and without animation.
    virtual void setSize(QSize size) = 0;
    virtual QSize size() const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual void restore() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isFullScreen() const = 0;
    // Starts moving the window with the pointer (a drag on the application's own title bar).
    virtual void startDragging() = 0;

    // With close interception on, every close command of the window (system button, title bar
    // button, window manager) becomes closeRequested() and the window stays open.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    // Asks the window to close, exactly as the system close button does.
    virtual void close() = 0;

Q_SIGNALS:
    void closeRequested();
};

// Information about the displays.
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    // The visible (work-area) size of the primary display in logical pixels; nothing when unknown.
    virtual std::optional<QSize> primaryVisibleSize() const = 0;
    // The device pixel ratio of the application's view; nothing when there is no view.
    virtual std::optional<double> devicePixelRatio() const = 0;
};

// The process-wide instances; tests replace them. Not owned; nullptr restores the Qt backends.
WindowManager& windowManager();
WindowManager* setWindowManager(WindowManager* replacement);
ScreenInfo& screenInfo();
ScreenInfo* setScreenInfo(ScreenInfo* replacement);

// The Qt backend over the host's top-level window (set by the app's entry point).
class QtWindowManager final : public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QObject* parent = nullptr);
    void attach(QWidget* window);
    QWidget* window() const { return m_window; }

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
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return m_preventClose; }
    void close() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& requireWindow() const;

    QPointer<QWidget> m_window;
    bool m_preventClose = false;
};

class QtScreenInfo final : public ScreenInfo {
public:
    std::optional<QSize> primaryVisibleSize() const override;
    std::optional<double> devicePixelRatio() const override;
};

// A window that only records what was asked of it, for tests.
class FakeWindowManager final : public WindowManager {
    Q_OBJECT
public:
    using WindowManager::WindowManager;

    void setTitleBarHidden() override
    {
        record(QStringLiteral("setTitleBarHidden"));
        m_titleBarHidden = true;
    }
    void setMinimumSize(QSize size) override;
    void setSize(QSize size) override;
    QSize size() const override { return m_size; }
    void show() override;
    void hide() override;
    void focus() override { record(QStringLiteral("focus")); }
    void restore() override;
    void minimize() override;
    void maximize() override
    {
        record(QStringLiteral("maximize"));
        m_maximized = true;
    }
    void unmaximize() override
    {
        record(QStringLiteral("unmaximize"));
        m_maximized = false;
    }
    bool isVisible() const override { return m_visible; }
    bool isMinimized() const override { return m_minimized; }
    bool isMaximized() const override { return m_maximized; }
    bool isFullScreen() const override { return m_fullScreen; }
    void startDragging() override { record(QStringLiteral("startDragging")); }
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return m_preventClose; }
    void close() override;

    // What was asked, in order ("setSize 1440x800", "show", ...).
    QStringList calls;
    // When set, the next call of that name throws std::runtime_error with this text.
    void failNext(const QString& call, const QString& message);
    bool closed() const { return m_closed; }
    bool titleBarHidden() const { return m_titleBarHidden; }
    QSize minimumSize() const { return m_minimumSize; }
    void setFullScreenState(bool fullScreen) { m_fullScreen = fullScreen; }
    void setMinimizedState(bool minimized) { m_minimized = minimized; }

private:
    void record(const QString& call);

    QSize m_size{1440, 900};
    QSize m_minimumSize;
    bool m_visible = false;
    bool m_minimized = false;
    bool m_maximized = false;
    bool m_fullScreen = false;
    bool m_preventClose = false;
    bool m_closed = false;
    bool m_titleBarHidden = false;
    QString m_failCall;
    QString m_failMessage;
};

class FakeScreenInfo final : public ScreenInfo {
public:
    std::optional<QSize> visibleSize;
    std::optional<double> ratio = 1.0;
    bool throwOnQuery = false;
    std::optional<QSize> primaryVisibleSize() const override;
    std::optional<double> devicePixelRatio() const override { return ratio; }
};

} // namespace norvale::platform
