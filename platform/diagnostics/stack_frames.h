#pragma once

// The calling thread's stack as text, one line a frame, innermost first, for crash and error
// reports. Linux names each frame as the C library's backtrace_symbols does; Windows as its module
// and the offset into it.

#include <QStringList>

namespace norvale::platform {

// At most `maxFrames` frames, starting with the caller of this function.
QStringList currentStackFrames(int maxFrames);

} // namespace norvale::platform
