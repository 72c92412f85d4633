/*
 * Keeps the view state of the current meeting and changes it from two sides: events from the
 * core's stream, applied by onMeetingState, and the outcome of calls made here to the meeting
 * service. endFast, resume and abortCurrentMeeting take m_opLock first and touch the state only
 * after the service has answered; toggleMic changes it at once and rolls back on failure. After a
 * co_await the controller may be gone, so the coroutines copy what they need beforehand and check
 * an alive token before using members again.
 */
#include "shared/live/meeting_controller.h"

#include "core/log/logger.h"
#include "core/services/live_stream_service.h"
#include "kit/app_host.h"
#include "kit/app_snack_bar.h"

namespace norvale::shared {

namespace {

using core::Err;
using core::MeetingStateStatus;
using core::Ok;
using core::QsErrorCode;
using core::QsException;
using core::Result;

const QString kTag = QStringLiteral("meeting");

const QString kLimitApproaching =
    QStringLiteral("会议转写还剩约 10 分钟，达到单场 5 小时上限后将自动结束并保存");
const QString kLimitReached = QStringLiteral("已达单场 5 小时上限，正在自动结束并保存");
// Compared with the event's message in onMeetingState as well as shown, so the text must match the
// one the event carries.
const QString kAutoEndFailed = QStringLiteral("已达单场 5 小时上限，自动结束失败，请手动结束会议");
const QString kReconnecting = QStringLiteral("转写已暂停，正在重连");

// A five-hour notice on the application's host window; without one, a console line only (never the
// log file).
void showLimitNotice(const QString& text, const QString& kind)
{
    const QPointer<QWidget> host = kit::appHost();
    if (host.isNull()) {
        core::consoleLog(kTag, QStringLiteral("#208 %1 snackbar 未发出：root messenger 未挂载").arg(kind));
        return;
    }
    kit::showAppSnackBarOn(host, text, kit::AppSnackBarType::info);
}

} // namespace

MeetingController::MeetingController(std::shared_ptr<core::MeetingService> meetingService)
    : StateNotifier(MeetingViewState{}), m_meetingService(std::move(meetingService))
{
}

std::unique_ptr<MeetingController> createMeetingController(platform::Ref ref)
{
    auto controller = std::make_unique<MeetingController>(ref.read(core::meetingServiceProvider));
    controller->listenToMeetingStates(ref.container());
    return controller;
}

void MeetingController::listenToMeetingStates(platform::ProviderContainer& container)
{
    // Through the container, not as a dependency of this provider: a stream that the core ended is
    // rebuilt and heard again while the controller, and the live meeting in it, stay.
    own(container.watch(
        core::meetingStateStreamProvider,
        [this](const core::SharedEventStream<core::MeetingStateEvent>& stream) { listenTo(stream); }));
    // Subscribes to the stream in place now; the callback above serves the ones that replace it.
    listenTo(container.read(core::meetingStateStreamProvider));
}

void MeetingController::listenTo(const core::SharedEventStream<core::MeetingStateEvent>& stream)
{
    // Later items only: what the stream delivered before is not replayed. Error items are not applied.
    m_events = stream.listen([this](const core::MeetingStateEvent& event) { onMeetingState(event); },
                             [](std::exception_ptr) {});
}

void MeetingController::onDispose()
{
    m_events.cancel();
    m_opLock.close();
}

void MeetingController::onMeetingState(const core::MeetingStateEvent& event)
{
    const MeetingViewState& current = state();
    // An event without a meeting id passes and applies to whatever is current. With A current, an
    // event for B is dropped.
    if (event.meetingId && event.meetingId != current.currentRecordingId) {
        return; // another meeting's event, or one while none is current
    }
    MeetingViewState next = current;
    // Handled before the status, which is ignored here. The gap is also noted per meeting in
    // m_recordingGaps, which the fresh state after ended or aborted does not clear.
    if (event.persistFailed) {
        if (const std::optional<QString> meeting =
                event.meetingId ? event.meetingId : current.currentRecordingId) {
            m_recordingGaps.insert(*meeting);
        }
        next.recordingPersistFailed = true;
        setState(std::move(next));
        return;
    }
    bool limitReached = false;
    switch (event.status) {
    // isMeetingPaused means the meeting itself is paused; isPaused means only that the
    // transcription link is down and reconnecting. isRecording stays true in both, so the
    // microphone can still be toggled.
    case MeetingStateStatus::paused:
        next.isRecording = true;
        next.isAsrConnected = false;
        next.isPaused = false;
        next.isMeetingPaused = true;
        next.degradedMessage = event.message;
        break;
    case MeetingStateStatus::durationLimitApproaching:
    case MeetingStateStatus::durationLimitReached:
        limitReached = event.status == MeetingStateStatus::durationLimitReached;
        next.isRecording = true;
        next.isAsrConnected = event.asrConnected;
        next.isPaused = false;
        next.isMeetingPaused = false;
        next.degradedMessage = limitReached ? kLimitReached : kLimitApproaching;
        break;
    case MeetingStateStatus::ended:
    case MeetingStateStatus::aborted:
        // Starting from an empty state also drops currentRecordingId, so later events that name
        // this meeting are filtered out above.
        next = MeetingViewState{};
        next.isAsrConnected = event.asrConnected;
        break;
    case MeetingStateStatus::recording: {
        // A link drop during a live meeting; not while a new meeting is still connecting.
        const bool reconnecting = !event.asrConnected && (current.isRecording || current.isAsrConnected);
        // With isRecording true and asrConnected false, reconnecting is true and the message is
        // the event's own or kReconnecting. From an empty state the same event gives false and no
        // message.
        next.isRecording = true;
        next.isAsrConnected = event.asrConnected;
        next.isPaused = reconnecting;
        next.isMeetingPaused = false;
        next.degradedMessage =
            reconnecting ? std::optional<QString>(event.message.value_or(kReconnecting)) : std::nullopt;
        if (reconnecting && event.message == kAutoEndFailed) {
            showLimitNotice(kAutoEndFailed, QStringLiteral("autoEndFailed"));
        }
        break;
    }
    // The id and the mute flag are kept, so further events for this meeting still match.
    case MeetingStateStatus::importing:
    case MeetingStateStatus::archived:
    case MeetingStateStatus::generating:
        next.isRecording = false;
        next.isAsrConnected = event.asrConnected;
        next.isPaused = false;
        next.isMeetingPaused = false;
        next.degradedMessage = std::nullopt;
        break;
    }
    setState(std::move(next));
    if (limitReached) {
        showLimitNotice(kLimitReached, QStringLiteral("durationLimitReached"));
    }
}

// Leaves a pause flag or message as it was; markRecording also ends the pause.
void MeetingController::markStarted(const QString& meetingId)
{
    MeetingViewState next = state();
    next.isRecording = true;
    next.currentRecordingId = meetingId;
    setState(std::move(next));
}

void MeetingController::markRecording(const QString& meetingId)
{
    MeetingViewState next = state();
    next.isRecording = true;
    next.isMeetingPaused = false;
    next.currentRecordingId = meetingId;
    setState(std::move(next));
}

// Sets the same flags as a paused event, but clears the message and makes the meeting current.
void MeetingController::markPaused(const QString& meetingId)
{
    MeetingViewState next = state();
    next.isRecording = true;
    next.isAsrConnected = false;
    next.isPaused = false;
    next.isMeetingPaused = true;
    next.degradedMessage = std::nullopt;
    next.currentRecordingId = meetingId;
    setState(std::move(next));
}

// Touches only the recording, pause, mute and id fields; the link, message and persist flags stay,
// unlike after an ended event.
void MeetingController::markStopped()
{
    MeetingViewState next = state();
    next.isRecording = false;
    next.isMeetingPaused = false;
    next.isMicMuted = false;
    next.currentRecordingId = std::nullopt;
    setState(std::move(next));
}

void MeetingController::resetFlags()
{
    // Only the id is carried over, so the persist failure flag goes too, while m_recordingGaps
    // keeps its entry.
    MeetingViewState next;
    next.currentRecordingId = state().currentRecordingId;
    setState(std::move(next));
}

QCoro::Task<Result<bool>> MeetingController::toggleMic()
{
    if (!state().isRecording) {
        co_return Err{QsException(QsErrorCode::internalError, QStringLiteral("会议未开始，无法切换麦克风"))};
    }
    const std::optional<QString> meetingId = state().currentRecordingId;
    // Only a press for the same meeting is refused; one for another meeting goes ahead and takes
    // over the in-flight marks.
    if (m_micToggleInFlight && m_micToggleMeeting == meetingId) {
        // Two quick presses would otherwise each roll back to what they saw, and two failures would
        // leave the button muted while the core never muted.
        co_return Err{QsException(QsErrorCode::internalError, QStringLiteral("麦克风正在切换，请稍候"))};
    }
    const platform::AliveToken alive = aliveToken();
    const bool previous = state().isMicMuted;
    // The number tells whose answer came back. Say press 1 in meeting A is pending and press 2
    // follows in B: when the answer to 1 arrives, m_micToggle is 2, so the in-flight flag stays
    // for press 2, and A's rollback is skipped because the current id differs.
    const quint64 press = ++m_micToggle;
    m_micToggleInFlight = true;
    m_micToggleMeeting = meetingId;
    MeetingViewState flipped = state();
    flipped.isMicMuted = !previous;
    setState(std::move(flipped));

    const auto service = m_meetingService;
    QCoro::Task<Result<bool>> asking = service->setMicMuted(!previous);
    Result<bool> applied = co_await std::move(asking);
    if (!alive) {
        co_return applied;
    }
    if (m_micToggle == press) {
        m_micToggleInFlight = false;
    }
    // An Ok that carries false counts as a failure too. The rollback starts from the present
    // state, so other fields changed during the wait are kept.
    const bool failed = applied.isErr() || !applied.value();
    if (failed && state().currentRecordingId == meetingId) {
        MeetingViewState back = state();
        back.isMicMuted = previous;
        setState(std::move(back));
    }
    co_return applied;
}

// Empty when the lock cannot be had or the controller went away during the wait; callers answer
// both with closedError. Lock and token come by value, so the coroutine reads no member after
// suspending.
QCoro::Task<std::optional<OperationLock::Hold>> MeetingController::holdLock(OperationLock lock,
                                                                            platform::AliveToken alive)
{
    QCoro::Task<Result<void>> acquiring = lock.acquire();
    const Result<void> taken = co_await std::move(acquiring);
    if (taken.isErr()) {
        co_return std::nullopt;
    }
    std::optional<OperationLock::Hold> hold(std::in_place, lock);
    if (!alive) {
        co_return std::nullopt; // the hold gives the lock back as it goes
    }
    co_return std::move(hold);
}

QCoro::Task<Result<void>> MeetingController::endFast(QString meetingId)
{
    const platform::AliveToken alive = aliveToken();
    const auto service = m_meetingService;
    QCoro::Task<std::optional<OperationLock::Hold>> taking = holdLock(m_opLock, alive);
    // The hold lives until the coroutine ends, so the lock covers both the service call and the
    // state change.
    const std::optional<OperationLock::Hold> hold = co_await std::move(taking);
    if (!hold) {
        co_return Err{OperationLock::closedError()};
    }
    QCoro::Task<Result<void>> ending = service->endFast(meetingId);
    Result<void> ended = co_await std::move(ending);
    if (alive && ended.isOk()) {
        markStopped();
    }
    co_return ended;
}

QCoro::Task<Result<void>> MeetingController::resume(QString meetingId)
{
    const platform::AliveToken alive = aliveToken();
    const auto service = m_meetingService;
    QCoro::Task<std::optional<OperationLock::Hold>> taking = holdLock(m_opLock, alive);
    const std::optional<OperationLock::Hold> hold = co_await std::move(taking);
    if (!hold) {
        co_return Err{OperationLock::closedError()};
    }
    // cancelPending may have been called while this waited for the lock; past this point the
    // request is not looked at again.
    if (m_opLock.cancelRequested()) {
        co_return Err{QsException(QsErrorCode::internalError, QStringLiteral("转换已取消"))};
    }
    // Read after the lock is held, since the operation before may have changed it. With A current
    // and B to resume, A is aborted first; with no current meeting, or B itself, this step is
    // skipped.
    const std::optional<QString> current = state().currentRecordingId;
    if (current && *current != meetingId) {
        QCoro::Task<Result<void>> releasing = service->markAborted(*current);
        const Result<void> released = co_await std::move(releasing);
        Q_UNUSED(released); // best effort: the resume goes on either way
        if (!alive) {
            co_return Err{OperationLock::closedError()};
        }
    }
    QCoro::Task<Result<void>> resuming = service->resume(meetingId);
    Result<void> resumed = co_await std::move(resuming);
    if (alive && resumed.isOk()) {
        MeetingViewState next = state();
        next.isRecording = true;
        next.isMeetingPaused = false;
        next.isMicMuted = false;
        next.currentRecordingId = meetingId;
        setState(std::move(next));
    }
    co_return resumed;
}

QCoro::Task<Result<void>> MeetingController::abortCurrentMeeting()
{
    const platform::AliveToken alive = aliveToken();
    const auto service = m_meetingService;
    QCoro::Task<std::optional<OperationLock::Hold>> taking = holdLock(m_opLock, alive);
    const std::optional<OperationLock::Hold> hold = co_await std::move(taking);
    if (!hold) {
        co_return Err{OperationLock::closedError()};
    }
    // If the operation waited for already ended the meeting, nothing is left to abort and this
    // succeeds without a service call.
    const std::optional<QString> current = state().currentRecordingId;
    if (!current) {
        co_return Ok();
    }
    QCoro::Task<Result<void>> aborting = service->markAborted(*current);
    Result<void> aborted = co_await std::move(aborting);
    if (alive && aborted.isOk()) {
        markStopped();
    }
    co_return aborted;
}

// Takes no lock and does not change the state itself. No member is used after the wait, so no
// alive token is needed.
QCoro::Task<Result<void>> MeetingController::reconnectNow()
{
    const std::optional<QString> current = state().currentRecordingId;
    if (!current) {
        co_return Ok();
    }
    const auto service = m_meetingService;
    QCoro::Task<Result<void>> reconnecting = service->reconnectNow(*current);
    Result<void> reconnected = co_await std::move(reconnecting);
    co_return reconnected;
}

// A caller that gets Ok must call releaseLock; until then endFast, resume and abortCurrentMeeting
// wait in holdLock.
QCoro::Task<Result<void>> MeetingController::acquireLock()
{
    const OperationLock lock = m_opLock;
    QCoro::Task<Result<void>> acquiring = lock.acquire();
    Result<void> taken = co_await std::move(acquiring);
    co_return taken;
}

void MeetingController::releaseLock()
{
    m_opLock.release();
}

// Waits for a release without taking the lock, so the caller holds nothing when this returns.
QCoro::Task<Result<void>> MeetingController::waitPending()
{
    const OperationLock lock = m_opLock;
    QCoro::Task<Result<void>> waiting = lock.waitReleased();
    Result<void> released = co_await std::move(waiting);
    co_return released;
}

// Only leaves a request: resume looks at it once after getting the lock, endFast and
// abortCurrentMeeting do not. True comes back whether or not anything was pending.
bool MeetingController::cancelPending()
{
    m_opLock.requestCancel();
    return true;
}

} // namespace norvale::shared
