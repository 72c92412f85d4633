#pragma once

// The bootstrap: decides the database path and the gateway address, creates the native API object
// with both, publishes its handle (apiHolderProvider and coreApiHandle) and starts usage events.
//
//     co_await providers().future(bootstrapProvider);   // the core is ready
//     providers().invalidate(bootstrapProvider);        // retry: runs the whole bootstrap again
//
// A run that is replaced while it waits for the core (a retry) drops its late result: the handle
// it receives is neither stored nor used.

#include "core/utils/app_data_dir.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::shell {

// The environment variable naming the cloud gateway's base address.
inline constexpr auto kGatewayUrlVariable = "QS_GATEWAY_URL";
// The gateway used when the variable is unset.
inline constexpr auto kDefaultGatewayUrl = "https://gateway.norvale.cn/api/v1";

// The gateway address from the variable's value: the built-in one when unset; the value itself when
// it is not empty and begins with "http://" or "https://" (letter case as written). Otherwise throws
// std::invalid_argument with the message
// QS_GATEWAY_URL 非法: "<value>"（须 http(s):// 开头且非空）, the value passed through maskUrlUserInfo.
QString gatewayUrlFrom(const std::optional<QString>& variable);
// gatewayUrlFrom over the environment.
QString resolveGatewayUrl(const core::EnvReader& readEnv = core::readProcessEnv);

// `url` for log lines and messages: everything between the first "//" (else the start) and the last
// '@' becomes "***" ("https://user:p/w@host/..." gives "https://***@host/..."), since a password may
// hold any character; a text without '@' there is kept as it is.
QString maskUrlUserInfo(const QString& url);

// The body of bootstrapProvider.
QCoro::Task<void> runBootstrap(platform::Ref ref);

inline const platform::FutureProvider<void> bootstrapProvider{QStringLiteral("bootstrapProvider"),
                                                              &runBootstrap};

} // namespace norvale::shell
