#pragma once

#include "core/log/log_sink.h"

#include <QString>

#include <memory>

namespace norvale::core {

// A LogSink over one file opened for appending, written by its own background thread so that a
// log call never waits for the disk. Dropping the sink without close() still drains it; the
// drop never waits.
class FileLogSink final : public LogSink {
public:
    // Starts the writer for `path`. The file is opened by the writer; a failure to open it is told
    // through watch() like any other write failure. Throws std::system_error when no thread can be
    // started.
    static std::shared_ptr<FileLogSink> start(const QString& path);

    ~FileLogSink() override;

    void write(QByteArray bytes) override;
    void close(ClosedCallback onClosed) override;
    void watch(FailureCallback onFailure) override;

    struct Shared;

private:
    explicit FileLogSink(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

} // namespace norvale::core
