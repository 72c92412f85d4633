#pragma once

// Whether a meeting is live and in which condition; owned by MeetingController and read across the
// application (live page, tray, close decision, router, sidebar, library lists).

#include <QString>

#include <optional>

namespace norvale::shared {

struct MeetingViewState {
    // A meeting is live (recording, possibly paused).
    bool isRecording = false;
    // The live meeting's speech-recognition link is up.
    bool isAsrConnected = false;
    // Transcription is interrupted while the link reconnects (the reconnect banner).
    bool isPaused = false;
    // The meeting itself is paused (by the user or by the core's automatic pause).
    bool isMeetingPaused = false;
    bool isMicMuted = false;
    // The core could not persist the recording; kept until the meeting ends or aborts.
    bool recordingPersistFailed = false;
    // Banner text: reconnecting, the duration-limit notices, or a text from the core.
    std::optional<QString> degradedMessage = std::nullopt;
    // The live meeting; none when no meeting is live.
    std::optional<QString> currentRecordingId = std::nullopt;

    bool operator==(const MeetingViewState&) const = default;

    // "MeetingViewState(isRecording: false, ..., currentRecordingId: null)".
    QString toText() const;
};

} // namespace norvale::shared
