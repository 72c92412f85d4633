#pragma once

// The live meeting's state and the operations around it.
//
//     const MeetingViewState& live = providers().read(meetingControllerProvider);
//     m_sub = providers().watch(meetingControllerProvider, [this](const MeetingViewState& s) { show(s); });
//     auto& controller = providers().notifier(meetingControllerProvider);
//     QCoro::Task<Result<void>> ending = controller.endFast(meetingId);
//
// The controller turns every item of the native meeting-state stream that arrives after its creation
// into a new state, offers the small marks the live page makes around its own calls, and runs the
// long operations (start sequence, resume, end, abort) one at a time under one lock with a cancel
// flag. Nothing waiting for the lock is ever refused, and nothing gives up on its own: a native call
// that never answers keeps every later locked operation waiting (see OperationLock).
//
// User-scoped: a sign-out or an account switch discards the controller. Operations still waiting
// for the lock then return Err (internalError) without calling the core; one holding it publishes
// nothing when its reply comes, and its release touches only the lock.

#include "core/errors/result.h"
#include "core/records/meeting_records.h"
#include "core/services/meeting_service.h"
#include "core/services/shared_event_stream.h"
#include "platform/state/provider_container.h"
#include "shared/live/meeting_view_state.h"
#include "shared/live/operation_lock.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace norvale::shared {

class MeetingController final : public platform::StateNotifier<MeetingViewState> {
public:
    explicit MeetingController(std::shared_ptr<core::MeetingService> meetingService);

    // Applies every later data item of the shared meeting-state stream of `container`, also after
    // the stream was ended by the core and rebuilt. Called once, while the controller is created.
    void listenToMeetingStates(platform::ProviderContainer& container);

    // The state mapping of one event of the native meeting-state stream.
    void onMeetingState(const core::MeetingStateEvent& event);

    // Whether the core said during this session that it could not store part of the recording of
    // `meetingId` (its audio has a gap). Kept after the meeting ends, until the user's state is
    // discarded: the meeting record does not carry it, so it is not known after a restart.
    bool recordingHadGap(const QString& meetingId) const { return m_recordingGaps.contains(meetingId); }

    void markStarted(const QString& meetingId);
    void markRecording(const QString& meetingId);
    void markPaused(const QString& meetingId);
    void markStopped();
    // The six flags off and no banner; the current meeting is kept so that it can still be released.
    void resetFlags();

    // Flips the microphone at once and asks the core; flips back when the core did not apply it
    // while the same meeting is current. A press while an earlier one for the same meeting waits
    // for its answer is ignored (Err, nothing changes, no call).
    QCoro::Task<core::Result<bool>> toggleMic();
    // Under the lock.
    QCoro::Task<core::Result<void>> endFast(QString meetingId);
    // Under the lock; "转换已取消" without any native call when a cancel is pending as it starts.
    QCoro::Task<core::Result<void>> resume(QString meetingId);
    // Under the lock; Ok without a call when no meeting is current.
    QCoro::Task<core::Result<void>> abortCurrentMeeting();
    QCoro::Task<core::Result<void>> reconnectNow();

    // Runs `body` holding the lock and gives its value back, or rethrows what it threw; the lock is
    // released in every case. Err when the controller was discarded before the lock was taken (the
    // body does not run then). The body must not call a locked operation of this controller.
    template <typename T> QCoro::Task<core::Result<T>> runExclusive(std::function<QCoro::Task<T>()> body);

    QCoro::Task<core::Result<void>> acquireLock();
    void releaseLock();
    // Completes when the current holder (if any) has let go; does not take the lock.
    QCoro::Task<core::Result<void>> waitPending();
    // Raises the cancel flag for the operation holding the lock; the next release clears it.
    bool cancelPending();

    // Whether a locked operation is under way (the live page asks before cancelling a preparation).
    bool isLockHeld() const { return m_opLock.isHeld(); }
    bool cancelRequested() const { return m_opLock.cancelRequested(); }

protected:
    void onDispose() override;

private:
    // Waits for `lock` and holds it for one operation. Nothing when the lock was closed while
    // waiting or the controller went before it was taken (then given back at once): the operation
    // returns OperationLock::closedError() without calling the core.
    static QCoro::Task<std::optional<OperationLock::Hold>> holdLock(OperationLock lock,
                                                                    platform::AliveToken alive);
    template <typename T>
    static QCoro::Task<core::Result<T>> runLocked(OperationLock lock, platform::AliveToken alive,
                                                  std::function<QCoro::Task<T>()> body);
    void listenTo(const core::SharedEventStream<core::MeetingStateEvent>& stream);

    std::shared_ptr<core::MeetingService> m_meetingService;
    OperationLock m_opLock;
    QSet<QString> m_recordingGaps;
    platform::Subscription m_events;
    // The microphone press waiting for its answer: its meeting and its number.
    std::optional<QString> m_micToggleMeeting;
    quint64 m_micToggle = 0;
    bool m_micToggleInFlight = false;
};

// Created on first use with the meeting service of that moment; discarded with the user's state.
std::unique_ptr<MeetingController> createMeetingController(platform::Ref ref);

inline const platform::NotifierProvider<MeetingController> meetingControllerProvider{
    QStringLiteral("meetingControllerProvider"), &createMeetingController, platform::ProviderScope::user};

// ---- definitions -----------------------------------------------------------------------------------

template <typename T>
QCoro::Task<core::Result<T>> MeetingController::runExclusive(std::function<QCoro::Task<T>()> body)
{
    return runLocked<T>(m_opLock, aliveToken(), std::move(body));
}

template <typename T>
QCoro::Task<core::Result<T>> MeetingController::runLocked(OperationLock lock, platform::AliveToken alive,
                                                          std::function<QCoro::Task<T>()> body)
{
    QCoro::Task<std::optional<OperationLock::Hold>> taking = holdLock(std::move(lock), std::move(alive));
    const std::optional<OperationLock::Hold> hold = co_await std::move(taking);
    if (!hold) {
        co_return core::Err{OperationLock::closedError()};
    }
    QCoro::Task<T> running = body();
    if constexpr (std::is_void_v<T>) {
        co_await std::move(running);
        co_return core::Ok();
    } else {
        T value = co_await std::move(running);
        co_return core::Ok<T>{std::move(value)};
    }
}

} // namespace norvale::shared
