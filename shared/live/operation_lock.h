#pragma once

// The lock that serialises the live meeting's long operations (start sequence, resume, end, abort),
// with the cancel flag its holder looks at.
//
//     QCoro::Task<Result<void>> acquiring = lock.acquire();
//     const Result<void> taken = co_await std::move(acquiring);
//     if (taken.isErr()) {
//         co_return taken;              // the lock was closed while waiting: its owner is gone
//     }
//     OperationLock::Hold hold(lock);   // released on return, on a throw, when the frame goes
//
// - Nobody is refused: callers wait their turn and get the lock in the order they asked for it.
// - A release hands the lock to the next waiter, who resumes on a later turn of the event loop,
//   never inside the release. Every release clears the cancel flag.
// - It is not re-entrant: a holder that asks for the lock again waits for itself forever.
// - No time-out: a holder whose call never answers keeps everyone behind it waiting.
// - close() (its owner is discarded) wakes every waiter with Err; a holder keeps the lock until it
//   lets go, and its release touches only the lock's own state.
//
// Copies share one lock; coroutines keep a copy, so the lock outlives its owner while they run.

#include "core/errors/result.h"
#include "platform/async/completer.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <utility>

namespace norvale::shared {

class OperationLock {
    struct State;

public:
    OperationLock();

    // Completes once this caller holds the lock (at once when it is free and nobody waits), or with
    // Err (internalError) when the lock is closed first.
    QCoro::Task<core::Result<void>> acquire() const;

    // Gives the lock back: the next waiter (if any) takes it, the cancel flag is cleared and those
    // waiting for this holding to end are woken. Nothing happens when the lock is free.
    void release() const;

    // Completes when the current holding ends (at once when the lock is free); Err once the lock is
    // closed. Does not take the lock.
    QCoro::Task<core::Result<void>> waitReleased() const;

    bool isHeld() const;

    bool cancelRequested() const;
    void requestCancel() const;

    // The owner is gone: every waiter wakes with Err, later acquisitions fail at once.
    void close() const;
    bool isClosed() const;

    // The Err of a caller that waited for a closed lock.
    static core::QsException closedError();

    // Releases `lock` when it goes, unless released before.
    class Hold {
    public:
        explicit Hold(const OperationLock& lock) : m_state(lock.m_state) {}
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // The holding passes on; the moved-from Hold releases nothing.
        Hold(Hold&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}

        void release()
        {
            if (auto state = std::exchange(m_state, nullptr)) {
                releaseOn(state);
            }
        }

    private:
        std::shared_ptr<State> m_state;
    };

private:
    struct State {
        bool held = false;
        bool cancelRequested = false;
        bool closed = false;
        // Completed when the current holding ends.
        platform::Completer<> holding;
        // Callers waiting for the lock, first come first; true hands them the lock, false tells them
        // it was closed.
        std::deque<platform::Completer<bool>> waiting;
    };

    static QCoro::Task<core::Result<void>> acquireOn(std::shared_ptr<State> state);
    static QCoro::Task<core::Result<void>> waitOn(std::shared_ptr<State> state);
    static void releaseOn(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

} // namespace norvale::shared
