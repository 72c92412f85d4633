#pragma once

#include "qs_core/api_object.h"
#include "qs_core/core_runtime.h"

namespace norvale::qs_core {

// Signs the API object's user out and reports it on the authentication stream, as the service does
// when it ends a session (and as clearAuth does).
void endSession(CoreRuntime& runtime, ApiObject& api);

} // namespace norvale::qs_core
