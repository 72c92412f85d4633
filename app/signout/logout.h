#pragma once

// Signing out from the account settings, and the clean-up once the session has ended.
//
//     detach(QStringLiteral("logout"), logout(QPointer<QWidget>(page)));
//     m_cleanup = providers().watch(logoutCleanupProvider, [](bool) {});   // the app root

#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace norvale::app {

// Asks (one question without a meeting, another with a meeting being recorded), aborts the live
// meeting when there is one, clears the session in the core and the current account in the
// accounts file (tag auth). Each failed step is reported and the next one runs; a cancelled
// question does nothing at all. The signed-in flag falls when the core reports the session's end.
QCoro::Task<void> logout(QPointer<QWidget> context);

// When the signed-in flag falls from true to false: a meeting still current is aborted first (its
// failure logged), then every user-scoped provider is discarded.
bool startLogoutCleanup(platform::Ref ref);
inline const platform::Provider<bool> logoutCleanupProvider{QStringLiteral("logoutCleanupProvider"),
                                                            &startLogoutCleanup};

} // namespace norvale::app
