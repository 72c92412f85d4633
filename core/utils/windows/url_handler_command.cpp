// The URL handler on Windows: rundll32.exe named by its full path in the system folder, since a
// program named bare is looked for in the working folder before the system's.
#include "core/utils/url_handler_command.h"

#include <windows.h>

namespace norvale::core {

namespace {

QString systemFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        return QStringLiteral("C:\\Windows\\System32");
    }
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(length));
}

} // namespace

UrlHandlerCommand urlHandlerCommand(const QString& url)
{
    return {systemFolder() + QStringLiteral("\\rundll32.exe"),
            {QStringLiteral("url.dll,FileProtocolHandler"), url}};
}

} // namespace norvale::core
