// Desktop notifications on a bus of the test's own (a private dbus-daemon with a stand-in
// notification service that answers when the test says so): no call waits for the service, a close
// asked before the service named its notification reaches it once named, and a notification the
// service refuses or that has no service becomes a tray balloon.
#include "platform/desktop/linux/dbus_desktop_notifier.h"
#include "support/harness.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace norvale;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The notification service: holds each Notify until `answer`, or refuses it at once.
class NotificationService final : public QDBusVirtualObject {
public:
    bool refuse = false;
    QList<QDBusMessage> held;
    QStringList titles;
    QList<uint> closed;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QStringLiteral("Notify")) {
            titles.append(message.arguments().value(3).toString());
            if (refuse) {
                connection.send(
                    message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused")));
            } else {
                held.append(message);
            }
            return true;
        }
        if (message.member() == QStringLiteral("CloseNotification")) {
            closed.append(message.arguments().value(0).toUInt());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    QString introspect(const QString&) const override { return {}; }

    void answer(const QDBusConnection& connection, uint busId)
    {
        ASSERT_FALSE(held.isEmpty());
        connection.send(held.takeFirst().createReply(QVariant::fromValue(busId)));
    }
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            GTEST_SKIP() << "no dbus-daemon (scripts/deps.sh installs it)";
        }
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address")});
        ASSERT_TRUE(bus.waitForStarted());
        ASSERT_TRUE(test::runUntil([this] { return bus.canReadLine(); }));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        previousTray = platform::setTrayBackend(&tray);
    }

    void TearDown() override
    {
        platform::setTrayBackend(previousTray);
        if (bus.state() == QProcess::NotRunning) {
            return;
        }
        for (const QString& name : connections) {
            QDBusConnection::disconnectFromBus(name);
        }
        bus.kill();
        bus.waitForFinished();
    }

    QDBusConnection connect(const QString& name)
    {
        connections.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

    // The service on its own connection, as another process would hold it.
    QDBusConnection offerService()
    {
        QDBusConnection connection = connect(QStringLiteral("service"));
        EXPECT_TRUE(connection.registerVirtualObject(kPath, &service));
        EXPECT_TRUE(connection.registerService(kService));
        return connection;
    }

    QProcess bus;
    QString address;
    QStringList connections;
    NotificationService service;
    platform::FakeTrayBackend tray;
    platform::TrayBackend* previousTray = nullptr;
};

TEST_F(DesktopNotifierTest, NoCallWaitsForTheServiceAndAnEarlyCloseIsSentOnceNamed)
{
    const QDBusConnection served = offerService();
    platform::QtDesktopNotifier notifier(connect(QStringLiteral("app")));
    notifier.setup(QStringLiteral("Norvale"));

    // The service holds its answer: the call returns all the same (a blocking one would time out).
    EXPECT_NO_THROW(notifier.show(QStringLiteral("first"), QStringLiteral("一"), QStringLiteral("正文")));
    ASSERT_TRUE(test::runUntil([&] { return service.held.size() == 1; }));
    EXPECT_NO_THROW(notifier.close(QStringLiteral("first")));
    // A later notification on the same connection arrives after anything sent before it.
    notifier.show(QStringLiteral("second"), QStringLiteral("二"), QStringLiteral("正文"));
    ASSERT_TRUE(test::runUntil([&] { return service.held.size() == 2; }));
    EXPECT_TRUE(service.closed.isEmpty()) << "no id to close yet";

    service.answer(served, 7);
    ASSERT_TRUE(test::runUntil([&] { return service.closed.size() == 1; }));
    EXPECT_EQ(service.closed, QList<uint>{7});

    service.answer(served, 8);
    notifier.close(QStringLiteral("second"));
    ASSERT_TRUE(test::runUntil([&] { return service.closed.size() == 2; }));
    EXPECT_EQ(service.closed, (QList<uint>{7, 8}));
    EXPECT_EQ(service.titles, (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    EXPECT_TRUE(tray.calls.isEmpty()) << tray.calls.join(QStringLiteral(", ")).toStdString();
}

TEST_F(DesktopNotifierTest, ANotificationTheBusCannotShowBecomesABalloon)
{
    struct Case {
        const char* name;
        bool served;
        bool refuse;
    };
    const Case cases[] = {
        {"no service on the bus", false, false},
        {"the service refuses", true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        service.refuse = c.refuse;
        if (c.served) {
            offerService();
        }
        platform::QtDesktopNotifier notifier(connect(QStringLiteral("app-%1").arg(round)));
        notifier.setup(QStringLiteral("Norvale"));
        tray.calls.clear();
        EXPECT_NO_THROW(
            notifier.show(QStringLiteral("bubble"), QStringLiteral("会议仍在录制"), QStringLiteral("正文")))
            << c.name;
        EXPECT_TRUE(test::runUntil([&] {
            return tray.calls.contains(QStringLiteral("showMessage 会议仍在录制"));
        })) << c.name;
        EXPECT_NO_THROW(notifier.close(QStringLiteral("bubble"))) << c.name;
    }
}

} // namespace
