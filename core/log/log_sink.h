#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace norvale::core {

// An append-only writer of the log file. write() hands the bytes over and returns at once; the
// writing itself happens later, elsewhere. Implementations are safe to use from any thread, and
// their callbacks may run on any thread.
class LogSink {
public:
    using ClosedCallback = std::function<void(std::optional<QString> failure)>;
    using FailureCallback = std::function<void(QString failure)>;

    virtual ~LogSink() = default;

    // Queues bytes for writing. Never blocks on the disk and never throws; after a failure the
    // bytes are dropped.
    virtual void write(QByteArray bytes) = 0;

    // Starts closing: what was written before is drained, then `onClosed` runs once, with the
    // failure when the sink failed (while draining or earlier). Later writes are dropped.
    virtual void close(ClosedCallback onClosed) = 0;

    // Registers the one callback told when writing fails (at most once). A failure that happened
    // before the registration is told at once.
    virtual void watch(FailureCallback onFailure) = 0;
};

} // namespace norvale::core
