#pragma once

// Desktop notifications on Linux: the freedesktop notification service on the session bus.

#include "platform/desktop/tray_backend.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace norvale::platform {

// Freedesktop notifications over the session bus where it offers them; otherwise the tray's
// balloon with a 60 s time-out. No call waits for the bus: a notification the service refuses or
// does not answer becomes a balloon, and a close asked before the service has named its
// notification is sent once it has.
class QtDesktopNotifier final : public DesktopNotifier {
public:
    // On the session bus.
    QtDesktopNotifier();
    // On another bus (tests run their own).
    explicit QtDesktopNotifier(const QDBusConnection& bus);
    ~QtDesktopNotifier() override;
    void setup(const QString& appName) override;
    void show(const QString& id, const QString& title, const QString& body) override;
    void close(const QString& id) override;

private:
    enum class Service { absent, unknown, present };
    QDBusConnection bus() const;
    void sendClose(uint busId);

    std::optional<QDBusConnection> m_connection;
    std::unique_ptr<QObject> m_calls; // parent of the calls in flight
    QString m_appName;
    Service m_service = Service::absent;
    QHash<QString, uint> m_busIds;  // shown, with the service's id
    QSet<QString> m_waiting;        // Notify sent, not answered yet
    QSet<QString> m_closeWhenNamed; // closed while waiting
};

} // namespace norvale::platform
