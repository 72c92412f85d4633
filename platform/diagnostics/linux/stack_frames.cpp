#include "platform/diagnostics/stack_frames.h"

#include <execinfo.h>

#include <cstdlib>
#include <vector>

namespace norvale::platform {

__attribute__((noinline)) QStringList currentStackFrames(int maxFrames)
{
    // One more than asked for: this function's own frame is left out.
    std::vector<void*> frames(static_cast<std::size_t>(maxFrames) + 1);
    const int count = backtrace(frames.data(), maxFrames + 1);
    char** symbols = backtrace_symbols(frames.data(), count);
    QStringList lines;
    for (int i = 1; i < count; ++i) {
        lines << (symbols != nullptr ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("?"));
    }
    std::free(symbols);
    return lines;
}

} // namespace norvale::platform
