#pragma once

#include "core/log/log_sink.h"
#include "core/utils/app_data_dir.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::core {

// The outcome of opening the log file: the sink, or the failure text.
struct OpenedLogSink {
    std::shared_ptr<LogSink> sink;
    QString failure;
};

// The outcome of measuring a file: missing, its length, or the failure text.
struct FileLength {
    bool exists = false;
    qint64 bytes = 0;
    std::optional<QString> failure;
};

// A process's claim on a log file: held as long as the object lives.
using LogFileClaim = std::shared_ptr<void>;

// Everything through which the logger reaches the environment, the file system and the clock
// for its time stamps. The process uses defaultLogFileOps(); tests hand in their own.
struct LogFileOps {
    EnvReader readEnv;
    // Opens the file for appending, creating missing parent folders.
    std::function<OpenedLogSink(const QString& path)> openLogSink;
    // Claims the log file for this process; null when another process holds it or it cannot be
    // claimed. Only the holder rotates the file, so a second copy of the program never renames or
    // removes the file the first one writes. When empty, every file counts as claimed.
    std::function<LogFileClaim(const QString& path)> claimLogFile;
    // Makes <base>/Norvale/logs, the folder of the log file when QS_LOG_FILE is unset, and Norvale's
    // folders above it owner-only, also when an older run made them. May be empty.
    std::function<void(const QString& base)> secureLogFolder;
    std::function<FileLength(const QString& path)> fileLength;
    // The logger's own warnings.
    std::function<void(const QString& tag, const QString& message)> logWarn;
    // The current instant in microseconds since the epoch (UTC).
    std::function<qint64()> nowMicros;
    // How long a rotation waits for the old file to drain before it gives the file up.
    qint64 drainTimeoutMs = 10'000;
};

const LogFileOps& defaultLogFileOps();

// The real operations, also for callers that rotate their own files. Folders and files they
// create are owner-only.
OpenedLogSink openFileLogSink(const QString& path);
// A lock on path + ".lock" (created beside the file), held until the claim is dropped.
LogFileClaim takeLogFileClaim(const QString& path);
FileLength measureFile(const QString& path);
// Microseconds since the epoch: the system clock's when the application clock is the real one,
// else the application clock's (tests with a fake clock).
qint64 currentMicros();

} // namespace norvale::core
