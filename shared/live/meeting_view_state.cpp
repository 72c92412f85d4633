/*
 * Formats the state as one line of text, with the fields in the order they are declared.
 */
#include "shared/live/meeting_view_state.h"

#include "platform/ffi/wire_value.h"

namespace norvale::shared {

QString MeetingViewState::toText() const
{
    using platform::toText;
    // The multi-argument arg() fills all placeholders in one pass, so a "%1" inside the banner
    // text stays as it is.
    return QStringLiteral("MeetingViewState(isRecording: %1, isAsrConnected: %2, isPaused: %3, "
                          "isMeetingPaused: %4, isMicMuted: %5, recordingPersistFailed: %6, "
                          "degradedMessage: %7, currentRecordingId: %8)")
        .arg(toText(isRecording), toText(isAsrConnected), toText(isPaused), toText(isMeetingPaused),
             toText(isMicMuted), toText(recordingPersistFailed), toText(degradedMessage),
             toText(currentRecordingId));
}

} // namespace norvale::shared
