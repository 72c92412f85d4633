#pragma once

// A meeting being recorded: the simulated recorder and speech-recognition link. It plays the
// transcript script on the meeting's own clock (which stands still while the meeting is paused),
// sends draft and final segments while the link is up, stores the finals with their speakers, and
// pauses after silence, ends a pause that lasts too long and ends the meeting at the five-hour limit,
// all in simulated time (SimClock). What it reports goes to an outbox that the caller flushes after
// its reply, so that a call's reply always comes before the items it causes. Core thread only.

#include "qs_core/function_table.h"
#include "qs_core/meeting_recording.h"
#include "qs_core/native_values.h"
#include "qs_core/outbox.h"
#include "qs_core/storage.h"
#include "qs_core/stream_items.h"
#include "qs_core/transcript_script.h"
#include "qs_core/transcript_store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvale::qs_core {

class CoreRuntime;

class LiveMeeting {
public:
    static constexpr std::int64_t kDurationLimitMs = 5LL * 3600 * 1000;
    static constexpr std::int64_t kLimitNoticeMs = 10LL * 60 * 1000; // before the limit
    static constexpr std::int64_t kConnectMs = 300;                  // the link comes up after
    static constexpr std::int64_t kRetryMs = 5000;                   // reconnect attempts, link down
    static constexpr std::int64_t kMsPerCharacter = 180;
    static constexpr std::int64_t kShortestUtteranceMs = 1200;
    static constexpr std::int64_t kGapBetweenUtterancesMs = 700;

    // The stored settings that steer the recorder.
    struct Settings {
        bool autoPause = true;
        std::int64_t autoPauseMs = 30 * 60'000;
        std::int64_t pauseTimeoutMs = 150 * 60'000;
    };

    // `recordedMs` and `nextSegment` continue a meeting that was recorded before (a resume after a
    // crash); `transcribing` is false when the cloud features were off at the start.
    LiveMeeting(std::string meetingId, Storage& storage, std::shared_ptr<const TranscriptScript> script,
                Settings settings, bool transcribing, std::int64_t recordedMs, std::int64_t nextSegment,
                std::int64_t now);

    const std::string& id() const { return m_id; }
    bool isPaused() const { return m_paused; }
    bool isFinished() const { return m_finished; }
    bool isNetworkDown() const { return m_networkDown; }
    void setSettings(const Settings& settings) { m_settings = settings; }

    // Runs everything due up to `now`.
    void advance(std::int64_t now);

    void pause(std::int64_t now, const std::optional<std::string>& message);
    void resume(std::int64_t now);
    // Ends the meeting as ended or aborted; its stored status follows.
    void finish(MeetingStatus status, const std::optional<std::string>& message = std::nullopt);
    // Re-opens the link at once; throws CoreFailure(NETWORK_ERROR) while the network is down.
    void reconnectNow(std::int64_t now);
    void setMuted(bool muted) { m_muted = muted; }
    // The network goes down (for `durationMs` when given) or comes back.
    void dropNetwork(std::int64_t now, std::optional<std::int64_t> durationMs);
    void restoreNetwork(std::int64_t now);

    // Posts what was reported since the last flush.
    void flush(CoreRuntime& runtime);

    // The meeting's audio file, when recordings are kept (set at the start and at each resume).
    void setRecording(std::unique_ptr<MeetingRecording> recording)
    {
        m_recording = std::move(recording);
        m_audioUnwritable = false;
        m_audioFailing = false;
    }
    MeetingRecording* recording() { return m_recording.get(); }
    // Recordings are kept but this meeting's file cannot be made: the app is told, as when its
    // samples cannot be written.
    void recordingUnwritable();
    // The meeting's own clock: the time recorded so far.
    std::int64_t recordedMs() const { return m_offset; }

private:
    enum class Due { none, speech, autoPause, limitNotice, limit, pauseTimeout, connect, networkUp };

    void moveTo(std::int64_t abs);
    std::int64_t absOf(std::int64_t offset) const { return m_lastAbs + (offset - m_offset); }
    void handle(Due due, std::int64_t now);
    void speechStep(std::int64_t now);
    void connect(std::int64_t now);
    void report(MeetingState status, const std::optional<std::string>& message = std::nullopt);
    void closeGap();
    void storeFinal();
    // Writes the finals not stored yet, oldest first, in one transaction; false when they stay.
    bool saveUnsavedFinals();
    void storeFailed(const StorageError& error, const char* what);
    void reportPersistFailed();
    void persistRecorded();
    // Stores the recorded time when the clock moved since it was last stored.
    void persistRecordedQuietly();
    std::optional<std::int64_t> nextSpeechOffset() const;

    std::string m_id;
    Storage& m_storage;
    std::shared_ptr<const TranscriptScript> m_script;
    Settings m_settings;
    bool m_transcribing;

    bool m_paused = false;
    bool m_finished = false;
    bool m_asr = false;
    bool m_muted = false;
    bool m_networkDown = false;
    bool m_limitNoticeSent = false;
    std::optional<std::int64_t> m_connectAt; // simulated time the link (re)connects
    std::optional<std::int64_t> m_networkUpAt;
    std::int64_t m_pausedAt = 0;

    // The meeting's clock: m_offset is the recorded time reached at simulated time m_lastAbs.
    std::int64_t m_offset;
    std::int64_t m_lastAbs;
    std::int64_t m_lastHeard; // offset of the last speech the microphone heard
    std::optional<std::int64_t> m_gapStart;

    // Script playback: the line being spoken (or next), and where the current utterance is.
    std::size_t m_line = 0;
    bool m_spokeSinceLoop = false;
    int m_step = 0; // 0: not begun; 1, 2: drafts sent; 3: final due
    std::optional<std::int64_t> m_utteranceStart;
    std::int64_t m_utteranceLength = 0;
    std::int64_t m_nextStart; // offset at which the next utterance begins
    std::int64_t m_nextSegment;
    std::string m_segmentId;
    bool m_scriptDone = false;

    // Finals shown but not stored (the store failed, a full disk): written before any later one.
    std::vector<SegmentRow> m_unsaved;
    bool m_storeFailing = false;      // since the last write that succeeded
    std::int64_t m_storedOffset = -1; // the recorded time last stored
    bool m_audioFailing = false;      // the recording's last write failed
    bool m_audioUnwritable = false;   // no recording file could be made

    Outbox m_outbox;
    std::unique_ptr<MeetingRecording> m_recording;
};

} // namespace norvale::qs_core
