#pragma once

// The user's meetings, shared by the library pages, the live page, the sidebar and the tray.
//
//     const MeetingsListState& list = providers().read(meetingsListProvider);
//     detach(QStringLiteral("meetings_list"), providers().notifier(meetingsListProvider).load());
//
// The list reloads itself in the background on every change of the live meeting's state (a new
// meeting id or a new status on the meeting-state stream), keeping the old list on screen meanwhile.
// Only the outcome of the latest request is applied. User-scoped: a sign-out or an account switch
// discards it, and the next reader starts again from loading.

#include "core/errors/qs_exception.h"
#include "core/records/meeting_records.h"
#include "core/services/live_stream_service.h"
#include "core/services/meeting_service.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvale::library {

// Loading (no list), the list, or the error of the latest load (no list).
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

    bool operator==(const MeetingsListState&) const = default;
};

class MeetingsListNotifier final : public platform::StateNotifier<MeetingsListState> {
public:
    explicit MeetingsListNotifier(std::shared_ptr<core::MeetingService> meetingService);

    // Reacts to every later item of the shared meeting-state stream of `container`, also after the
    // core ended the stream and it was rebuilt. Called once, while the notifier is created.
    void listenToMeetingStates(platform::ProviderContainer& container);

    // Shows loading, asks the core for the list and shows it (or the error) unless a newer request
    // started meanwhile. Completes when its own request has ended; never throws.
    QCoro::Task<void> load();
    // With a list shown: asks again and replaces it on success; a failure keeps it (logged). Without
    // one: a load.
    QCoro::Task<void> loadSilent();

    // The latest applied outcome was a failure.
    bool lastLoadFailed() const { return m_lastLoadFailed; }

    // Reloads silently when the event has a meeting id other than the previous event's, or another
    // status.
    void onMeetingState(const core::MeetingStateEvent& event);

private:
    void listenTo(const core::SharedEventStream<core::MeetingStateEvent>& stream);

    std::shared_ptr<core::MeetingService> m_meetingService;
    quint64 m_requestSeq = 0;
    bool m_lastLoadFailed = false;
    std::optional<core::MeetingStateEvent> m_previousEvent;
    platform::Subscription m_events;
};

std::unique_ptr<MeetingsListNotifier> createMeetingsListNotifier(platform::Ref ref);

inline const platform::NotifierProvider<MeetingsListNotifier> meetingsListProvider{
    QStringLiteral("meetingsListProvider"), &createMeetingsListNotifier, platform::ProviderScope::user};

} // namespace norvale::library
