/*
 * Fetches the user's meetings through the meeting service and publishes them as loading, data or
 * error state. Events on the meeting-state stream that bring a new meeting id or status start a
 * silent reload, which turns into a full load while no list is shown. Both kinds of load draw a
 * number from one counter, so a reply that a later request has overtaken is dropped.
 */
#include "library/meetings/meetings_list_notifier.h"

#include "core/log/logger.h"
#include "platform/async/detach.h"

namespace norvale::library {

namespace {

const QString kTag = QStringLiteral("meetings_list");

} // namespace

MeetingsListNotifier::MeetingsListNotifier(std::shared_ptr<core::MeetingService> meetingService)
    : StateNotifier(MeetingsListState::loading()), m_meetingService(std::move(meetingService))
{
}

// Subscribes before the notifier is handed out, so its first reader already gets one that follows
// the stream.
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
    listenTo(container.read(core::meetingStateStreamProvider));
}

// Runs once at creation and again for each stream the container supplies later; assigning
// `m_events` puts the new subscription in place of the old one.
void MeetingsListNotifier::listenTo(const core::SharedEventStream<core::MeetingStateEvent>& stream)
{
    // What the stream delivered before is the previous event, not a new one.
    m_previousEvent = stream.lastItem();
    m_events = stream.listen([this](const core::MeetingStateEvent& event) { onMeetingState(event); },
                             [](std::exception_ptr) {});
}

void MeetingsListNotifier::onMeetingState(const core::MeetingStateEvent& event)
{
    // The exchange stores the event before the comparison, so each event is measured against its
    // direct predecessor. After (A, recording), an event (A, paused) reloads, and a second (A,
    // paused) does not.
    const std::optional<core::MeetingStateEvent> previous = std::exchange(m_previousEvent, event);
    // An event without a meeting id is not a new meeting; it reloads only through a changed
    // status.
    const bool newMeeting = event.meetingId && (!previous || previous->meetingId != event.meetingId);
    const bool newStatus = !previous || previous->status != event.status;
    if (newMeeting || newStatus) {
        platform::detach(kTag, loadSilent());
    }
}

QCoro::Task<void> MeetingsListNotifier::load()
{
    const platform::AliveToken alive = aliveToken();
    const quint64 request = ++m_requestSeq;
    setState(MeetingsListState::loading());
    // The local pointer keeps the service alive across the suspension, even if the notifier is
    // destroyed meanwhile.
    const auto service = m_meetingService;
    QCoro::Task<core::Result<QList<core::MeetingSummary>>> listing = service->listMeetings();
    const core::Result<QList<core::MeetingSummary>> listed = co_await std::move(listing);
    // `alive` has to be tested first, because `m_requestSeq` is a member and may be gone after the
    // wait. If request 1 is still waiting when request 2 starts, the counter stands at 2 and reply
    // 1 ends here.
    if (!alive || request != m_requestSeq) {
        co_return;
    }
    if (listed.isOk()) {
        m_lastLoadFailed = false;
        setState(MeetingsListState::data(listed.value()));
    } else {
        m_lastLoadFailed = true;
        setState(MeetingsListState::failed(listed.error()));
    }
}

QCoro::Task<void> MeetingsListNotifier::loadSilent()
{
    // Loading and error both count as having no list, so a silent call during a first load starts
    // a second one that supersedes it.
    if (!state().hasValue()) {
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
        co_return;
    }
    const platform::AliveToken alive = aliveToken();
    const quint64 request = ++m_requestSeq;
    core::logInfo(kTag, QStringLiteral("loadSilent: 后台刷新（保留旧 data）"));
    const auto service = m_meetingService;
    QCoro::Task<core::Result<QList<core::MeetingSummary>>> listing = service->listMeetings();
    const core::Result<QList<core::MeetingSummary>> listed = co_await std::move(listing);
    if (!alive || request != m_requestSeq) {
        co_return;
    }
    if (listed.isOk()) {
        m_lastLoadFailed = false;
        setState(MeetingsListState::data(listed.value()));
        core::logInfo(kTag, QStringLiteral("loadSilent 完成: %1 场会议").arg(listed.value().size()));
    } else {
        // The state is left alone here, so `lastLoadFailed()` is how a caller learns that the list
        // shown is out of date.
        m_lastLoadFailed = true;
        core::logWarn(kTag, QStringLiteral("loadSilent 失败"), listed.error().toText());
    }
}

} // namespace norvale::library
