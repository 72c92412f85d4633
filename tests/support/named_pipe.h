#pragma once

// A named pipe made at a path, and a writer that comes for it only after a while: a read that waits
// for a writer of the pipe (the fault under test) is let go then, so the test fails instead of
// hanging. `writerCame()` says whether the writer had to come.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace norvale::test {

class NamedPipe {
public:
    NamedPipe(const QString& path, std::chrono::milliseconds writerAfter)
        : m_path(QFile::encodeName(path)), m_made(::mkfifo(m_path.constData(), 0600) == 0)
    {
        m_writer = std::thread([this, writerAfter] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, writerAfter, [this] { return m_stopping; })) {
                return;
            }
            // Tried until stopped: opening for writing succeeds only once a reader has the pipe open.
            while (!m_stopping) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_writerCame = true;
                    ::close(fd);
                }
                m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopping; });
            }
        });
    }
    ~NamedPipe() { stop(); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return m_made; }
    bool writerCame() const { return m_writerCame; }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_writer.joinable()) {
            m_writer.join();
        }
    }

private:
    QByteArray m_path;
    bool m_made;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<bool> m_writerCame = false;
    std::thread m_writer;
};

} // namespace norvale::test
