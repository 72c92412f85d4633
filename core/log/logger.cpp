/*
 * Forwards the free logging functions to the one LogEngine kept in a slot, and holds the text
 * helpers for levels, line breaks and causes. The first call that needs an engine creates it with
 * the default operations; resetLogger swaps in another. The slot's mutex guards only the pointer
 * and is released before the engine does any work. An engine may therefore log its own warnings
 * through these same functions.
 */
#include "core/log/logger.h"

#include "core/log/log_engine.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace norvale::core {

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Both live until the process ends (never destroyed), so that code running during static
// destruction can still log.
std::mutex& loggerSlotMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<LogEngine>& loggerSlot()
{
    static auto* logger = new std::shared_ptr<LogEngine>;
    return *logger;
}

std::shared_ptr<LogEngine> currentLogger()
{
    // The lock covers both the test and the creation, so two threads logging first at the same
    // moment share one engine. The mutex is not recursive: LogEngine's constructor runs under it
    // and must not log through these functions.
    std::lock_guard lock(loggerSlotMutex());
    std::shared_ptr<LogEngine>& slot = loggerSlot();
    if (!slot) {
        slot = std::make_shared<LogEngine>(defaultLogFileOps(), ConsoleWriter());
    }
    // Returned as a copy, which keeps the engine alive through the caller's call even when
    // resetLogger replaces it meanwhile.
    return slot;
}

} // namespace

QString qsLogLevelName(QsLogLevel level)
{
    switch (level) {
    case QsLogLevel::debug:
        return QStringLiteral("debug");
    case QsLogLevel::info:
        return QStringLiteral("info");
    case QsLogLevel::warn:
        return QStringLiteral("warn");
    case QsLogLevel::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

QString qsLogLevelText(QsLogLevel level)
{
    return QStringLiteral("QsLogLevel.") + qsLogLevelName(level);
}

int consoleLevelOf(QsLogLevel level)
{
    switch (level) {
    case QsLogLevel::debug:
        return 500;
    case QsLogLevel::info:
        return 700;
    case QsLogLevel::warn:
        return 900;
    case QsLogLevel::error:
        return 1000;
    }
    return 700;
}

QsLogLevel parseMinLogLevel(const std::optional<QString>& value)
{
    // An unset variable becomes an empty name, matches nothing below and ends as info, just as a
    // name with a stray space does.
    const QString name = value.value_or(QString()).toLower();
    if (name == QLatin1String("debug")) {
        return QsLogLevel::debug;
    }
    if (name == QLatin1String("warn") || name == QLatin1String("warning")) {
        return QsLogLevel::warn;
    }
    if (name == QLatin1String("error")) {
        return QsLogLevel::error;
    }
    return QsLogLevel::info;
}

void logDebug(const QString& tag, const QString& message)
{
    logLine(tag, message, QsLogLevel::debug);
}

void logInfo(const QString& tag, const QString& message)
{
    logLine(tag, message, QsLogLevel::info);
}

void logWarn(const QString& tag, const QString& message, const std::optional<QString>& error)
{
    logLine(tag, message, QsLogLevel::warn, error);
}

void logError(const QString& tag, const QString& message, const std::optional<QString>& error)
{
    logLine(tag, message, QsLogLevel::error, error);
}

void logLine(const QString& tag, const QString& message, QsLogLevel level,
             const std::optional<QString>& error)
{
    currentLogger()->logLine(tag, message, level, error);
}

bool drainLogForExit(int timeoutMs)
{
    return currentLogger()->drainForExit(timeoutMs);
}

void consoleLog(const QString& tag, const QString& message, int level, const std::optional<QString>& error)
{
    currentLogger()->consoleLog(tag, message, level, error);
}

QString beijingTimestamp()
{
    // Asks the engine rather than the system clock, so operations given to resetLogger also decide
    // this time.
    return currentLogger()->timestamp();
}

QString indentContinuationLines(const QString& text)
{
    const auto firstBreak =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return isLineBreak(c.unicode()); });
    if (firstBreak == text.cend()) {
        return text;
    }
    const qsizetype start = firstBreak - text.cbegin();
    QString out = text.left(start);
    // Each single-character break grows the text by four, so 32 leaves room for eight of them;
    // more only cost another allocation.
    out.reserve(text.size() + 32);
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isLineBreak(c)) {
            out += QChar(c);
            continue;
        }
        // CR LF counts as one break: "a\r\nb" skips the LF here and gives "a", one LF, four spaces
        // and "b". Without the skip an extra indented blank line would appear.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        out += QLatin1Char('\n');
        out += QLatin1String(kContinuationIndent);
    }
    return out;
}

QString withCause(const QString& message, const std::optional<QString>& error)
{
    if (!error) {
        return message;
    }
    // An error that is present but empty still adds the separator: "save failed" becomes "save
    // failed: ".
    return message + QStringLiteral(": ") + *error;
}

void resetLogger(LogFileOps ops, ConsoleWriter console)
{
    // Built before the lock is taken, so other threads can go on logging to the old engine until
    // the exchange.
    auto fresh = std::make_shared<LogEngine>(std::move(ops), std::move(console));
    std::shared_ptr<LogEngine> previous;
    {
        std::lock_guard lock(loggerSlotMutex());
        previous = std::exchange(loggerSlot(), std::move(fresh));
    }
    // `previous` is dropped here, outside the slot's lock: its sink may still be draining.
}

} // namespace norvale::core
