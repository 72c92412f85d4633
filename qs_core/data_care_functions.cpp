/*
 * Hands one function table to the recording, backup, account and feedback registrations in turn.
 */
#include "qs_core/data_care_functions.h"

namespace norvale::qs_core {

void addDataCareFunctions(FunctionTable& table)
{
    addRecordingFunctions(table);
    addBackupFunctions(table);
    addAccountFunctions(table);
    addFeedbackFunctions(table);
}

} // namespace norvale::qs_core
