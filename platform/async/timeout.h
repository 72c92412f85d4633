#pragma once

#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

namespace norvale::platform {

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(qint64 ms)
        : std::runtime_error("timed out after " + std::to_string(ms) + " ms"), m_ms(ms)
    {
    }
    qint64 milliseconds() const { return m_ms; }

private:
    qint64 m_ms;
};

namespace detail {

template <typename T> QCoro::Task<> forwardOutcome(QCoro::Task<T> task, Completer<T> completer)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            completer.complete();
        } else {
            T value = co_await std::move(task);
            completer.complete(std::move(value));
        }
    } catch (...) {
        // A failure after the time-out is dropped: the waiter has already gone on.
        completer.fail(std::current_exception());
    }
}

} // namespace detail

// Awaits `task` for at most `ms` of appClock() time. On time-out it throws TimeoutError; the task
// itself runs on (tasks cannot be stopped) and its late outcome is dropped.
template <typename T> QCoro::Task<T> withTimeout(QCoro::Task<T> task, qint64 ms)
{
    Completer<T> completer;
    detail::forwardOutcome<T>(std::move(task), completer);
    std::unique_ptr<TimerHandle> timer;
    if (!completer.isCompleted()) {
        timer = appClock().startTimer(
            ms, [completer, ms]() mutable { completer.fail(std::make_exception_ptr(TimeoutError(ms))); });
    }
    auto outcome = completer.wait();
    if constexpr (std::is_void_v<T>) {
        co_await outcome;
    } else {
        co_return co_await outcome;
    }
}

} // namespace norvale::platform
