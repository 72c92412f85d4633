#include "qs_core/capture.h"

#include "qs_core/core_runtime.h"
#include "qs_core/settings_functions.h"
#include "qs_core/sim_clock.h"

#include <algorithm>
#include <cstdio>

namespace norvale::qs_core {

namespace {

std::int64_t minutesSetting(ApiObject& api, const char* key, std::int64_t fallback, std::int64_t low,
                            std::int64_t high)
{
    const auto text = configValue(api, key);
    if (!text) {
        return fallback;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    if (end == text->c_str() || *end != '\0') {
        return fallback;
    }
    return std::clamp<std::int64_t>(value, low, high);
}

// Posts the live meeting's reports; forgets it once it has ended.
void flushLive(CoreRuntime& runtime, ApiObject& api)
{
    LiveMeeting* live = api.live();
    if (live == nullptr) {
        return;
    }
    live->flush(runtime);
    if (live->isFinished()) {
        api.setLive(nullptr);
    }
}

} // namespace

LiveMeeting::Settings recorderSettings(ApiObject& api)
{
    LiveMeeting::Settings settings;
    settings.autoPause = configValue(api, "auto_pause_enabled").value_or("true") != "false";
    settings.autoPauseMs = minutesSetting(api, "auto_pause_minutes", 30, 5, 120) * 60'000;
    settings.pauseTimeoutMs = minutesSetting(api, "pause_timeout_minutes", 150, 30, 240) * 60'000;
    return settings;
}

void syncCapture(CoreRuntime& runtime, ApiObject& api)
{
    if (LiveMeeting* live = api.live()) {
        live->advance(SimClock::instance().nowMs());
        flushLive(runtime, api);
    }
}

void reportAfterReply(CallContext& call)
{
    CoreRuntime& runtime = call.runtime;
    ApiObject& api = *call.api;
    call.afterReply.emplace_back([&runtime, &api] {
        flushLive(runtime, api);
        if (api.live() != nullptr) {
            runtime.keepSimulating();
        }
    });
}

bool advanceCapture(CoreRuntime& runtime, ApiObject& api)
{
    try {
        syncCapture(runtime, api);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qs_core: the live meeting could not go on: %s\n", error.what());
        if (LiveMeeting* live = api.live()) {
            live->flush(runtime);
        }
        api.setLive(nullptr);
    }
    return api.live() != nullptr;
}

void stopCapture(CoreRuntime& runtime, ApiObject& api)
{
    syncCapture(runtime, api);
    if (LiveMeeting* live = api.live()) {
        live->finish(MeetingStatus::aborted, std::string("账号已退出，会议已中止"));
        flushLive(runtime, api);
    }
}

} // namespace norvale::qs_core
