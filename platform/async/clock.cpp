/*
 * Supplies the current time and cancellable timers, either from Qt or from a virtual clock moved
 * by hand. AppTimer asks appClock() for a new timer each time it arms, so a clock passed to
 * setClock() has to be installed before the timers it should drive are started. On both clocks a
 * pending timer lives only as long as its handle.
 */
#include "platform/async/clock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace norvale::platform {

namespace {

RealClock& realClock()
{
    static RealClock instance;
    return instance;
}

Clock*& clockSlot()
{
    static Clock* current = nullptr;
    return current;
}

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(qint64 delayMs, std::function<void()> fire) : m_fire(std::move(fire))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Move the callback out first: it may destroy this handle.
            auto callback = std::move(m_fire);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly.
            m_fire = nullptr;
            if (callback) {
                callback();
            }
        });
        // QTimer takes an int: a delay of -5 becomes 0, and anything above 2147483647 ms (about
        // 24.8 days) is capped there.
        m_timer.start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

Clock& appClock()
{
    Clock* current = clockSlot();
    return current != nullptr ? *current : realClock();
}

// Timers already running stay with the clock that started them; only later appClock() calls see
// the replacement.
Clock* setClock(Clock* replacement)
{
    return std::exchange(clockSlot(), replacement);
}

qint64 RealClock::nowMs() const
{
    // Started by the first call and shared by every RealClock, so that first call reads about 0.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

QDateTime RealClock::now() const
{
    return QDateTime::currentDateTime();
}

std::unique_ptr<TimerHandle> RealClock::startTimer(qint64 delayMs, std::function<void()> fire)
{
    return std::make_unique<QtTimerHandle>(delayMs, std::move(fire));
}

// ---- FakeClock -----------------------------------------------------------------------------------

class FakeClock::Handle final : public TimerHandle {
public:
    Handle(FakeClock* clock, Key key) : m_clock(clock), m_key(key), m_alive(clock->m_alive) {}
    ~Handle() override
    {
        // A handle may outlive its clock. The flag turns false, or the weak pointer expires,
        // before the timer map is destroyed, so a late handle leaves the map alone.
        if (auto alive = m_alive.lock(); alive && *alive) {
            m_clock->cancel(m_key);
        }
    }

private:
    FakeClock* m_clock;
    Key m_key;
    std::weak_ptr<bool> m_alive;
};

FakeClock::FakeClock(QDateTime start) : m_start(std::move(start)) {}

FakeClock::~FakeClock()
{
    *m_alive = false;
}

std::unique_ptr<TimerHandle> FakeClock::startTimer(qint64 delayMs, std::function<void()> fire)
{
    // The sequence number keeps keys unique and breaks ties: at time 100, two timers of 50 ms both
    // fall due at 150 and fire in the order they were started.
    const Key key{m_nowMs + std::max<qint64>(delayMs, 0), m_seq++};
    m_timers.emplace(key, std::move(fire));
    return std::make_unique<Handle>(this, key);
}

void FakeClock::cancel(Key key)
{
    m_timers.erase(key);
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = m_nowMs + std::max<qint64>(ms, 0);
    while (!m_timers.empty() && m_timers.begin()->first.due <= target) {
        // The entry leaves the map before its callback runs, so the callback may start or cancel
        // timers freely. With timers due at 10 and 30, advance(20) from 0 runs the first while
        // nowMs() reads 10, then stops at 20 with the second still pending.
        auto node = m_timers.extract(m_timers.begin());
        m_nowMs = std::max(m_nowMs, node.key().due);
        if (node.mapped()) {
            node.mapped()();
        }
    }
    m_nowMs = target;
}

qint64 FakeClock::nextDueInMs() const
{
    if (m_timers.empty()) {
        return -1;
    }
    return m_timers.begin()->first.due - m_nowMs;
}

// ---- AppTimer ------------------------------------------------------------------------------------

AppTimer::~AppTimer() = default;

void AppTimer::start(qint64 intervalMs, bool repeating)
{
    m_intervalMs = intervalMs;
    m_repeating = repeating;
    arm();
}

void AppTimer::stop()
{
    m_handle.reset();
}

void AppTimer::arm()
{
    QPointer<AppTimer> self(this);
    // Assigning the new handle destroys the old one, so starting a running timer again cancels its
    // earlier deadline.
    m_handle = appClock().startTimer(m_intervalMs, [self] {
        if (!self) {
            return;
        }
        // The handle that fired is spent; re-arm before emitting so a slot may stop or restart.
        auto spent = std::move(self->m_handle);
        if (self->m_repeating) {
            self->arm();
        }
        Q_EMIT self->timeout();
        Q_UNUSED(spent);
    });
}

AppTimer* AppTimer::singleShot(QObject* owner, qint64 delayMs, std::function<void()> fire)
{
    auto* timer = new AppTimer(owner);
    QObject::connect(timer, &AppTimer::timeout, timer, [timer, fire = std::move(fire)] {
        // Deletion is deferred to the event loop, so the timer outlives this slot, and it is
        // requested first so that it still happens if the callback throws.
        timer->deleteLater();
        fire();
    });
    timer->start(delayMs, false);
    return timer;
}

} // namespace norvale::platform
