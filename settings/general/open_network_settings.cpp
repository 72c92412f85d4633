/*
 * Runs the trip to the proxy page as one coroutine that suspends twice, for the page's closing and
 * for the re-read, and checks after each whether the calling widget still exists.
 */
#include "settings/general/open_network_settings.h"

#include "core/api/api_providers.h"
#include "core/config/settings_controller.h"
#include "core/errors/attempt.h"
#include "core/log/logger.h"
#include "core/services/proxy_config_provider.h"
#include "platform/async/uncaught.h"
#include "platform/router/router_provider.h"
#include "shell/navigation/app_locations.h"

namespace norvale::settings {

QCoro::Task<void> openNetworkSettings(QPointer<QWidget> context)
{
    auto router = platform::providers().read(platform::routerProvider);
    QCoro::Task<void> closed = router->push(shell::locations::settingsNetwork);
    co_await std::move(closed);
    // The widget may be destroyed while the page is open; the QPointer is then null and nothing is
    // re-read.
    if (!context) {
        co_return;
    }
    platform::providers().invalidate(core::proxyConfigProvider);
    QCoro::Task<core::Attempt<core::ProxyConfig>> reading = core::attempt<core::ProxyConfig>(
        [] { return platform::providers().read(core::apiPortProvider)->proxyConfigGet(); });
    const core::Attempt<core::ProxyConfig> config = co_await std::move(reading);
    // The provider is already invalidated by now, so a failed read only leaves the settings
    // controller with its earlier configuration.
    if (!config.ok()) {
        core::logWarn(QStringLiteral("settings"), QStringLiteral("proxyConfigGet 重读失败: ") +
                                                      platform::describeException(config.error));
        co_return;
    }
    if (context) {
        platform::providers().notifier(core::settingsControllerProvider).setProxyConfig(*config.value);
    }
}

} // namespace norvale::settings
