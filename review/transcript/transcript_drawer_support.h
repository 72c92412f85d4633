#pragma once

// What the transcript drawer's files share: its log tag and the notifiers of the post-meeting
// transcript and of its edit history.

#include "platform/state/provider_container.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/transcript_edit_history.h"

#include <QString>

namespace norvale::review::drawer {

inline const QString kTag = QStringLiteral("transcript_drawer");

inline PostMeetingTranscriptNotifier& transcript()
{
    return platform::providers().notifier(postMeetingTranscriptProvider);
}

inline TranscriptEditNotifier& history()
{
    return platform::providers().notifier(transcriptEditProvider);
}

} // namespace norvale::review::drawer
