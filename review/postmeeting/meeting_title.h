#pragma once

#include "core/records/meeting_records.h"

#include <QString>

#include <optional>

namespace norvale::review {

// The first meeting with `meetingId` in the current value of the shared meetings list; none while
// the list has no value or lacks the meeting.
std::optional<core::MeetingSummary> listedMeeting(const QString& meetingId);

// The listed title of the meeting, or "无标题会议" when it is empty or the meeting is not listed:
// the title share and export use.
QString meetingTitleOrUntitled(const QString& meetingId);

} // namespace norvale::review
