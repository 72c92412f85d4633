#pragma once

// The installer channel as the application sees it: one method call, `installerShutdown`, when an
// installer (or updater) asks the running program to end. The application registers its handler
// while its desktop shell is up; whatever receives the installer's request (the Windows host's
// window message, a local socket on Linux) delivers the call here. A call that finds no handler
// is lost.

#include <QString>

#include <functional>

namespace norvale::platform {

inline constexpr auto kInstallerChannelName = "norvale/installer_shutdown";
inline constexpr auto kInstallerShutdownMethod = "installerShutdown";

using InstallerMethodHandler = std::function<void(const QString& method)>;

// Replaces the application's handler; an empty one removes it. UI thread only.
void setInstallerMethodHandler(InstallerMethodHandler handler);
bool hasInstallerMethodHandler();

// Hands `method` to the handler. False when there is none.
bool deliverInstallerMethod(const QString& method);

} // namespace norvale::platform
