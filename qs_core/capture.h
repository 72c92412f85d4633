#pragma once

// Running an API object's live meeting (and imports) between calls: the runtime's simulation ticks
// advance them, and every meeting call first brings them up to the present.

#include "qs_core/api_object.h"
#include "qs_core/function_table.h"
#include "qs_core/live_meeting.h"

namespace norvale::qs_core {

class CoreRuntime;

// Brings the live meeting up to now, posts what it reported and drops it when it has ended.
void syncCapture(CoreRuntime& runtime, ApiObject& api);
// After the call's reply: posts what the call made the live meeting report and keeps it running.
void reportAfterReply(CallContext& call);
// One simulation step; true while something still runs.
bool advanceCapture(CoreRuntime& runtime, ApiObject& api);
// Ends what runs (as aborted) before the user of the API object changes.
void stopCapture(CoreRuntime& runtime, ApiObject& api);

// The stored settings that steer the recorder, clamped as the settings pages clamp them.
LiveMeeting::Settings recorderSettings(ApiObject& api);

} // namespace norvale::qs_core
