/*
 * Finds the start time of the meeting being recorded by looking up the controller's current
 * recording id in the meetings list.
 */
#include "library/meetings/live_meeting_started_at.h"

#include "capture/meeting/meeting_controller.h"
#include "library/meetings/meetings_list_notifier.h"

namespace norvale::library {

std::optional<QString> liveMeetingId(platform::Ref ref)
{
    return ref.watch(capture::meetingControllerProvider).currentRecordingId;
}

std::optional<qint64> liveMeetingStartedAt(platform::Ref ref)
{
    const std::optional<QString> live = ref.watch(liveMeetingIdProvider);
    if (!live) {
        return std::nullopt;
    }
    const MeetingsListState list = ref.watch(meetingsListProvider);
    // A list without a value and a list that lacks the id both give no start time.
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

} // namespace norvale::library
