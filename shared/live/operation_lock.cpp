/*
 * Queues coroutines for one exclusive holding; copies of the lock share one heap-allocated state.
 * An acquire takes a free lock on the spot or parks a completer in the queue. A release completes
 * the front one through the event loop and leaves the held flag up meanwhile, so a newcomer cannot
 * overtake. A second completer, renewed with each holding, wakes those who wait for its end
 * without wanting the lock.
 */
#include "shared/live/operation_lock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <utility>

namespace norvale::shared {

namespace {

// Runs `work` on a later turn of the event loop, in the order asked.
void later(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

OperationLock::OperationLock() : m_state(std::make_shared<State>()) {}

core::QsException OperationLock::closedError()
{
    return core::QsException(core::QsErrorCode::internalError,
                             QStringLiteral("会议控制器已释放（退出登录或切换账号），操作未执行"));
}

QCoro::Task<core::Result<void>> OperationLock::acquire() const
{
    // The static coroutine takes the state by value, so its frame keeps the state alive if this
    // object goes during the wait.
    return acquireOn(m_state);
}

QCoro::Task<core::Result<void>> OperationLock::acquireOn(std::shared_ptr<State> state)
{
    if (state->closed) {
        co_return core::Err{closedError()};
    }
    if (!state->held) {
        state->held = true;
        state->holding = platform::Completer<>();
        co_return core::Ok();
    }
    platform::Completer<bool> turn;
    state->waiting.push_back(turn);
    auto awaiter = turn.wait();
    const bool granted = co_await awaiter;
    if (!granted) {
        co_return core::Err{closedError()};
    }
    // A close() between the queued hand-over and this resumption no longer finds the turn in the
    // queue, so the flag has to be checked again here.
    if (state->closed) {
        // Handed over just before the owner went: give it straight back.
        releaseOn(state);
        co_return core::Err{closedError()};
    }
    co_return core::Ok();
}

void OperationLock::release() const
{
    releaseOn(m_state);
}

void OperationLock::releaseOn(const std::shared_ptr<State>& state)
{
    if (!state->held) {
        return;
    }
    state->cancelRequested = false;
    // The next holding gets its own completer before the hand-over: a later waitOn waits for the
    // new holder, while earlier callers keep the one completed below.
    platform::Completer<> ended = std::exchange(state->holding, platform::Completer<>());
    if (!state->waiting.empty()) {
        // The lock passes to the first waiter; it stays held until that one lets go.
        platform::Completer<bool> next = state->waiting.front();
        state->waiting.pop_front();
        later([next]() mutable { next.complete(true); });
    } else {
        state->held = false;
    }
    later([ended]() mutable { ended.complete(); });
}

QCoro::Task<core::Result<void>> OperationLock::waitReleased() const
{
    return waitOn(m_state);
}

QCoro::Task<core::Result<void>> OperationLock::waitOn(std::shared_ptr<State> state)
{
    if (state->held && !state->closed) {
        const platform::Completer<> holding = state->holding;
        auto awaiter = holding.wait();
        co_await awaiter;
    }
    // A release and a close() both wake the wait above; the flag tells them apart.
    if (state->closed) {
        co_return core::Err{closedError()};
    }
    co_return core::Ok();
}

bool OperationLock::isHeld() const
{
    return m_state->held;
}

bool OperationLock::cancelRequested() const
{
    return m_state->cancelRequested;
}

void OperationLock::requestCancel() const
{
    m_state->cancelRequested = true;
}

void OperationLock::close() const
{
    if (m_state->closed) {
        return;
    }
    m_state->closed = true;
    // Emptying the queue means the holder's later release finds nobody to hand over to and frees
    // the lock.
    auto waiting = std::exchange(m_state->waiting, {});
    for (platform::Completer<bool>& turn : waiting) {
        later([turn]() mutable { turn.complete(false); });
    }
    // Those waiting for the holder to let go hear now that there is nothing left to wait for.
    platform::Completer<> holding = m_state->holding;
    later([holding]() mutable { holding.complete(); });
}

bool OperationLock::isClosed() const
{
    return m_state->closed;
}

} // namespace norvale::shared
