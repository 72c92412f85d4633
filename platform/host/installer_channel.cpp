#include "platform/host/installer_channel.h"

#include <utility>

namespace norvale::platform {

namespace {

InstallerMethodHandler& currentHandler()
{
    static InstallerMethodHandler handler;
    return handler;
}

} // namespace

void setInstallerMethodHandler(InstallerMethodHandler handler)
{
    currentHandler() = std::move(handler);
}

bool hasInstallerMethodHandler()
{
    return static_cast<bool>(currentHandler());
}

bool deliverInstallerMethod(const QString& method)
{
    // A copy: the handler may replace or remove itself while it runs.
    const InstallerMethodHandler handler = currentHandler();
    if (!handler) {
        return false;
    }
    handler(method);
    return true;
}

} // namespace norvale::platform
