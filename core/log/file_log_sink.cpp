/*
 * Appends queued byte arrays to one file from a detached thread, so a caller only takes a mutex
 * and pushes. The sink and the thread share one Shared, guarded by its mutex: write() queues, and
 * the writer swaps the whole queue out and writes it without the lock. close() or the destructor
 * sets closing, which ends the thread after its last batch. The first failure is kept, stops
 * further queueing and is passed to the close callback too.
 */
#include "core/log/file_log_sink.h"

#include "core/utils/private_files.h"

#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace norvale::core {

struct FileLogSink::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QByteArray> queue;
    bool closing = false;
    std::optional<QString> failure;
    bool failureTold = false;
    ClosedCallback onClosed;
    FailureCallback onFailure;

    // Records the first failure; returns the callback to tell it to, if one is registered yet.
    // Called with the mutex held.
    FailureCallback noteFailure(QString text)
    {
        if (failure) {
            return {};
        }
        failure = std::move(text);
        // What is still queued is dropped and write() refuses more from here on, so the writer has
        // nothing to write after a failure.
        queue.clear();
        if (!onFailure) {
            return {};
        }
        failureTold = true;
        return onFailure;
    }
};

namespace {

void runWriter(std::shared_ptr<FileLogSink::Shared> shared, QString path)
{
    QFile file(path);
    const bool opened =
        openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    if (!opened) {
        const QString reason = file.errorString();
        LogSink::FailureCallback tell;
        {
            std::lock_guard lock(shared->mutex);
            tell = shared->noteFailure(reason);
        }
        // Told without the lock: LogEngine holds its own mutex while it calls write(), which takes
        // this one, and its failure callback takes that mutex, so telling under the lock could
        // deadlock.
        if (tell) {
            tell(reason);
        }
    }

    for (;;) {
        std::deque<QByteArray> batch;
        bool closing = false;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return !shared->queue.empty() || shared->closing; });
            // Queue and flag are read under one lock; read apart, bytes queued in between could be
            // left behind at exit.
            batch.swap(shared->queue);
            closing = shared->closing;
        }
        std::optional<QString> writeFailure;
        for (const QByteArray& bytes : batch) {
            // The file is unbuffered, so a short write shows here; the rest of the batch is
            // dropped.
            if (file.write(bytes) != bytes.size()) {
                writeFailure = file.errorString();
                break;
            }
        }
        if (writeFailure) {
            LogSink::FailureCallback tell;
            {
                std::lock_guard lock(shared->mutex);
                tell = shared->noteFailure(*writeFailure);
            }
            if (tell) {
                tell(*writeFailure);
            }
        }
        if (closing) {
            break; // nothing is queued after close(): the batch was the rest
        }
    }

    // Closed before onClosed is called, because LogEngine renames and reopens the file once told.
    if (file.isOpen()) {
        file.close();
    }
    LogSink::ClosedCallback onClosed;
    std::optional<QString> failure;
    {
        std::lock_guard lock(shared->mutex);
        onClosed = std::exchange(shared->onClosed, nullptr);
        failure = shared->failure;
    }
    if (onClosed) {
        onClosed(failure);
    }
}

} // namespace

std::shared_ptr<FileLogSink> FileLogSink::start(const QString& path)
{
    auto shared = std::make_shared<Shared>();
    std::thread(runWriter, shared, path).detach();
    return std::shared_ptr<FileLogSink>(new FileLogSink(std::move(shared)));
}

FileLogSink::FileLogSink(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

FileLogSink::~FileLogSink()
{
    // The writer holds its own reference: it drains what is queued and ends by itself.
    std::lock_guard lock(m_shared->mutex);
    // onClosed is left alone, so a callback given to an earlier close() still runs.
    m_shared->closing = true;
    m_shared->wake.notify_one();
}

void FileLogSink::write(QByteArray bytes)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->closing || m_shared->failure) {
        return;
    }
    m_shared->queue.push_back(std::move(bytes));
    m_shared->wake.notify_one();
}

void FileLogSink::close(ClosedCallback onClosed)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->closing) {
        return; // closed before: the first close's callback stands
    }
    m_shared->closing = true;
    m_shared->onClosed = std::move(onClosed);
    m_shared->wake.notify_one();
}

void FileLogSink::watch(FailureCallback onFailure)
{
    std::optional<QString> toldNow;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->onFailure = onFailure;
        // A failure that came before watch() found no callback; failureTold keeps it from being
        // told twice.
        if (m_shared->failure && !m_shared->failureTold) {
            m_shared->failureTold = true;
            toldNow = m_shared->failure;
        }
    }
    if (toldNow && onFailure) {
        onFailure(*toldNow);
    }
}

} // namespace norvale::core
