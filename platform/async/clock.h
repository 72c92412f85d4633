#pragma once

#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace norvale::platform {

// A pending single-shot timer. Destroying the handle cancels the timer.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

// Time and timers behind one small interface, so tests run 30 s, 60 s or 5 h in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds (only differences mean anything).
    virtual qint64 nowMs() const = 0;
    // Wall-clock time, for time stamps shown or stored.
    virtual QDateTime now() const = 0;
    // Calls `fire` once, on the UI thread, after `delayMs` (0 means on the next loop turn).
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> startTimer(qint64 delayMs,
                                                                  std::function<void()> fire) = 0;
};

// The process-wide clock: the real one unless a test installed another.
Clock& appClock();
// Installs `replacement` (not owned; nullptr restores the real clock). Returns the previous one.
Clock* setClock(Clock* replacement);

// The real clock: QElapsedTimer and QTimer on the current thread's event loop.
class RealClock final : public Clock {
public:
    qint64 nowMs() const override;
    QDateTime now() const override;
    std::unique_ptr<TimerHandle> startTimer(qint64 delayMs, std::function<void()> fire) override;
};

// Virtual time for tests: nothing fires until advance() moves time on. Timers fire in order of
// their due time (equal times in the order they were started); a timer started while firing
// fires in the same advance() when it falls due within it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ~FakeClock() override;

    qint64 nowMs() const override { return m_nowMs; }
    QDateTime now() const override { return m_start.addMSecs(m_nowMs); }
    std::unique_ptr<TimerHandle> startTimer(qint64 delayMs, std::function<void()> fire) override;

    // Moves virtual time on by `ms`, firing every timer that falls due on the way.
    void advance(qint64 ms);
    // Fires timers due now (delay 0) without moving time.
    void flush() { advance(0); }
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    // The delay until the next timer fires, or -1 when none is pending.
    qint64 nextDueInMs() const;

private:
    class Handle;
    struct Key {
        qint64 due;
        std::uint64_t seq;
        bool operator<(const Key& other) const
        {
            return due != other.due ? due < other.due : seq < other.seq;
        }
    };
    void cancel(Key key);

    QDateTime m_start;
    qint64 m_nowMs = 0;
    std::uint64_t m_seq = 0;
    std::map<Key, std::function<void()>> m_timers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Installs a FakeClock for the lifetime of the object (tests).
class ScopedFakeClock {
public:
    ScopedFakeClock() : m_previous(setClock(&m_clock)) {}
    ~ScopedFakeClock() { setClock(m_previous); }
    FakeClock* operator->() { return &m_clock; }
    FakeClock& get() { return m_clock; }

private:
    FakeClock m_clock;
    Clock* m_previous;
};

// A timer owned by a QObject parent, so disposing the owner stops it. Runs on appClock().
class AppTimer : public QObject {
    Q_OBJECT
public:
    explicit AppTimer(QObject* parent = nullptr) : QObject(parent) {}
    ~AppTimer() override;

    void start(qint64 intervalMs, bool repeating = false);
    void stop();
    bool isActive() const { return m_handle != nullptr; }
    qint64 interval() const { return m_intervalMs; }

    // Starts a single-shot timer owned by `owner` that calls `fire` and then deletes itself.
    static AppTimer* singleShot(QObject* owner, qint64 delayMs, std::function<void()> fire);

Q_SIGNALS:
    void timeout();

private:
    void arm();

    std::unique_ptr<TimerHandle> m_handle;
    qint64 m_intervalMs = 0;
    bool m_repeating = false;
};

namespace detail {
struct SleepAwaiter {
    qint64 delayMs;
    std::unique_ptr<TimerHandle> handle;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        handle = appClock().startTimer(delayMs, [waiter] { waiter.resume(); });
    }
    void await_resume() noexcept { handle.reset(); }
};
} // namespace detail

// Suspends the awaiting coroutine for `ms` of appClock() time.
inline detail::SleepAwaiter sleepFor(qint64 ms)
{
    return detail::SleepAwaiter{ms, nullptr};
}

} // namespace norvale::platform
