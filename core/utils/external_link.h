#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvale::core {

// True when `text` parses as a URL with the scheme https and a non-empty host (scheme and host
// are compared after parsing, so "HTTPS://EXAMPLE.COM" passes).
bool isHttpsUrl(const QString& text);

// Opens an https URL in the system browser. Refuses other schemes, and hosts outside
// `allowedHosts` when that is given, before any process is started. True when the browser was
// started; every failure is logged under "external" and gives false. Never throws.
QCoro::Task<bool> openExternalLink(QString url, std::optional<QSet<QString>> allowedHosts = std::nullopt);

// Runs the system's URL handler on `url` (xdg-open; the system folder's rundll32
// url.dll,FileProtocolHandler on Windows) with an argument list, never through a shell, and returns
// when it has ended. Throws when the handler cannot be started.
QCoro::Task<void> runUrlHandler(QString url);

// Starts a program with its arguments and completes with its exit code once it has ended; throws
// std::runtime_error when it cannot be started.
using ProcessRunner = std::function<QCoro::Task<int>(QString program, QStringList arguments)>;

// The real runner: QProcess, output discarded, awaited without blocking.
QCoro::Task<int> runProcess(QString program, QStringList arguments);

// Replaces the runner runUrlHandler uses (an empty one restores runProcess); returns the previous.
// For tests.
ProcessRunner setUrlHandlerRunner(ProcessRunner runner);

} // namespace norvale::core
