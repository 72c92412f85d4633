/*
 * Shows and closes desktop notifications over the session bus, with tray balloons as the fallback.
 * setup() asks without blocking whether the notification service is running, and show() picks its
 * route from that answer. The bus names each notification by a number that arrives only with the
 * reply, so the class maps the caller's ids to those numbers and remembers close requests that
 * come in before the reply.
 */
#include "platform/desktop/linux/dbus_desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <stdexcept>

namespace norvale::platform {

namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kBusTimeoutMs = 2000;

} // namespace

DesktopNotifier& systemDesktopNotifier()
{
    static QtDesktopNotifier real;
    return real;
}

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
    // The watcher and the connection's context both belong to m_calls, so destroying that object
    // drops outstanding replies and the lambda can't run on a dead notifier.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(ask, kBusTimeoutMs), m_calls.get());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, m_calls.get(), [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<bool> reply = *call;
            // An error or no answer within 2000 ms counts as absent, just like a plain false.
            if (m_service == Service::unknown) {
                m_service = reply.isValid() && reply.value() ? Service::present : Service::absent;
            }
        });
}

void QtDesktopNotifier::show(const QString& id, const QString& title, const QString& body)
{
    // Only a known absence takes this path, and only here does a failure reach the caller as an
    // exception. On the bus route the outcome arrives later, so failures there are logged.
    if (m_service == Service::absent) {
        if (!trayBackend().showMessage(title, body, 60000)) {
            throw std::runtime_error("neither desktop notifications nor tray balloons are available");
        }
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService, QStringLiteral("Notify"));
    // The explicit uint and int matter because D-Bus matches arguments by type. The zero id asks
    // for a new notification instead of replacing one, and the last value requests 60 seconds on
    // screen.
    call << m_appName << uint(0) << QString() << title << body << QStringList() << QVariantMap()
         << int(60000);
    // Marks the id as having no bus number yet; close() checks this set before it looks in
    // m_busIds.
    m_waiting.insert(id);
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kBusTimeoutMs), m_calls.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_calls.get(),
                     [this, id, title, body](QDBusPendingCallWatcher* answer) {
                         answer->deleteLater();
                         const QDBusPendingReply<uint> reply = *answer;
                         m_waiting.remove(id);
                         // Taking the mark out here uses up the early close request, so it can't
                         // affect a later notification with the same id.
                         const bool closed = m_closeWhenNamed.remove(id);
                         if (!reply.isValid()) {
                             qWarning("desktop notification failed, a tray balloon instead: %s",
                                      qPrintable(reply.error().message()));
                             // The balloon is skipped when the caller has closed the notification
                             // in the meantime, as it would show something no longer wanted.
                             if (!closed && !trayBackend().showMessage(title, body, 60000)) {
                                 qWarning("no tray balloon either");
                             }
                             return;
                         }
                         if (closed) {
                             // The number is known only now, so the postponed close is sent at
                             // this point and the id never enters m_busIds.
                             sendClose(reply.value());
                         } else {
                             m_busIds.insert(id, reply.value());
                         }
                     });
}

void QtDesktopNotifier::close(const QString& id)
{
    // For example, show("a") followed at once by close("a") lands here: the id is noted, and the
    // reply handler sends the close.
    if (m_waiting.contains(id)) {
        m_closeWhenNamed.insert(id);
        return;
    }
    const auto found = m_busIds.constFind(id);
    if (found == m_busIds.constEnd()) {
        return; // a balloon closes after its own time-out
    }
    // The number is copied before the erase, which invalidates the iterator. Forgetting the id
    // also makes a second close() do nothing.
    const uint busId = found.value();
    m_busIds.erase(found);
    sendClose(busId);
}

void QtDesktopNotifier::sendClose(uint busId)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService,
                                                       QStringLiteral("CloseNotification"));
    call << busId;
    // Nothing waits for this reply; it is watched only so that an error gets logged.
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kBusTimeoutMs), m_calls.get());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, m_calls.get(), [](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            if (answer->isError()) {
                qWarning("closing a desktop notification failed: %s", qPrintable(answer->error().message()));
            }
        });
}

} // namespace norvale::platform
