#pragma once

// The core's own thread: runs queued tasks one after another, each at its due time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace norvale::qs_core {

class Worker {
public:
    using Task = std::function<void()>;

    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { stop(); }

    // Queues `task`; starts the thread when it is not running.
    void post(Task task) { postAfter(0, std::move(task)); }
    void postAfter(std::int64_t delayMs, Task task);
    // Runs `task` on the worker and waits for it (after everything queued before it that is due).
    void runAndWait(const Task& task);
    // Stops the thread; tasks not yet run are dropped. A later post starts it again.
    void stop();
    bool isWorkerThread() const { return std::this_thread::get_id() == m_threadId; }

private:
    using Clock = std::chrono::steady_clock;
    struct Key {
        Clock::time_point due;
        std::uint64_t seq;
        bool operator<(const Key& other) const
        {
            return due != other.due ? due < other.due : seq < other.seq;
        }
    };

    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<Key, Task> m_tasks;
    std::uint64_t m_seq = 0;
    bool m_stopping = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace norvale::qs_core
