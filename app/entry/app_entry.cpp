// The exported entry the host program calls; its declaration stays in platform/host so the host
// program needs nothing of the shell.
#include "platform/host/app_entry.h"

#include "app/entry/app_start.h"

#include <QMainWindow>

extern "C" Q_DECL_EXPORT int norvale_app_start(const NorvaleHostContext* context)
{
    if (context == nullptr || context->structSize < static_cast<int>(sizeof(NorvaleHostContext)) ||
        context->window == nullptr) {
        return 2;
    }
    // The command-line arguments are the host's; the application takes none.
    return norvale::app::startApplication(context->window);
}
