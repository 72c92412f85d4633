#pragma once

#include "core/log/log_file_ops.h"

#include <QString>

#include <functional>
#include <optional>

namespace norvale::core {

// Log levels in order of severity.
enum class QsLogLevel { debug, info, warn, error };

// "debug", "info", "warn", "error".
QString qsLogLevelName(QsLogLevel level);
// "QsLogLevel.debug" and so on.
QString qsLogLevelText(QsLogLevel level);
// 500, 700, 900, 1000.
int consoleLevelOf(QsLogLevel level);
// The minimum level named by a QS_LOG_LEVEL value: lower-cased, not trimmed; "debug", "warn" or
// "warning", "error"; anything else (also nothing) is info.
QsLogLevel parseMinLogLevel(const std::optional<QString>& value);

// The file name of the application's own log in Norvale/logs; its copies add ".1" to ".4", its
// marker ".degraded".
inline constexpr auto kAppLogFileName = "app.log";

// Tagged logging: one console record per call and, when a log file is configured, one line (and an
// error line) in the file; line breaks inside the message or the error continue it on indented
// lines (indentContinuationLines). Safe from any thread; never throws; a failing log file switches
// itself off for the rest of the run and logging goes on to the console.
void logDebug(const QString& tag, const QString& message);
void logInfo(const QString& tag, const QString& message);
void logWarn(const QString& tag, const QString& message, const std::optional<QString>& error = std::nullopt);
void logError(const QString& tag, const QString& message, const std::optional<QString>& error = std::nullopt);
void logLine(const QString& tag, const QString& message, QsLogLevel level,
             const std::optional<QString>& error = std::nullopt);

// Blocks until the lines logged so far have reached the log file, at most `timeoutMs`; later lines
// still reach the file. Only for the last moments of the process. False when nothing was drained.
bool drainLogForExit(int timeoutMs = 1000);

// One record to the developer console only: no level filter, never the log file.
void consoleLog(const QString& tag, const QString& message, int level = 0,
                const std::optional<QString>& error = std::nullopt);

// The current time in UTC+8, e.g. "2026-01-05T17:00:00.250+08:00" (microseconds follow the
// milliseconds when they are not zero).
QString beijingTimestamp();
// The same for a given instant in microseconds since the epoch.
QString beijingTimestampAt(qint64 epochMicros);

// Shifts path.3 -> path.4 ... path -> path.1, deleting path.4 first. The first failure ends the shift.
// Only regular files move: when `path` is a link, a device, a pipe or a folder nothing moves at all,
// and such a thing under a copy's name ends the shift before it is touched.
void rotateLogFiles(const QString& path);

// How a line of a log record's text after its first one begins.
inline constexpr auto kContinuationIndent = "    ";
// `text` for a log line: each line break (CR LF, LF, CR, VT, FF, NEL, U+2028, U+2029) becomes one LF
// followed by kContinuationIndent, so no text can start a line that reads like a record of its own.
QString indentContinuationLines(const QString& text);

// `message`, followed by ": " and the error when one is given.
QString withCause(const QString& message, const std::optional<QString>& error = std::nullopt);

// A record as it reaches the developer console.
struct ConsoleRecord {
    QString tag;
    QString message;
    int level = 0;
    qint64 timeMs = 0;
    qint64 sequence = 0;
    std::optional<QString> error;
};
using ConsoleWriter = std::function<void(const ConsoleRecord&)>;

// Starts the logger afresh with the given operations and console (an empty writer means standard
// error), as if the process had just started: the environment is read again and the file is opened
// again at the next log call. Callbacks of the previous logger are dropped. For tests.
void resetLogger(LogFileOps ops = defaultLogFileOps(), ConsoleWriter console = {});

} // namespace norvale::core
