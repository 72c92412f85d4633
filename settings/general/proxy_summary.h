#pragma once

#include "core/config/settings_controller.h"

#include <QString>

namespace norvale::settings {

// The proxy row's subtitle: "设置加载中…" before the configuration was read; "已开启 · <host>[:<port>]"
// when a mode is on (the host part may be empty); with the mode off "已关闭 · <host>[:<port>]" when a
// host is set, else "未配置". The port is shown only when it is above 0.
QString proxySummary(const core::SettingsLoadState& state);

} // namespace norvale::settings
