#pragma once

// The engine behind the logging functions of logger.h: the console records with their sequence,
// the level filter, and the log file: opened at the first line of a run, rotated at 10 MiB by the
// copy of the program that holds its claim, and given up for the rest of the run (degraded mode,
// with a marker beside it) when writing, probing or rotating keeps failing. One instance serves
// the process; resetLogger replaces it.

#include "core/log/log_file_ops.h"
#include "core/log/log_sink.h"
#include "core/log/logger.h"
#include "platform/async/clock.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace norvale::core {

class LogEngine : public std::enable_shared_from_this<LogEngine> {
public:
    // An empty `console` writes the records to standard error.
    LogEngine(LogFileOps ops, ConsoleWriter console);

    // Waits, at most `timeoutMs`, until what was logged so far is in the file; later lines go on to
    // the same file through a new writer. The process is about to end, so waiting here is wanted.
    bool drainForExit(int timeoutMs);
    // The console record and, at or above the minimum level, the file's line(s).
    void logLine(const QString& tag, const QString& message, QsLogLevel level,
                 const std::optional<QString>& error);
    void consoleLog(const QString& tag, const QString& message, int level,
                    const std::optional<QString>& error);
    QString timestamp() const { return beijingTimestampAt(m_ops.nowMicros()); }

private:
    enum class MarkerWrite { now, inBackground };

    struct LogFileLocation {
        QString path;        // empty: no log file
        QString norvaleBase; // the folder holding Norvale/logs, when the file lies there
    };

    QsLogLevel minLevel();
    LogFileLocation logFileLocation() const;
    LogFileClaim claimLogFile(const QString& path) const;
    // Whether there is a sink to write to. Opens the file at the first call of the run.
    bool ensureFileSink();
    static std::optional<QString> failureOf(const OpenedLogSink& opened);
    void watchSink(const QString& path, const std::shared_ptr<LogSink>& sink);
    void onSinkFailed(const std::shared_ptr<LogSink>& failed, const QString& path, const QString& failure);

    // Rotation: at each line the file is measured; from 10 MiB on the sink is closed, the copies
    // shift and a new sink opens.
    void checkLogRotation();
    // Lines logged from here until the new sink exists reach the console only.
    void startRotation();
    void armRotationTimer(quint64 generation);
    void onRotateClosed(quint64 generation, const std::optional<QString>& closeFailure);
    void reopenAfterRotate(quint64 generation);
    // The old file could not be closed: go on in the same file without shifting the copies.
    void onRotateCloseError(quint64 generation, const QString& failure);
    void onRotateCloseDone(quint64 generation);
    void onRotateCloseTimeout(quint64 generation);
    void checkRotationOutcome(const std::optional<QString>& failure);

    // The file operations, with anything they throw turned into their failure text.
    FileLength measureLogFile() const;
    OpenedLogSink openLogFile() const;
    void takeSinkAway();
    // Degraded mode: no file for the rest of the run; the marker beside the log tells why.
    void disableFileLogging(const QString& path, const QString& reason, MarkerWrite write);

    const LogFileOps m_ops;
    const ConsoleWriter m_console;
    std::recursive_mutex m_mutex;
    std::optional<QsLogLevel> m_minLevel;
    qint64 m_sequence = 0;

    bool m_attempted = false;
    QString m_path;
    LogFileClaim m_claim;
    bool m_rotates = false;
    std::shared_ptr<LogSink> m_sink;
    bool m_rotating = false;
    quint64 m_generation = 0;
    int m_probeFailures = 0;
    int m_rotationFailures = 0;
    std::unique_ptr<platform::TimerHandle> m_rotationTimer;
    quint64 m_timerGeneration = 0;
};

} // namespace norvale::core
