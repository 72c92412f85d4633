#pragma once

#include "qs_core/api_object.h"

#include <optional>
#include <string>

namespace norvale::qs_core {

// A configuration key as configGet reads it: device-level keys from the installation, the others
// from the signed-in user's database, falling back to what was written before anyone signed in.
std::optional<std::string> configValue(ApiObject& api, const std::string& key);

} // namespace norvale::qs_core
