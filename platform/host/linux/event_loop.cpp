/*
 * Ends the Qt event loop and hands on the exit code.
 */
#include "platform/host/event_loop.h"

#include <QCoreApplication>

namespace norvale::platform {

void endEventLoop(int code)
{
    QCoreApplication::exit(code);
}

} // namespace norvale::platform
