#include "platform/diagnostics/stack_frames.h"

#include <windows.h>

#include <vector>

namespace norvale::platform {

__attribute__((noinline)) QStringList currentStackFrames(int maxFrames)
{
    std::vector<void*> frames(static_cast<std::size_t>(maxFrames));
    // This function's own frame is left out.
    const USHORT count = CaptureStackBackTrace(1, static_cast<DWORD>(maxFrames), frames.data(), nullptr);
    QStringList lines;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = L"?";
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module)) {
            GetModuleFileNameW(module, name, MAX_PATH);
        }
        const auto offset = reinterpret_cast<quintptr>(frames[i]) - reinterpret_cast<quintptr>(module);
        lines << QStringLiteral("%1(+0x%2) [0x%3]")
                     .arg(QString::fromWCharArray(name))
                     .arg(offset, 0, 16)
                     .arg(reinterpret_cast<quintptr>(frames[i]), 0, 16);
    }
    return lines;
}

} // namespace norvale::platform
