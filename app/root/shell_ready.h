#pragma once

#include "platform/state/provider_container.h"

namespace norvale::app {

// The readiness the close decision and the tray set-up go by: the bootstrap succeeded and both
// sign-in flags are known.
bool shellReady(platform::Ref ref);
inline const platform::Provider<bool> shellReadyProvider{QStringLiteral("shellReadyProvider"), &shellReady};

} // namespace norvale::app
