/*
 * Runs tasks on one thread that starts with the first post and can be stopped and started again.
 * Posting puts a task into a map ordered by due time and wakes the thread, which waits for the
 * earliest task and runs it with the mutex free. Tasks must not throw, as an exception leaving
 * run() ends the process.
 */
#include "qs_core/worker.h"

#include <future>

namespace norvale::qs_core {

void Worker::postAfter(std::int64_t delayMs, Task task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.emplace(Key{Clock::now() + std::chrono::milliseconds(delayMs), m_seq++}, std::move(task));
    if (!m_thread.joinable()) {
        m_stopping = false;
        // The new thread blocks on the mutex in run() until this call ends, so m_threadId is set
        // before its first task can ask isWorkerThread().
        m_thread = std::thread([this] { run(); });
        m_threadId = m_thread.get_id();
    }
    m_wake.notify_one();
}

void Worker::runAndWait(const Task& task)
{
    // On the worker's own thread a wait would never end, since the queued task could not start.
    if (isWorkerThread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    post([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void Worker::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            return;
        }
        m_stopping = true;
        m_tasks.clear();
        thread = std::move(m_thread);
        m_wake.notify_one();
    }
    // A task may call stop() itself, and a thread cannot join itself. The join happens after the
    // lock is released because run() needs the mutex to see m_stopping.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

void Worker::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_tasks.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto first = m_tasks.begin();
        // A copy: the task (and its key) may be gone when the wait ends, cleared by stop().
        const Clock::time_point due = first->first.due;
        if (due > Clock::now()) {
            // A post wakes this wait too, and the loop then looks up the first task anew, as the
            // posted one may be due earlier.
            m_wake.wait_until(lock, due);
            continue;
        }
        Task task = std::move(first->second);
        m_tasks.erase(first);
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace norvale::qs_core
