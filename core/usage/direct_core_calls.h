#pragma once

// The native calls that do not go through the API port: creating the API object (init), the
// usage-event functions and the hard exit. They reach the process-wide CoreBindings unless a test
// installed its own calls.

#include "core/bridge/quastel_api.h"
#include "core/records/native_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace norvale::core {

class DirectCoreCalls {
public:
    virtual ~DirectCoreCalls() = default;
    // 47: the gateway base address first, then the database path.
    virtual QCoro::Task<QuastelApi> init(const QString& gatewayBaseUrl, const QString& databasePath) = 0;
    // 94
    virtual QCoro::Task<void> telemetryInit(const QuastelApi& api, const QString& appVersion) = 0;
    // 92: `constant` is always 1.
    virtual QCoro::Task<void> telemetryTrack(const QuastelApi& api, const QString& name,
                                             const QList<EventProp>& props, qint32 constant) = 0;
    // 91
    virtual QCoro::Task<void> telemetryFlush(const QuastelApi& api, bool flag) = 0;
    // 100: a successful hard exit ends the process and never replies.
    virtual QCoro::Task<void> hardExit(const QString& reason) = 0;
};

// The calls in use: CoreBindings::instance() unless replaced.
DirectCoreCalls& directCoreCalls();
// Installs `replacement` (not owned; nullptr restores the bindings). Returns the previous one.
DirectCoreCalls* setDirectCoreCalls(DirectCoreCalls* replacement);

} // namespace norvale::core
