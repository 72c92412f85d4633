#pragma once

// The data-care half of the function table: recordings, backup and restore, the account and
// privacy switches, account deletion and the feedback upload.

#include "qs_core/function_table.h"

#include <optional>
#include <string>

namespace norvale::qs_core {

class ApiObject;

void addRecordingFunctions(FunctionTable& table);
void addBackupFunctions(FunctionTable& table);
void addAccountFunctions(FunctionTable& table);
void addFeedbackFunctions(FunctionTable& table);

// The installation's anonymous statistics id, if one was ever made (resetAnonId makes a new one).
std::optional<std::string> anonymousId(ApiObject& api);

} // namespace norvale::qs_core
