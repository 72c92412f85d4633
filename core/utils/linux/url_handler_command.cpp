/*
 * Names the desktop's opener, with the URL as its single argument.
 */
#include "core/utils/url_handler_command.h"

namespace norvale::core {

UrlHandlerCommand urlHandlerCommand(const QString& url)
{
    return {QStringLiteral("xdg-open"), {url}};
}

} // namespace norvale::core
