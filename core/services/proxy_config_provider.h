#pragma once

// The stored proxy configuration, read with proxyConfigGet (74) when first watched and again after
// each invalidation (the proxy dialog closing, a proxy save, the network settings page opening).
// A failed read is the provider's error state; before the bootstrap it fails with the port's state
// error.

#include "core/api/api_providers.h"

#include <qcoro/qcorotask.h>

namespace norvale::core {

QCoro::Task<ProxyConfig> readProxyConfig(platform::Ref ref);

inline const platform::FutureProvider<ProxyConfig> proxyConfigProvider{QStringLiteral("proxyConfigProvider"),
                                                                       &readProxyConfig};

} // namespace norvale::core
