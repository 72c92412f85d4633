// The installer's requests on Linux: a local socket, owned by the shell's object.
#include "platform/host/installer_listener.h"

#include "platform/host/linux/installer_socket.h"

#include <utility>

namespace norvale::platform {

bool startInstallerListener(QObject* owner, InstallerReport report)
{
    auto* server = new InstallerSocketServer(std::move(report), owner);
    return server->listen();
}

void closeInstallerListenersForExit()
{
    closeInstallerSocketsForExit();
}

} // namespace norvale::platform
