/*
 * Drives the notification-area icon through Qt and provides recording fakes for tests.
 * trayBackend() and desktopNotifier() return an installed override before the real object, so
 * their answer can change between calls. In the Qt backend the icon is created by the first
 * operation that needs it, and user clicks come back as signals. showMessage() only uses an icon
 * that is already there, so setIcon() has to come first for a balloon to appear.
 */
#include "platform/desktop/tray_backend.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <stdexcept>

namespace norvale::platform {

namespace {

TrayBackend*& trayOverride()
{
    static TrayBackend* replacement = nullptr;
    return replacement;
}

DesktopNotifier*& notifierOverride()
{
    static DesktopNotifier* replacement = nullptr;
    return replacement;
}

} // namespace

TrayBackend& trayBackend()
{
    if (trayOverride() != nullptr) {
        return *trayOverride();
    }
    static QtTrayBackend* real = new QtTrayBackend(QCoreApplication::instance());
    return *real;
}

TrayBackend* setTrayBackend(TrayBackend* replacement)
{
    return std::exchange(trayOverride(), replacement);
}

DesktopNotifier& desktopNotifier()
{
    if (notifierOverride() != nullptr) {
        return *notifierOverride();
    }
    return systemDesktopNotifier();
}

DesktopNotifier* setDesktopNotifier(DesktopNotifier* replacement)
{
    return std::exchange(notifierOverride(), replacement);
}

// The first existing candidate wins. With the program in /opt/app, tray/app_icon.ico is looked for
// under /opt/app/data/assets/, /opt/app/assets/ and /opt/app/../bundle/data/assets/. When none has
// it, the first of these paths is returned although nothing is there, so the caller meets the
// failure on opening the file.
QString assetPath(const QString& relative)
{
    const QString base = QCoreApplication::applicationDirPath();
    for (const QString& folder : {QStringLiteral("/data/assets/"), QStringLiteral("/assets/"),
                                  QStringLiteral("/../bundle/data/assets/")}) {
        const QString candidate = base + folder + relative;
        if (QFileInfo::exists(candidate)) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return base + QStringLiteral("/data/assets/") + relative;
}

// ---- Qt tray -------------------------------------------------------------------------------------

QtTrayBackend::QtTrayBackend(QObject* parent) : TrayBackend(parent) {}

// Defined here because the header only forward-declares QSystemTrayIcon and QMenu, and the
// unique_ptr members need the complete types to delete them.
QtTrayBackend::~QtTrayBackend() = default;

// Checks for a tray on each call, even when the icon already exists, and connects the click signal
// once per icon.
QSystemTrayIcon& QtTrayBackend::requireIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        throw std::runtime_error("no system tray available");
    }
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        Q_EMIT clicked();
                    }
                });
    }
    return *m_icon;
}

void QtTrayBackend::setIcon(const QString& path)
{
    QSystemTrayIcon& icon = requireIcon();
    const QIcon image(path);
    // A QIcon made from a missing file is not null, hence the separate check. Both tests come
    // before setIcon(), so a bad path leaves the current picture in place.
    if (image.isNull() || !QFileInfo::exists(path)) {
        throw std::runtime_error(("cannot load icon " + path).toStdString());
    }
    icon.setIcon(image);
    icon.show();
}

void QtTrayBackend::setToolTip(const QString& text)
{
    requireIcon().setToolTip(text);
}

void QtTrayBackend::setMenu(const QList<TrayMenuItem>& items)
{
    QSystemTrayIcon& icon = requireIcon();
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("tray-menu"));
    for (const TrayMenuItem& item : items) {
        QAction* action = menu->addAction(item.label);
        action->setData(item.key);
        action->setObjectName(item.key);
        // The lambda outlives the loop and may outlive the caller's list, so it holds its own copy
        // of the key.
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT menuItemClicked(key); });
    }
    // The icon does not own its menu. It gets the new one before the assignment below deletes the
    // old one, so it is not left pointing at a deleted menu.
    icon.setContextMenu(menu.get());
    m_menu = std::move(menu);
}

void QtTrayBackend::destroy()
{
    // The menu's own "退出" comes here from inside the menu's click handling, which goes on using
    // the menu after the action's signal: the icon goes from the tray now, the objects once that
    // handling has returned to the event loop.
    if (m_icon) {
        m_icon->hide();
        m_icon->setContextMenu(nullptr);
        // release() empties the pointer, so deleteLater() is the only deletion, a second destroy()
        // does nothing and a later setIcon() creates a fresh icon.
        m_icon.release()->deleteLater();
    }
    if (m_menu) {
        m_menu->hide();
        m_menu.release()->deleteLater();
    }
}

bool QtTrayBackend::showMessage(const QString& title, const QString& body, int timeoutMs)
{
    if (!m_icon || !QSystemTrayIcon::supportsMessages()) {
        return false;
    }
    m_icon->showMessage(title, body, QSystemTrayIcon::Information, timeoutMs);
    return true;
}

// ---- fakes ---------------------------------------------------------------------------------------

void FakeTrayBackend::check(const QString& call)
{
    // Logged before the throw, so a refused call shows up in calls while the fake's other state
    // stays as it was.
    calls.append(call);
    if (failing) {
        throw std::runtime_error("no system tray available");
    }
}

void FakeTrayBackend::setIcon(const QString& path)
{
    check(QStringLiteral("setIcon ") + QFileInfo(path).fileName());
    icon = QFileInfo(path).fileName();
    shown = true;
}

void FakeTrayBackend::setToolTip(const QString& text)
{
    check(QStringLiteral("setToolTip ") + text);
    toolTip = text;
}

void FakeTrayBackend::setMenu(const QList<TrayMenuItem>& items)
{
    check(QStringLiteral("setMenu"));
    menu = items;
}

void FakeTrayBackend::destroy()
{
    check(QStringLiteral("destroy"));
    shown = false;
}

bool FakeTrayBackend::showMessage(const QString& title, const QString&, int)
{
    calls.append(QStringLiteral("showMessage ") + title);
    return !failing;
}

void FakeDesktopNotifier::setup(const QString& appName)
{
    calls.append(QStringLiteral("setup ") + appName);
    if (failSetup) {
        throw std::runtime_error("no notification service");
    }
}

void FakeDesktopNotifier::show(const QString& id, const QString& title, const QString& body)
{
    calls.append(QStringLiteral("show ") + title + QStringLiteral(" | ") + body);
    if (failShow) {
        throw std::runtime_error("notification refused");
    }
    open.append(id);
}

// Drops each entry with this id, since showing an id twice adds it twice; an unknown id is no
// error.
void FakeDesktopNotifier::close(const QString& id)
{
    calls.append(QStringLiteral("close"));
    open.removeAll(id);
}

} // namespace norvale::platform
