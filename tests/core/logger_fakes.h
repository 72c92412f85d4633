#pragma once

// Fakes for the logger's file operations: an in-memory sink whose close and failures the test
// drives, a scripted environment and size probe; the console is recorded by a log capture.

#include "core/log/logger.h"
#include "platform/async/clock.h"
#include "support/log_capture.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace norvale::test {

class FakeSink final : public core::LogSink {
public:
    explicit FakeSink(QString path) : path(std::move(path)) {}

    void write(QByteArray bytes) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_closeRequested) {
            m_text += QString::fromUtf8(bytes);
        }
    }
    void close(ClosedCallback onClosed) override
    {
        std::lock_guard lock(m_mutex);
        m_closeRequested = true;
        m_onClosed = std::move(onClosed);
        m_closing.notify_all();
    }
    void watch(FailureCallback onFailure) override { m_onFailure = std::move(onFailure); }

    // Ends a pending close, cleanly or with a failure.
    void finishClose(std::optional<QString> failure = std::nullopt)
    {
        ClosedCallback callback = std::exchange(m_onClosed, nullptr);
        if (callback) {
            callback(failure);
        }
    }
    // Reports a write failure, as the real sink does from its writer thread.
    void fail(const QString& failure)
    {
        if (m_onFailure) {
            m_onFailure(failure);
        }
    }

    QString text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    QStringList lines() const { return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    bool closeRequested() const
    {
        std::lock_guard lock(m_mutex);
        return m_closeRequested;
    }
    // For a writer thread: waits until the logger asked for the close; false after `timeout`.
    bool waitForCloseRequest(std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_closing.wait_for(lock, timeout, [this] { return m_closeRequested; });
    }

    const QString path;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_closing;
    QString m_text;
    bool m_closeRequested = false;
    ClosedCallback m_onClosed;
    FailureCallback m_onFailure;
};

// Everything the logger under test reaches, recorded and scripted. install() makes it the
// process's logger; destruction puts the default logger back.
class LoggerRig {
public:
    explicit LoggerRig(QMap<QString, QString> environment) : env(std::move(environment)) {}

    void install()
    {
        core::LogFileOps ops;
        ops.readEnv = [this](const QString& name) -> std::optional<QString> {
            std::lock_guard lock(m_mutex);
            if (!env.contains(name)) {
                return std::nullopt;
            }
            return env.value(name);
        };
        ops.openLogSink = [this](const QString& path) -> core::OpenedLogSink {
            std::lock_guard lock(m_mutex);
            openedPaths << path;
            if (!openFailures.empty()) {
                QString failure = openFailures.front();
                openFailures.pop_front();
                if (!failure.isEmpty()) {
                    return {nullptr, failure};
                }
            }
            auto sink = std::make_shared<FakeSink>(path);
            sinks.push_back(sink);
            return {sink, {}};
        };
        ops.fileLength = [this](const QString&) -> core::FileLength {
            std::lock_guard lock(m_mutex);
            if (!probeFailures.empty()) {
                QString failure = probeFailures.front();
                probeFailures.pop_front();
                if (!failure.isEmpty()) {
                    return {false, 0, failure};
                }
            }
            return {fileExists, fileBytes, std::nullopt};
        };
        ops.logWarn = [](const QString& tag, const QString& message) { core::logWarn(tag, message); };
        ops.nowMicros = core::currentMicros;
        m_console.emplace(std::move(ops));
    }

    std::shared_ptr<FakeSink> sink(std::size_t index) const
    {
        return index < sinks.size() ? sinks[index] : nullptr;
    }

    // What reached the console since install(), and the messages under `tag`.
    std::vector<core::ConsoleRecord> console() const
    {
        return m_console ? m_console->records() : std::vector<core::ConsoleRecord>();
    }
    QStringList consoleMessages(const QString& tag) const
    {
        return m_console ? m_console->messages({.tag = tag}) : QStringList();
    }

    QMap<QString, QString> env;
    // Each open takes the front entry: an empty text opens, any other text fails with it.
    std::deque<QString> openFailures;
    // Each size probe takes the front entry: an empty text succeeds, any other fails with it.
    std::deque<QString> probeFailures;
    bool fileExists = true;
    qint64 fileBytes = 100;

    QStringList openedPaths;
    std::vector<std::shared_ptr<FakeSink>> sinks;

private:
    mutable std::mutex m_mutex;
    // Last, so the logger that calls the operations above is gone before they are.
    std::optional<LogCapture> m_console;
};

} // namespace norvale::test
