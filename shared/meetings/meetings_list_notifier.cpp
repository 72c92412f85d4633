/*
 * Reads the meetings list from the core one request at a time and decides which answer becomes the
 * state. A call that finds m_running empty starts a read; otherwise joinRunning ties it to the
 * single FollowUp that starts when the current read ends. Every request takes a number from
 * m_requestSeq, and a higher number makes an older answer void. m_tail holds the completion of the
 * newest registered request, which an overtaken loadSilent waits for before it gives its verdict.
 * Members are used after a wait only while the AliveToken holds, since the notifier can be
 * discarded meanwhile.
 */
#include "shared/meetings/meetings_list_notifier.h"

#include "core/log/logger.h"
#include "platform/async/detach.h"

#include <stdexcept>

namespace norvale::shared {

namespace {

const QString kTag = QStringLiteral("meetings_list");

} // namespace

platform::AsyncValue<QList<core::MeetingSummary>> MeetingsListState::toAsyncValue() const
{
    using Value = platform::AsyncValue<QList<core::MeetingSummary>>;
    switch (kind) {
    case Kind::data:
        return Value::data(meetings);
    case Kind::error:
        return Value::error(error ? std::make_exception_ptr(*error)
                                  : std::make_exception_ptr(std::runtime_error("unknown error")));
    case Kind::loading:
        break;
    }
    return Value::loading();
}

bool meetingStateChanged(const std::optional<core::MeetingStateEvent>& previous,
                         const core::MeetingStateEvent& next)
{
    // An event without an id never counts as a new meeting: after {A, some status}, an event with
    // no id and the same status changes nothing.
    const bool newMeeting = next.meetingId && (!previous || previous->meetingId != next.meetingId);
    const bool newStatus = !previous || previous->status != next.status;
    return newMeeting || newStatus;
}

MeetingsListNotifier::MeetingsListNotifier(std::shared_ptr<core::MeetingService> meetingService)
    : StateNotifier(MeetingsListState::loading()), m_meetingService(std::move(meetingService))
{
}

// Only subscribes: the state stays loading until someone calls load or loadSilent, or an event
// asks for a reload.
std::unique_ptr<MeetingsListNotifier> createMeetingsListNotifier(platform::Ref ref)
{
    auto notifier = std::make_unique<MeetingsListNotifier>(ref.read(core::meetingServiceProvider));
    notifier->listenToMeetingStates(ref.container());
    return notifier;
}

void MeetingsListNotifier::listenToMeetingStates(platform::ProviderContainer& container)
{
    // Through the container, not as a dependency: a stream the core ended is heard again while the
    // list stays.
    own(container.watch(
        core::meetingStateStreamProvider,
        [this](const core::SharedEventStream<core::MeetingStateEvent>& stream) { listenTo(stream); }));
    // Hooks up the stream that exists now; the watch above hands its replacements to the same
    // listenTo.
    listenTo(container.read(core::meetingStateStreamProvider));
}

void MeetingsListNotifier::listenTo(const core::SharedEventStream<core::MeetingStateEvent>& stream)
{
    // What the stream delivered before is the previous event, not a new one.
    m_previousEvent = stream.lastItem();
    m_events = stream.listen([this](const core::MeetingStateEvent& event) { onMeetingState(event); },
                             // An error item carries no event: the next event is compared with none.
                             [this](std::exception_ptr) { m_previousEvent.reset(); });
}

void MeetingsListNotifier::onMeetingState(const core::MeetingStateEvent& event)
{
    // The event is remembered even when it causes no reload, so each one is compared with its
    // direct predecessor. Two equal events in a row reload at most once.
    const std::optional<core::MeetingStateEvent> previous = std::exchange(m_previousEvent, event);
    if (meetingStateChanged(previous, event)) {
        platform::detach(kTag, loadSilent());
    }
}

void MeetingsListNotifier::registerTail(quint64 request, Completion completion)
{
    // Registrations can arrive out of order. A loadSilent without a list takes number 1, and the
    // load inside it takes 2 and registers first; the late 1 must not replace it.
    if (request > m_tailSeq) {
        m_tailSeq = request;
        m_tail = std::move(completion);
    }
}

QCoro::Task<bool> MeetingsListNotifier::joinRunning(bool full)
{
    const platform::AliveToken alive = aliveToken();
    std::shared_ptr<FollowUp> followUp = m_followUp;
    if (!followUp) {
        // The read under way began before this call, so a change made meanwhile (a delete, a
        // rename) may be missing from its answer: that answer is dropped and one more read follows
        // it, shared by every call made until it starts.
        followUp = std::make_shared<FollowUp>();
        followUp->done = std::make_shared<platform::Completer<void>>();
        m_followUp = followUp;
        // Taking a number is what voids the read under way: if that is request 1, this makes the
        // latest 2, and 1 no longer matches when its answer arrives. The read started later takes
        // a number of its own.
        const quint64 request = ++m_requestSeq;
        registerTail(request, followUp->done);
        platform::detach(kTag, runFollowUp(m_running, followUp));
    }
    // Read only once the current read has ended, so a load that joins late still counts.
    followUp->full = followUp->full || full;
    co_await followUp->done->wait();
    co_return alive && followUp->verdict;
}

QCoro::Task<void> MeetingsListNotifier::runFollowUp(Completion running, std::shared_ptr<FollowUp> followUp)
{
    const platform::AliveToken alive = aliveToken();
    co_await running->wait();
    if (!alive) {
        // Completed even when the notifier is gone, or the callers in joinRunning would wait
        // forever.
        followUp->done->complete();
        co_return;
    }
    // Must be cleared before the next read: joinRunning would otherwise return this same
    // follow-up, which would then wait for itself.
    if (m_followUp == followUp) {
        m_followUp.reset();
    }
    if (m_running) {
        // Another read started when this one ended: it began after every call that waits here.
        QCoro::Task<bool> joining = joinRunning(followUp->full);
        followUp->verdict = co_await std::move(joining);
    } else if (followUp->full && !state().hasValue()) {
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
        followUp->verdict = alive && verdict();
    } else {
        // With a list shown it stays on screen while the follow-up reads.
        QCoro::Task<bool> reloading = loadSilent();
        followUp->verdict = co_await std::move(reloading);
    }
    // The verdict is written before this, because the waiting callers read it as soon as they
    // wake.
    followUp->done->complete();
}

void MeetingsListNotifier::markRunning(Completion done)
{
    m_running = std::move(done);
}

void MeetingsListNotifier::markEnded(const Completion& done)
{
    // Compared by identity, so a request that is no longer the running one cannot clear the mark
    // of another.
    if (m_running == done) {
        m_running.reset();
    }
}

QCoro::Task<void> MeetingsListNotifier::load()
{
    if (m_running) {
        // One reload at a time: this one waits for the read that follows the one under way.
        QCoro::Task<bool> joining = joinRunning(true);
        co_await std::move(joining);
        co_return;
    }
    const platform::AliveToken alive = aliveToken();
    const quint64 request = ++m_requestSeq;
    auto done = std::make_shared<platform::Completer<void>>();
    // Marked before runLoad starts, so a call made while the loading state is being set joins this
    // read.
    markRunning(done);
    // Runs up to its first wait here, so the state is loading before the tail is registered.
    QCoro::Task<void> run = runLoad(request, done);
    if (alive) {
        registerTail(request, done);
    }
    co_await std::move(run);
}

QCoro::Task<void> MeetingsListNotifier::runLoad(quint64 request, Completion done)
{
    const platform::AliveToken alive = aliveToken();
    setState(MeetingsListState::loading());
    // The local copy keeps the service alive through the wait even if the notifier is destroyed.
    const std::shared_ptr<core::MeetingService> service = m_meetingService;
    QCoro::Task<core::Result<QList<core::MeetingSummary>>> listing = service->listMeetings();
    const core::Result<QList<core::MeetingSummary>> listed = co_await std::move(listing);
    if (alive && request == m_requestSeq) {
        if (listed.isOk()) {
            m_lastLoadFailed = false;
            setState(MeetingsListState::data(listed.value()));
        } else {
            m_lastLoadFailed = true;
            setState(MeetingsListState::failed(listed.error()));
        }
    }
    // The mark goes before the completion: a follow-up woken while m_running still named this read
    // would queue behind a read that has ended.
    if (alive) {
        markEnded(done);
    }
    done->complete();
}

QCoro::Task<bool> MeetingsListNotifier::loadSilent()
{
    if (m_running) {
        QCoro::Task<bool> joining = joinRunning(false);
        co_return co_await std::move(joining);
    }
    const platform::AliveToken alive = aliveToken();
    const quint64 request = ++m_requestSeq;
    auto done = std::make_shared<platform::Completer<void>>();
    // m_running is left unset here. Without a list runLoadSilent calls load, which would otherwise
    // queue behind this request, while this request waits for that load.
    QCoro::Task<bool> run = runLoadSilent(request, done);
    if (alive) {
        registerTail(request, done);
    }
    co_return co_await std::move(run);
}

QCoro::Task<bool> MeetingsListNotifier::runLoadSilent(quint64 request, Completion done)
{
    const platform::AliveToken alive = aliveToken();
    if (!state().hasValue()) {
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
        done->complete();
        if (!alive) {
            co_return false;
        }
        QCoro::Task<bool> settling = settleFromTail();
        co_return co_await std::move(settling);
    }

    core::logInfo(kTag, QStringLiteral("loadSilent: 后台刷新（保留旧 data）"));
    markRunning(done);
    const std::shared_ptr<core::MeetingService> service = m_meetingService;
    QCoro::Task<core::Result<QList<core::MeetingSummary>>> listing = service->listMeetings();
    const core::Result<QList<core::MeetingSummary>> listed = co_await std::move(listing);
    if (!alive) {
        done->complete();
        co_return false;
    }
    markEnded(done);
    if (request != m_requestSeq) {
        // Overtaken: a newer request is the tail; this one has ended.
        done->complete();
        // `done` had to complete first: the tail can be a follow-up that waits for it, and the two
        // would wait for each other.
        QCoro::Task<bool> settling = settleFromTail();
        co_return co_await std::move(settling);
    }
    bool fresh = false;
    if (listed.isOk()) {
        m_lastLoadFailed = false;
        setState(MeetingsListState::data(listed.value()));
        core::logInfo(kTag, QStringLiteral("loadSilent 完成: %1 场会议").arg(listed.value().size()));
        fresh = true;
    } else {
        core::logWarn(kTag, QStringLiteral("loadSilent 失败"), listed.error().toText());
        // The old list stays in the state, so this flag is the only sign that it may be stale;
        // reloadMeetingsOnEnter goes by it.
        m_lastLoadFailed = true;
    }
    done->complete();
    co_return fresh;
}

QCoro::Task<bool> MeetingsListNotifier::settleFromTail()
{
    const platform::AliveToken alive = aliveToken();
    while (true) {
        const Completion tail = m_tail;
        if (!tail) {
            core::logWarn(
                kTag, QStringLiteral(
                          "loadSilent 裁定时无在途 tail（登记先于裁定不变量被破坏），按当前 state 猜测裁定"));
            break;
        }
        auto waiting = tail->wait();
        co_await waiting;
        if (!alive) {
            co_return false;
        }
        // A changed tail means a newer request registered during the wait, as when a follow-up
        // starts its read, so the loop waits for that one too.
        if (m_tail == tail) {
            break;
        }
    }
    co_return verdict();
}

void reloadMeetingsOnEnter(platform::ProviderContainer& container)
{
    const MeetingsListState list = container.read(meetingsListProvider);
    MeetingsListNotifier& notifier = container.notifier(meetingsListProvider);
    // The flag catches a list that survived a failed silent reload. If a read is already running,
    // load queues behind it instead of asking in parallel.
    if (!list.hasValue() || notifier.lastLoadFailed()) {
        platform::detach(kTag, notifier.load());
    }
}

} // namespace norvale::shared
