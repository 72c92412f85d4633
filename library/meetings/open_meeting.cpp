/*
 * Decides where a click on a meeting row leads, from the meeting's status and, for a recording
 * one, also from whether it is live and which list was clicked. Every branch navigates through the
 * shared router except the resuming of an unfinished recording, which runs as a detached task and
 * is the one user of `context`.
 */
#include "library/meetings/open_meeting.h"

#include "library/meetings/meeting_recovery.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"

namespace norvale::library {

using core::MeetingStatus;
namespace locations = shell::locations;

void openMeetingByStatus(const core::MeetingSummary& meeting, bool live, MeetingListVariant variant,
                         QWidget* context)
{
    const std::shared_ptr<platform::Router> router = platform::providers().read(platform::routerProvider);
    switch (meeting.status) {
    case MeetingStatus::recording:
        // Tested before the variant, so a live meeting opens directly from either list.
        if (live) {
            router->go(locations::meeting, shell::meetingExtra(shell::ResumeEntry{meeting.id}));
        } else if (variant == MeetingListVariant::home) {
            // The home list does not resume by itself; it leads to the meetings page.
            router->go(locations::meetings);
        } else {
            platform::detach(QStringLiteral("meetings"), resumeUnfinishedMeeting(context, meeting));
        }
        return;
    case MeetingStatus::paused:
        router->go(locations::meeting, shell::meetingExtra(shell::PausedReturnEntry{meeting.id}));
        return;
    case MeetingStatus::importing:
        router->go(locations::importing, platform::RouteExtra::of(meeting.id));
        return;
    case MeetingStatus::planned:
        router->go(locations::preMeeting, shell::meetingExtra(shell::PreMeetingEntry{meeting.id}));
        return;
    case MeetingStatus::ended:
    case MeetingStatus::archived:
    case MeetingStatus::aborted:
        router->go(shell::postMeetingLocation(meeting.id));
        return;
    }
}

} // namespace norvale::library
