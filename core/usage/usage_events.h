#pragma once

// Usage events: named events with optional text properties, handed to the native core and never
// awaited. Before the bootstrap has stored the core handle they are dropped without a trace; a
// failing native call is swallowed without a log line.
//
//     trackEvent(QStringLiteral("premeeting_draft_saved"));
//     trackEventProps(QStringLiteral("exported"), {{"target", "notes"}, {"format", "md"}});

#include "core/bridge/quastel_api.h"
#include "norvale_version.h"

#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

namespace norvale::core {

// Property key and value pairs, sent in the order given.
using EventProperties = QList<QPair<QString, QString>>;

// The version the usage events are started with.
inline constexpr auto kAppVersion = NORVALE_VERSION;
inline constexpr auto kAppStartedEvent = "app_started";
// The final flush before the process ends waits this long at most.
inline constexpr qint64 kFinalFlushTimeoutMs = 4000;

// trackEventProps without properties.
void trackEvent(const QString& name);
// Dispatches the event at once (telemetryTrack with the constant 1) and returns; never throws.
void trackEventProps(const QString& name, const EventProperties& properties);

// Starts usage events for a freshly stored handle: awaits telemetryInit(appVersion), sends
// app_started and starts telemetryFlush(false) without waiting. A failure is logged once as a
// warning under "bootstrap" and ends here; it never reaches the caller.
QCoro::Task<void> startUsageEvents(QuastelApi api, QString appVersion);

// The flush before the process ends: telemetryFlush(true), awaited at most kFinalFlushTimeoutMs.
// Does nothing without a core handle; failures and the time-out end the wait silently.
QCoro::Task<void> flushUsageEventsForExit();

} // namespace norvale::core
