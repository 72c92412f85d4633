/*
 * Builds the id-to-handler table on first use by passing one map through the domains' add
 * functions, then hands out that same table.
 */
#include "qs_core/function_table.h"

namespace norvale::qs_core {

const FunctionTable& functionTable()
{
    static const FunctionTable table = [] {
        FunctionTable all;
        // addFunction assigns by id, so an id registered twice silently keeps the later handler.
        addCoreFunctions(all);
        addSessionFunctions(all);
        addSettingsFunctions(all);
        addMeetingFunctions(all);
        addTranscriptFunctions(all);
        addMaterialFunctions(all);
        addHotwordFunctions(all);
        addImportFunctions(all);
        addReviewFunctions(all);
        addAnswerFunctions(all);
        addDataCareFunctions(all);
        return all;
    }();
    return table;
}

} // namespace norvale::qs_core
