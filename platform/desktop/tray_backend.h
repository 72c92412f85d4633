#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace norvale::platform {

// One item of the tray's context menu: `key` identifies it when clicked.
struct TrayMenuItem {
    QString key;
    QString label;
};

// The notification-area icon as the application drives it. Operations throw std::runtime_error
// when the system has no tray or the icon cannot be set. Events: a left click on the icon
// (`clicked`) and a click on a menu item (`menuItemClicked` with its key); the context menu opens
// on a right click by itself.
class TrayBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayBackend() override = default;

    // The icon file, e.g. ".../assets/tray/app_icon.ico"; the icon is shown from the first call on.
    virtual void setIcon(const QString& path) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
    // Removes the icon.
    virtual void destroy() = 0;
    // A balloon over the icon, closed after `timeoutMs`; false when it could not be shown.
    virtual bool showMessage(const QString& title, const QString& body, int timeoutMs) = 0;

Q_SIGNALS:
    void clicked();
    void menuItemClicked(const QString& key);
};

// Notifications shown under the application's name.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Throws when notifications cannot be offered at all.
    virtual void setup(const QString& appName) = 0;
    // Shows a notification under `id`; throws when it cannot be shown.
    virtual void show(const QString& id, const QString& title, const QString& body) = 0;
    // Closes the notification `id`; throws when that fails.
    virtual void close(const QString& id) = 0;
};

// The process-wide instances; tests replace them (not owned; nullptr restores the Qt backends).
TrayBackend& trayBackend();
TrayBackend* setTrayBackend(TrayBackend* replacement);
DesktopNotifier& desktopNotifier();
DesktopNotifier* setDesktopNotifier(DesktopNotifier* replacement);
// The system's own notifier, which desktopNotifier() is unless a test replaced it: on Linux
// notifications over the session bus (linux/dbus_desktop_notifier.h), on Windows the tray's balloon.
DesktopNotifier& systemDesktopNotifier();

// The full path of an asset shipped with the program ("tray/app_icon.ico" → ".../assets/tray/...").
QString assetPath(const QString& relative);

// QSystemTrayIcon with a QMenu whose actions carry the item keys. Without a system tray every
// operation throws.
class QtTrayBackend final : public TrayBackend {
    Q_OBJECT
public:
    explicit QtTrayBackend(QObject* parent = nullptr);
    ~QtTrayBackend() override;
    void setIcon(const QString& path) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<TrayMenuItem>& items) override;
    void destroy() override;
    bool showMessage(const QString& title, const QString& body, int timeoutMs) override;
    QMenu* menu() const { return m_menu.get(); }

private:
    QSystemTrayIcon& requireIcon();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

// Records what was asked; `failing` makes every operation throw (a system without a tray).
class FakeTrayBackend final : public TrayBackend {
    Q_OBJECT
public:
    using TrayBackend::TrayBackend;
    void setIcon(const QString& path) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<TrayMenuItem>& items) override;
    void destroy() override;
    bool showMessage(const QString& title, const QString& body, int timeoutMs) override;

    bool failing = false;
    QStringList calls;
    QString icon;
    QString toolTip;
    QList<TrayMenuItem> menu;
    bool shown = false;

private:
    void check(const QString& call);
};

class FakeDesktopNotifier final : public DesktopNotifier {
public:
    void setup(const QString& appName) override;
    void show(const QString& id, const QString& title, const QString& body) override;
    void close(const QString& id) override;

    bool failSetup = false;
    bool failShow = false;
    QStringList calls;
    QStringList open;
};

} // namespace norvale::platform
