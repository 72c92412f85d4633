/*
 * Keeps the single sign-out action handed in from above and pushes settings routes. An exception
 * while a push is being started ends in a log warning, so click handlers can call it without a try
 * block.
 */
#include "settings/account/account_hooks.h"

#include "core/log/logger.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"

namespace norvale::settings {

namespace {

LogoutAction& installed()
{
    // Built on the first call, so an action can be installed before this file's other statics
    // exist.
    static LogoutAction action;
    return action;
}

} // namespace

void setLogoutAction(LogoutAction action)
{
    installed() = std::move(action);
}

const LogoutAction& logoutAction()
{
    return installed();
}

void pushSettingsLocation(const QString& location)
{
    try {
        const auto router = platform::providers().read(platform::routerProvider);
        platform::detach(QStringLiteral("settings"), router->push(location));
    } catch (const std::exception& error) {
        core::logWarn(QStringLiteral("settings"), QStringLiteral("navigation failed: ") + location,
                      QString::fromUtf8(error.what()));
    }
}

} // namespace norvale::settings
