// The installer channel's local socket: the right line from our own user reaches the handler
// once, also when it comes in pieces; wrong tags (also differing only in the high 32 bits), other
// text and overlong lines reach nothing; a peer that stops halfway is hung up on; the socket and
// its folder are owner-only; a second copy leaves a live server alone and replaces a stale socket;
// the sender built with the tests is understood. The shell's listener is that socket: it is gone
// from disk once its owner is, and once the exit has closed it.
#include "platform/host/installer_channel.h"
#include "platform/host/installer_listener.h"
#include "platform/host/installer_tags.h"
#include "platform/host/linux/installer_socket.h"
#include "support/file_modes.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::platform;

namespace installer_socket_test {

class InstallerSocket : public ::testing::Test {
protected:
    InstallerSocket()
    {
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        setInstallerMethodHandler([this](const QString& method) { received << method; });
    }
    ~InstallerSocket() override { setInstallerMethodHandler({}); }

    InstallerSocketServer::Report reporter()
    {
        return [this](const QString& line) { reports << line; };
    }
    // Writes `bytes` to the server at `path` and waits until the server has dropped the link.
    void send(const QString& path, const QByteArray& bytes)
    {
        QLocalSocket client;
        client.connectToServer(path);
        ASSERT_TRUE(client.waitForConnected(1000));
        client.write(bytes);
        client.flush();
        ASSERT_TRUE(test::runUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 4000));
        test::drainEvents();
    }
    static QByteArray requestLine(std::uint64_t first, std::uint64_t second)
    {
        return "installerShutdown " + QByteArray::number(static_cast<qulonglong>(first), 16) + ' ' +
               QByteArray::number(static_cast<qulonglong>(second), 16) + '\n';
    }

    QTemporaryDir runtime;
    test::ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path()};
    QStringList received;
    QStringList reports;
};

TEST_F(InstallerSocket, TheRightLineDispatchesOnceAndAnythingElseNothing)
{
    InstallerSocketServer server(reporter());
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(test::fileMode(server.path()), 0600);
    EXPECT_EQ(test::fileMode(runtime.filePath(QStringLiteral("norvale"))), 0700);

    send(server.path(), installerShutdownLine());
    EXPECT_EQ(received, QStringList{QStringLiteral("installerShutdown")});
    // A second line on the same connection is not read.
    send(server.path(), installerShutdownLine() + installerShutdownLine());
    EXPECT_EQ(received.size(), 2);

    const std::uint64_t first = kInstallerShutdownFirstTag;
    const std::uint64_t second = kInstallerShutdownSecondTag;
    const QList<QByteArray> refused{
        requestLine(second, first),
        requestLine(first ^ (1ull << 40), second), // the low 32 bits alike
        requestLine(first, second ^ (1ull << 63)),
        requestLine(first, second).replace("installerShutdown", "installershutdown"),
        requestLine(first, second).replace(" ", "  "),
        "installerShutdown\n",
        "installerShutdown " + QByteArray::number(static_cast<qulonglong>(first), 16) + "\n",
        "installerShutdown 1" + QByteArray::number(static_cast<qulonglong>(first), 16) + " 0\n",
        QByteArray(300, 'a'),
    };
    for (const QByteArray& line : refused) {
        SCOPED_TRACE(line.left(80).toStdString());
        send(server.path(), line);
    }
    EXPECT_EQ(received.size(), 2);
    EXPECT_EQ(reports.filter(QStringLiteral("ignored")).size(), refused.size());
}

TEST_F(InstallerSocket, ALineInPiecesIsReadAndASilentPeerIsDropped)
{
    InstallerSocketServer server(reporter());
    ASSERT_TRUE(server.listen());

    QLocalSocket slow;
    slow.connectToServer(server.path());
    ASSERT_TRUE(slow.waitForConnected(1000));
    const QByteArray line = installerShutdownLine();
    for (const QByteArray& piece : {line.left(5), line.mid(5, 20), line.mid(25)}) {
        slow.write(piece);
        slow.flush();
        test::drainEvents();
    }
    ASSERT_TRUE(test::runUntil([&] { return !received.isEmpty(); }, 4000));
    EXPECT_EQ(received, QStringList{QStringLiteral("installerShutdown")});

    // Half a line and then nothing: the server hangs up on its own and still serves the next peer.
    QLocalSocket silent;
    silent.connectToServer(server.path());
    ASSERT_TRUE(silent.waitForConnected(1000));
    silent.write(line.left(10));
    silent.flush();
    EXPECT_TRUE(test::runUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 6000));
    send(server.path(), installerShutdownLine());
    EXPECT_EQ(received.size(), 2);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(InstallerSocket, ASecondCopyLeavesALiveServerAndReplacesAStaleSocket)
{
    auto first = std::make_unique<InstallerSocketServer>(reporter());
    ASSERT_TRUE(first->listen());
    const QString path = first->path();
    InstallerSocketServer second(reporter());
    EXPECT_FALSE(second.listen());
    EXPECT_EQ(reports.filter(QStringLiteral("another copy")).size(), 1);
    send(path, installerShutdownLine());
    EXPECT_EQ(received.size(), 1); // the first still answers

    // A socket file nobody listens on (its copy died) is removed and listened on anew.
    first.reset();
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(second.listen());
    send(path, installerShutdownLine());
    EXPECT_EQ(received.size(), 2);
}

TEST_F(InstallerSocket, AFolderOthersCanEnterOrThatIsNoFolderIsRefused)
{
    const QString folder = runtime.filePath(QStringLiteral("norvale"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    InstallerSocketServer server(reporter());
    EXPECT_FALSE(server.listen());
    EXPECT_EQ(installerSocketPath(), std::nullopt);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(runtime.path(), folder)); // a link, even to a private folder of ours
    EXPECT_EQ(installerSocketPath(), std::nullopt);
}

TEST_F(InstallerSocket, TheSenderBuiltWithTheTestsIsUnderstood)
{
    InstallerSocketServer server(reporter());
    ASSERT_TRUE(server.listen());
    QProcess sender;
    sender.start(QStringLiteral("tests/norvale_installer_send"), {});
    ASSERT_TRUE(test::runUntil([&] { return sender.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();
    ASSERT_TRUE(test::runUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("installerShutdown")});
}

TEST_F(InstallerSocket, TheListenerIsTheSocketUntilItsOwnerGoesOrTheExitClosesIt)
{
    const QString path = runtime.filePath(QStringLiteral("norvale/installer.sock"));
    // Gone with its owner: the program's window, when the event loop has ended.
    auto owner = std::make_unique<QObject>();
    ASSERT_TRUE(startInstallerListener(owner.get(), reporter()));
    send(path, installerShutdownLine());
    EXPECT_EQ(received, QStringList{QStringLiteral("installerShutdown")});
    owner.reset();
    EXPECT_FALSE(QFileInfo::exists(path));

    // Closed by the exit while its owner lives on (the native exit runs no destructor).
    owner = std::make_unique<QObject>();
    ASSERT_TRUE(startInstallerListener(owner.get(), reporter()));
    ASSERT_TRUE(QFileInfo::exists(path));
    closeInstallerListenersForExit();
    EXPECT_FALSE(QFileInfo::exists(path));
    QLocalSocket client;
    client.connectToServer(path);
    EXPECT_FALSE(client.waitForConnected(200));
    owner.reset();
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QStringLiteral("; ")).toStdString();
}

} // namespace installer_socket_test
