#include "platform/host/event_loop.h"

#include <QCoreApplication>

#include <windows.h>

namespace norvale::platform {

void endEventLoop(int code)
{
    // The host's loop ends on the quit message and returns its code; a loop of Qt's own (a local
    // one) ends as well.
    PostQuitMessage(code);
    QCoreApplication::exit(code);
}

} // namespace norvale::platform
