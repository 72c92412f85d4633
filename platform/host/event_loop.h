#pragma once

// The end of the program's event loop with an exit code of its own, on every system.

namespace norvale::platform {

// Ends the event loop the program runs on, the process then ending with `code`: Qt's own loop on
// Linux, the host program's message loop on Windows (where Qt runs none of its own).
void endEventLoop(int code);

} // namespace norvale::platform
