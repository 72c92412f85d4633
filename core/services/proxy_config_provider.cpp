/*
 * Fetches the proxy settings through the watched port; the local shared pointer keeps that port
 * alive until the reply arrives.
 */
#include "core/services/proxy_config_provider.h"

namespace norvale::core {

QCoro::Task<ProxyConfig> readProxyConfig(platform::Ref ref)
{
    const std::shared_ptr<ApiPort> port = ref.watch(apiPortProvider);
    QCoro::Task<ProxyConfig> read = port->proxyConfigGet();
    ProxyConfig config = co_await std::move(read);
    co_return config;
}

} // namespace norvale::core
