#include "platform/desktop/tray_backend.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");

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
    static QtDesktopNotifier real;
    return real;
}

DesktopNotifier* setDesktopNotifier(DesktopNotifier* replacement)
{
    return std::exchange(notifierOverride(), replacement);
}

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

QtTrayBackend::~QtTrayBackend() = default;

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
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT menuItemClicked(key); });
    }
    icon.setContextMenu(menu.get());
    m_menu = std::move(menu);
}

void QtTrayBackend::destroy()
{
    if (m_icon) {
        m_icon->hide();
        m_icon.reset();
    }
    m_menu.reset();
}

bool QtTrayBackend::showMessage(const QString& title, const QString& body, int timeoutMs)
{
    if (!m_icon || !QSystemTrayIcon::supportsMessages()) {
        return false;
    }
    m_icon->showMessage(title, body, QSystemTrayIcon::Information, timeoutMs);
    return true;
}

// ---- notifications -------------------------------------------------------------------------------

namespace {

constexpr int kBusTimeoutMs = 2000;

} // namespace

QtDesktopNotifier::QtDesktopNotifier() : m_calls(std::make_unique<QObject>()) {}

QtDesktopNotifier::QtDesktopNotifier(const QDBusConnection& bus)
    : m_connection(bus), m_calls(std::make_unique<QObject>())
{
}

QtDesktopNotifier::~QtDesktopNotifier() = default;

QDBusConnection QtDesktopNotifier::bus() const
{
    return m_connection ? *m_connection : QDBusConnection::sessionBus();
}

void QtDesktopNotifier::setup(const QString& appName)
{
    m_appName = appName;
    QDBusConnection connection = bus();
    if (!connection.isConnected() || connection.interface() == nullptr) {
        m_service = Service::absent;
        return;
    }
    // Until the bus answers, notifications go to the service and fall back to a balloon if it
    // is not there.
    m_service = Service::unknown;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                       QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
        << kNotifyService;
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(ask, kBusTimeoutMs), m_calls.get());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, m_calls.get(), [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<bool> reply = *call;
            if (m_service == Service::unknown) {
                m_service = reply.isValid() && reply.value() ? Service::present : Service::absent;
            }
        });
}

void QtDesktopNotifier::show(const QString& id, const QString& title, const QString& body)
{
    if (m_service == Service::absent) {
        if (!trayBackend().showMessage(title, body, 60000)) {
            throw std::runtime_error("neither desktop notifications nor tray balloons are available");
        }
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService, QStringLiteral("Notify"));
    call << m_appName << uint(0) << QString() << title << body << QStringList() << QVariantMap()
         << int(60000);
    m_waiting.insert(id);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kBusTimeoutMs), m_calls.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_calls.get(),
                     [this, id, title, body](QDBusPendingCallWatcher* answer) {
                         answer->deleteLater();
                         const QDBusPendingReply<uint> reply = *answer;
                         m_waiting.remove(id);
                         const bool closed = m_closeWhenNamed.remove(id);
                         if (!reply.isValid()) {
                             qWarning("desktop notification failed, a tray balloon instead: %s",
                                      qPrintable(reply.error().message()));
                             if (!closed && !trayBackend().showMessage(title, body, 60000)) {
                                 qWarning("no tray balloon either");
                             }
                             return;
                         }
                         if (closed) {
                             sendClose(reply.value());
                         } else {
                             m_busIds.insert(id, reply.value());
                         }
                     });
}

void QtDesktopNotifier::close(const QString& id)
{
    if (m_waiting.contains(id)) {
        m_closeWhenNamed.insert(id);
        return;
    }
    const auto found = m_busIds.constFind(id);
    if (found == m_busIds.constEnd()) {
        return; // a balloon closes after its own time-out
    }
    const uint busId = found.value();
    m_busIds.erase(found);
    sendClose(busId);
}

void QtDesktopNotifier::sendClose(uint busId)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService,
                                                       QStringLiteral("CloseNotification"));
    call << busId;
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kBusTimeoutMs), m_calls.get());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, m_calls.get(), [](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            if (answer->isError()) {
                qWarning("closing a desktop notification failed: %s", qPrintable(answer->error().message()));
            }
        });
}

// ---- fakes ---------------------------------------------------------------------------------------

void FakeTrayBackend::check(const QString& call)
{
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

void FakeDesktopNotifier::close(const QString& id)
{
    calls.append(QStringLiteral("close"));
    open.removeAll(id);
}

} // namespace norvale::platform
