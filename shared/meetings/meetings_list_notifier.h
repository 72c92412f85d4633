#pragma once

// The user's meetings, shared by the library pages, the live page, the sidebar and the tray.
//
//     const MeetingsListState& list = providers().read(meetingsListProvider);
//     detach(QStringLiteral("meetings_list"), providers().notifier(meetingsListProvider).load());
//
// `load` shows loading and asks the core; `loadSilent` asks in the background and keeps the list on
// screen. One request at a time: a `load` or `loadSilent` made while one is under way drops that
// one's answer (it began before the call, so a delete or a rename made meanwhile may be missing
// from it) and waits for one more request that starts when it ends; every call made until then
// shares that request (a wheel flick, or the end of a meeting heard by several pages, asks the
// core twice at most). Only the outcome of the latest request is applied; an overtaken
// `loadSilent` answers with the verdict of the last request it can follow. The list reloads itself silently
// on every change of the live meeting's state (a new meeting id or a new status on the meeting-state stream).
// User-scoped: a sign-out or an account switch discards it, a reply that arrives after that is
// dropped, and the next reader starts again from loading.

#include "core/errors/qs_exception.h"
#include "core/records/meeting_records.h"
#include "core/services/live_stream_service.h"
#include "core/services/meeting_service.h"
#include "platform/async/completer.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvale::shared {

// Loading (no list), the list in the core's order, or the error of the latest load (no list). An
// older list is never carried by loading or error.
struct MeetingsListState {
    enum class Kind { loading, data, error };

    Kind kind = Kind::loading;
    QList<core::MeetingSummary> meetings;
    std::optional<core::QsException> error;

    static MeetingsListState loading() { return {}; }
    static MeetingsListState data(QList<core::MeetingSummary> meetings)
    {
        return {Kind::data, std::move(meetings), std::nullopt};
    }
    static MeetingsListState failed(core::QsException error) { return {Kind::error, {}, std::move(error)}; }

    bool isLoading() const { return kind == Kind::loading; }
    bool hasValue() const { return kind == Kind::data; }
    bool hasError() const { return kind == Kind::error; }

    // The same state as an asynchronous value; an error state without its exception reads as an
    // unknown failure.
    platform::AsyncValue<QList<core::MeetingSummary>> toAsyncValue() const;

    bool operator==(const MeetingsListState&) const = default;
};

// Whether a new item of the meeting-state stream changes what the list shows: a meeting id other
// than the previous event's (none counts as other), or another status (none: nothing known before).
bool meetingStateChanged(const std::optional<core::MeetingStateEvent>& previous,
                         const core::MeetingStateEvent& next);

class MeetingsListNotifier final : public platform::StateNotifier<MeetingsListState> {
public:
    explicit MeetingsListNotifier(std::shared_ptr<core::MeetingService> meetingService);

    // Reacts to every later item of the shared meeting-state stream of `container`, also after the
    // core ended the stream and it was rebuilt. Called once, while the notifier is created.
    void listenToMeetingStates(platform::ProviderContainer& container);

    // Shows loading at once, asks the core for the list and shows it (or the error) unless a newer
    // request started meanwhile. Completes when its own request has ended; never throws.
    QCoro::Task<void> load();
    // With a list shown: asks again and replaces it on success; a failure keeps it (logged). Without
    // one: a load. True when the list now shown is fresh and the latest request succeeded.
    QCoro::Task<bool> loadSilent();

    // The latest applied outcome was a failure.
    bool lastLoadFailed() const { return m_lastLoadFailed; }

    void onMeetingState(const core::MeetingStateEvent& event);

private:
    using Completion = std::shared_ptr<platform::Completer<void>>;
    // The request that follows the one under way, for the calls made while it runs.
    struct FollowUp {
        Completion done;
        bool full = false; // one of the calls was a `load`
        bool verdict = false;
    };

    void listenTo(const core::SharedEventStream<core::MeetingStateEvent>& stream);
    void registerTail(quint64 request, Completion completion);
    QCoro::Task<void> runLoad(quint64 request, Completion done);
    QCoro::Task<bool> runLoadSilent(quint64 request, Completion done);
    QCoro::Task<bool> settleFromTail();
    // Waits for the request that follows the one under way; its verdict.
    QCoro::Task<bool> joinRunning(bool full);
    QCoro::Task<void> runFollowUp(Completion running, std::shared_ptr<FollowUp> followUp);
    void markRunning(Completion done);
    void markEnded(const Completion& done);
    bool verdict() const { return state().hasValue() && !m_lastLoadFailed; }

    std::shared_ptr<core::MeetingService> m_meetingService;
    bool m_lastLoadFailed = false;
    quint64 m_requestSeq = 0;
    Completion m_tail;
    quint64 m_tailSeq = 0;
    Completion m_running;                 // the request whose answer is awaited, none between requests
    std::shared_ptr<FollowUp> m_followUp; // asked for while `m_running` runs, not started yet
    std::optional<core::MeetingStateEvent> m_previousEvent;
    platform::Subscription m_events;
};

std::unique_ptr<MeetingsListNotifier> createMeetingsListNotifier(platform::Ref ref);

inline const platform::NotifierProvider<MeetingsListNotifier> meetingsListProvider{
    QStringLiteral("meetingsListProvider"), &createMeetingsListNotifier, platform::ProviderScope::user};

// Runs once after a library page's first frame: a full load unless the list holds data from a
// successful request.
void reloadMeetingsOnEnter(platform::ProviderContainer& container = platform::providers());

} // namespace norvale::shared
