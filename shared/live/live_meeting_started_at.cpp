/*
 * Narrows the controller's state to the live meeting's id, then looks that id up in the meetings
 * list for its start time.
 */
#include "shared/live/live_meeting_started_at.h"

#include "shared/live/meeting_controller.h"
#include "shared/meetings/meetings_list_notifier.h"

namespace norvale::shared {

std::optional<QString> liveMeetingId(platform::Ref ref)
{
    return ref.watch(meetingControllerProvider).currentRecordingId;
}

std::optional<qint64> liveMeetingStartedAt(platform::Ref ref)
{
    const std::optional<QString> live = ref.watch(liveMeetingIdProvider);
    if (!live) {
        return std::nullopt;
    }
    // Reached only while a meeting is live, so without one the list is not watched.
    const shared::MeetingsListState list = ref.watch(shared::meetingsListProvider);
    if (!list.hasValue()) {
        return std::nullopt;
    }
    for (const core::MeetingSummary& meeting : list.meetings) {
        if (meeting.id == *live) {
            return meeting.startedAt;
        }
    }
    return std::nullopt;
}

} // namespace norvale::shared
