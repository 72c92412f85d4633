#pragma once

// What tests can make the data-care functions do (see README.md): fail the next backup or restore
// at a stage, cut the next export short, end the next feedback without "completed" or fail its
// outbox copy. Core thread only; `reset` forgets all of it.

#include "qs_core/function_table.h"

#include <map>
#include <optional>
#include <string>

namespace norvale::qs_core {

class CoreRuntime;

struct DataCareHooks {
    std::optional<std::string> failStage; // an export or restore stage
    bool cutExport = false;
    bool feedbackIncomplete = false;
    bool feedbackCopyFails = false;

    // Whether the next operation that has `stage` fails there (the hook is then used up).
    bool failsAt(const std::string& stage)
    {
        if (failStage != stage) {
            return false;
        }
        failStage.reset();
        return true;
    }
    static bool take(bool& flag)
    {
        const bool was = flag;
        flag = false;
        return was;
    }
};

DataCareHooks& dataCareHooks();

// Runs one of the data-care test commands; nothing when `verb` is not one of them. Throws
// std::runtime_error with the reason for a command it cannot run.
std::optional<std::string> runDataCareCommand(CoreRuntime& runtime, const std::string& verb,
                                              const std::map<std::string, std::string>& args);

} // namespace norvale::qs_core
