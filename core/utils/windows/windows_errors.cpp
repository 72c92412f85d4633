/*
 * Turns a Win32 error code into readable text, with the number kept behind it.
 */
#include "core/utils/windows/windows_errors.h"

#include <windows.h>

namespace norvale::core {

QString windowsErrorText(unsigned long code)
{
    // Stays null when the system has no text for the code; otherwise FormatMessageW allocates the
    // buffer, and LocalFree releases it once copied.
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    const QString message =
        text != nullptr ? QString::fromWCharArray(text).trimmed() : QStringLiteral("unknown error");
    LocalFree(text);
    return QStringLiteral("%1 (error %2)").arg(message).arg(code);
}

} // namespace norvale::core
