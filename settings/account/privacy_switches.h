#pragma once

// The account section's two privacy switches and the reset of the anonymous statistics id. The
// switches move at once; the native core decides, and after a failed change they show what it
// reports (or, when it cannot be read either, the value before the change). While a change and its
// read-back run, that switch is held (privacySwitchBusyProvider) so a second toggle cannot be undone
// by the first read-back.

#include "core/bridge/quastel_api.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::settings {

struct PrivacySwitchBusy {
    bool cloud = false;
    bool stats = false;

    bool operator==(const PrivacySwitchBusy&) const = default;
};
inline const platform::StateProvider<PrivacySwitchBusy> privacySwitchBusyProvider =
    platform::stateProvider<PrivacySwitchBusy>(QStringLiteral("privacySwitchBusyProvider"),
                                               PrivacySwitchBusy{}, platform::ProviderScope::user);

QCoro::Task<void> toggleStatsEnabled(QPointer<QWidget> context, bool value);
QCoro::Task<void> toggleCloudFeaturesEnabled(QPointer<QWidget> context, bool value);

// The native reset of the anonymous id over the stored handle; replaceable in tests (nullptr puts
// the bindings back).
using ResetAnonIdCall = std::function<QCoro::Task<void>(core::QuastelApi api)>;
void setResetAnonIdCall(ResetAnonIdCall call);

// Resets the id with the stored copy of the handle; without one nothing is called and the failure
// is shown.
QCoro::Task<void> resetAnonymousId(QPointer<QWidget> context);

} // namespace norvale::settings
