/*
 * Sends usage events to the native core so that their failures do not reach the sender. Events
 * take the stored core handle and go out through directCoreCalls, with fireAndForget and swallow
 * dropping the outcome. Startup awaits telemetryInit before it sends the first event, and the exit
 * flush is awaited under a time limit.
 */
#include "core/usage/usage_events.h"

#include "core/api/api_providers.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/direct_core_calls.h"
#include "platform/async/timeout.h"

#include <utility>

namespace norvale::core {

namespace {

QList<EventProp> toEventProps(const EventProperties& properties)
{
    QList<EventProp> list;
    list.reserve(properties.size());
    for (const auto& [key, value] : properties) {
        list.append(EventProp{key, value});
    }
    return list;
}

// Awaits `call` and forgets whatever it ends with.
QCoro::Task<void> swallow(QCoro::Task<void> call)
{
    try {
        co_await std::move(call);
    } catch (...) {
    }
}

// Starts one native call whose outcome nobody wants: a failure at the call and a failed reply are
// both dropped.
template <typename Start> void fireAndForget(Start start)
{
    try {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its owner. swallow catches a failed reply, while this try catches a throw from start()
        // before any task exists.
        swallow(start());
    } catch (...) {
    }
}

} // namespace

void trackEvent(const QString& name)
{
    trackEventProps(name, {});
}

void trackEventProps(const QString& name, const EventProperties& properties)
{
    try {
        const std::optional<QuastelApi> handle = coreApiHandle();
        if (!handle) {
            return;
        }
        QList<EventProp> props = toEventProps(properties);
        fireAndForget([&] { return directCoreCalls().telemetryTrack(*handle, name, props, 1); });
    } catch (...) {
        // A usage event never disturbs its sender.
    }
}

QCoro::Task<void> startUsageEvents(QuastelApi api, QString appVersion)
{
    try {
        // Awaited first, so a failed initialisation jumps to the catch and neither the start event
        // nor the flush is sent.
        co_await directCoreCalls().telemetryInit(api, appVersion);
        trackEvent(QString::fromLatin1(kAppStartedEvent));
        fireAndForget([&] { return directCoreCalls().telemetryFlush(api, false); });
    } catch (...) {
        logWarn(QStringLiteral("bootstrap"),
                QStringLiteral("遥测初始化失败（不影响启动）: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<void> flushUsageEventsForExit()
{
    const std::optional<QuastelApi> handle = coreApiHandle();
    if (!handle) {
        co_return;
    }
    try {
        // Started inside the try, so a throw at the call itself is dropped just like a failed
        // reply, and the exit goes on.
        QCoro::Task<void> flush = directCoreCalls().telemetryFlush(*handle, true);
        co_await platform::withTimeout(std::move(flush), kFinalFlushTimeoutMs);
    } catch (...) {
    }
}

} // namespace norvale::core
