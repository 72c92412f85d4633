#pragma once

// The system's text for a Win32 error code, for messages and logs.

#include <QString>

#include <system_error>

namespace norvale::core {

// "<the system's message> (error <code>)".
QString windowsErrorText(unsigned long code);

// The code as a std::error_code of the system category.
inline std::error_code windowsErrorCode(unsigned long code)
{
    return {static_cast<int>(code), std::system_category()};
}

} // namespace norvale::core
