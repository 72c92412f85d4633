#pragma once

// The command line of the system's URL handler.

#include <QString>
#include <QStringList>

namespace norvale::core {

struct UrlHandlerCommand {
    QString program;
    QStringList arguments;
};

// xdg-open with the URL on Linux; on Windows rundll32.exe of the system folder (never one found in
// the working folder) with "url.dll,FileProtocolHandler" and the URL. The URL is always one argument
// of its own.
UrlHandlerCommand urlHandlerCommand(const QString& url);

} // namespace norvale::core
