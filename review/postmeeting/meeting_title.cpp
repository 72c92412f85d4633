/*
 * Finds a meeting by walking the shared list's current value and returns a copy of it, which stays
 * usable when the list changes. The title lookup builds on that search.
 */
#include "review/postmeeting/meeting_title.h"

#include "platform/state/provider_container.h"
#include "shared/meetings/meetings_list_notifier.h"

namespace norvale::review {

std::optional<core::MeetingSummary> listedMeeting(const QString& meetingId)
{
    const shared::MeetingsListState& list = platform::providers().read(shared::meetingsListProvider);
    if (!list.hasValue()) {
        return std::nullopt;
    }
    for (const core::MeetingSummary& meeting : list.meetings) {
        if (meeting.id == meetingId) {
            return meeting;
        }
    }
    return std::nullopt;
}

QString meetingTitleOrUntitled(const QString& meetingId)
{
    const std::optional<core::MeetingSummary> meeting = listedMeeting(meetingId);
    // An unlisted meeting and one with an empty title look the same to the caller.
    if (!meeting || meeting->title.isEmpty()) {
        return QStringLiteral("无标题会议");
    }
    return meeting->title;
}

} // namespace norvale::review
