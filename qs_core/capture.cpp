/*
 * Capture moves in two phases: the live meeting and import jobs are advanced to the simulated
 * clock's present, then flushCapture passes on their reports and drops whatever has ended. The
 * runtime's tick enters through advanceCapture, whose result decides whether another tick is
 * queued, and reportAfterReply starts that chain again after a call. State lives in the ApiObject,
 * so a finished job disappears from it only after its last flush.
 */
#include "qs_core/capture.h"

#include "core/bridge/core_interface.h"
#include "qs_core/core_runtime.h"
#include "qs_core/import_job.h"
#include "qs_core/review_jobs.h"
#include "qs_core/settings_functions.h"
#include "qs_core/sim_clock.h"

#include <algorithm>
#include <cstdio>

namespace norvale::qs_core {

namespace {

// Falls back when the setting is missing, empty or not wholly a number, but clamps a number
// outside the range. With fallback 30 and range 5 to 120, "45m" gives 30, "3" gives 5 and "500"
// gives 120.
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

// Posts what the live meeting and the imports reported; forgets what has ended.
void flushCapture(CoreRuntime& runtime, ApiObject& api)
{
    if (LiveMeeting* live = api.live()) {
        // Flushed before the finished check, so the reports made while ending go out before the
        // meeting is dropped.
        live->flush(runtime);
        if (live->isFinished()) {
            api.setLive(nullptr);
        }
    }
    auto& imports = api.imports();
    for (const auto& job : imports) {
        job->flush(runtime);
        if (job->isFinished()) {
            runtime.removeSink(std::int32_t(core::CoreFunctionId::importAudioUpload), job->sink());
        }
    }
    // Erased in a second pass, since the loop above still needs each finished job for its sink.
    std::erase_if(imports, [](const auto& job) { return job->isFinished(); });
}

bool isRunning(ApiObject& api)
{
    return api.live() != nullptr || !api.imports().empty() || api.reviewJobs().waiting();
}

} // namespace

LiveMeeting::Settings recorderSettings(ApiObject& api)
{
    LiveMeeting::Settings settings;
    // Only the exact text "false" turns this off; a missing setting or any other text leaves it
    // on.
    settings.autoPause = configValue(api, "auto_pause_enabled").value_or("true") != "false";
    // Clamped in minutes before the conversion, so the default of 30 becomes 1,800,000 ms and the
    // product stays small.
    settings.autoPauseMs = minutesSetting(api, "auto_pause_minutes", 30, 5, 120) * 60'000;
    settings.pauseTimeoutMs = minutesSetting(api, "pause_timeout_minutes", 150, 30, 240) * 60'000;
    return settings;
}

void syncCapture(CoreRuntime& runtime, ApiObject& api)
{
    // Read once, so the meeting and all the imports advance to the same instant.
    const std::int64_t now = SimClock::instance().nowMs();
    if (LiveMeeting* live = api.live()) {
        live->advance(now);
    }
    for (const auto& job : api.imports()) {
        job->advance(now);
    }
    flushCapture(runtime, api);
}

void reportAfterReply(CallContext& call)
{
    CoreRuntime& runtime = call.runtime;
    ApiObject& api = *call.api;
    // Captures the runtime and the API object, not the call. Nothing is advanced here;
    // keepSimulating does nothing if a tick is already queued.
    call.afterReply.emplace_back([&runtime, &api] {
        flushCapture(runtime, api);
        if (isRunning(api)) {
            runtime.keepSimulating();
        }
    });
}

bool advanceCapture(CoreRuntime& runtime, ApiObject& api)
{
    try {
        syncCapture(runtime, api);
    } catch (const std::exception& error) {
        // Whatever failed cannot go on; what it reported is still told.
        std::fprintf(stderr, "qs_core: the simulation could not go on: %s\n", error.what());
        if (LiveMeeting* live = api.live()) {
            live->flush(runtime);
        }
        for (const auto& job : api.imports()) {
            job->flush(runtime);
        }
        // Dropping all of it keeps a failing step from being repeated on the next tick.
        api.setLive(nullptr);
        api.imports().clear();
    }
    // Review jobs advance even when the capture step failed, and can keep the ticks going by
    // themselves.
    api.reviewJobs().advance(runtime, SimClock::instance().nowMs());
    return isRunning(api);
}

void stopCapture(CoreRuntime& runtime, ApiObject& api)
{
    // The user changes whatever happens here: what cannot be stored as aborted is left as an
    // earlier run would leave it, for the crash recovery to find.
    try {
        // Catching up first lets what was already due to end by now finish normally; only what
        // remains is aborted below.
        syncCapture(runtime, api);
        if (LiveMeeting* live = api.live()) {
            live->finish(MeetingStatus::aborted, std::string("账号已退出，会议已中止"));
        }
        for (const auto& job : api.imports()) {
            job->cancel("账号已退出，导入已中止");
        }
        flushCapture(runtime, api);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qs_core: what was running could not be ended: %s\n", error.what());
    }
    // Reached after a failure too, so no meeting or import is carried over to the next user.
    api.setLive(nullptr);
    api.imports().clear();
}

} // namespace norvale::qs_core
