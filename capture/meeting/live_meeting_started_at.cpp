/*
 * Finds when the meeting now being recorded began, by watching the controller's recording id and
 * searching the watched meetings list for that id.
 */
#include "capture/meeting/live_meeting_started_at.h"

#include "capture/meeting/meeting_controller.h"
#include "shared/meetings/meetings_list_notifier.h"

namespace norvale::capture {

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
    const library::MeetingsListState list = ref.watch(library::meetingsListProvider);
    // A list without a value gives the same answer as a missing id: nothing, not a start time of
    // zero.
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

} // namespace norvale::capture
