// The application's side of the installer channel: a call reaches the registered handler, and is
// lost when there is none.
#include "platform/host/installer_channel.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace norvale::platform;

namespace {

class InstallerChannel : public ::testing::Test {
protected:
    ~InstallerChannel() override { setInstallerMethodHandler({}); }
};

TEST_F(InstallerChannel, DeliversToTheRegisteredHandlerAndLosesCallsWithoutOne)
{
    EXPECT_FALSE(hasInstallerMethodHandler());
    EXPECT_FALSE(deliverInstallerMethod(QString::fromLatin1(kInstallerShutdownMethod)));

    QStringList received;
    setInstallerMethodHandler([&](const QString& method) { received << method; });
    EXPECT_TRUE(deliverInstallerMethod(QString::fromLatin1(kInstallerShutdownMethod)));
    EXPECT_EQ(received, QStringList{QStringLiteral("installerShutdown")});

    setInstallerMethodHandler({});
    EXPECT_FALSE(hasInstallerMethodHandler());
    EXPECT_FALSE(deliverInstallerMethod(QString::fromLatin1(kInstallerShutdownMethod)));
    EXPECT_EQ(received.size(), 1);
}

TEST_F(InstallerChannel, AHandlerMayRemoveItselfWhileItRuns)
{
    int calls = 0;
    QString captured = QStringLiteral("kept alive by the handler");
    setInstallerMethodHandler([&calls, captured](const QString&) {
        setInstallerMethodHandler({});
        // Still usable after removal: the running copy owns its captures.
        calls += captured.isEmpty() ? 0 : 1;
    });
    EXPECT_TRUE(deliverInstallerMethod(QString::fromLatin1(kInstallerShutdownMethod)));
    EXPECT_FALSE(deliverInstallerMethod(QString::fromLatin1(kInstallerShutdownMethod)));
    EXPECT_EQ(calls, 1);
}

} // namespace
