#pragma once

// What receives the installer's request while the desktop shell is up, started by the shell and
// closed by the hard exit. On Linux a local socket listens (linux/installer_socket.h). On Windows
// nothing here listens: the host program receives the installer's registered window message and
// delivers the call itself (installer_channel.h).

#include <QString>

#include <functional>

class QObject;

namespace norvale::platform {

using InstallerReport = std::function<void(const QString& line)>;

// Starts receiving the installer's requests for as long as `owner` lives; what goes wrong (a
// request refused, a socket that cannot listen) is reported through `report`. Returns whether the
// requests reach the application: false when the socket could not listen. UI thread only.
bool startInstallerListener(QObject* owner, InstallerReport report);

// Closes whatever listens and removes what it left on disk. The native hard exit ends the process
// without running destructors, so the exit calls this before it. UI thread only.
void closeInstallerListenersForExit();

} // namespace norvale::platform
