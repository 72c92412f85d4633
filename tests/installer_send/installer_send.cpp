// Sends the installer's shutdown request to the Norvale running for this user, as an installer
// would:  build/test/tests/norvale_installer_send  (exit code 0 once the line is written).
#include "platform/host/linux/installer_socket.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<QString> path = norvale::platform::installerSocketPath();
    if (!path) {
        std::fprintf(stderr, "no private runtime folder for the installer socket\n");
        return 2;
    }
    QLocalSocket socket;
    socket.connectToServer(*path);
    if (!socket.waitForConnected(2000)) {
        std::fprintf(stderr, "no Norvale listens at %s\n", qPrintable(*path));
        return 1;
    }
    socket.write(norvale::platform::installerShutdownLine());
    if (!socket.waitForBytesWritten(2000)) {
        std::fprintf(stderr, "the request could not be written\n");
        return 1;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(2000);
    }
    std::printf("sent installerShutdown to %s\n", qPrintable(*path));
    return 0;
}
