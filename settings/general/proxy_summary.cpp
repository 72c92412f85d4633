/*
 * Builds the proxy subtitle in two steps, first the host text and then the prefix chosen by mode.
 */
#include "settings/general/proxy_summary.h"

namespace norvale::settings {

QString proxySummary(const core::SettingsLoadState& state)
{
    if (!state.proxyConfig) {
        return QStringLiteral("设置加载中…");
    }
    const core::ProxyConfig& config = *state.proxyConfig;
    QString host;
    // Host "proxy" with port 8080 gives "proxy:8080", with port 0 just "proxy"; without a host the
    // port is dropped too.
    if (!config.host.isEmpty()) {
        host = config.host;
        if (config.port > 0) {
            host += QStringLiteral(":") + QString::number(config.port);
        }
    }
    if (config.mode != core::ProxyMode::off) {
        return QStringLiteral("已开启 · ") + host;
    }
    return host.isEmpty() ? QStringLiteral("未配置") : QStringLiteral("已关闭 · ") + host;
}

} // namespace norvale::settings
