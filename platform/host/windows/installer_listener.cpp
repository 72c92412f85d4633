// The installer's requests on Windows reach the host program's window as its registered message;
// the host hands each to deliverInstallerMethod (installer_channel.h). Nothing listens in here.
#include "platform/host/installer_listener.h"

namespace norvale::platform {

bool startInstallerListener(QObject*, InstallerReport)
{
    return true;
}

void closeInstallerListenersForExit() {}

} // namespace norvale::platform
