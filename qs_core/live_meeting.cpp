/*
 * Plays a script as a live meeting in simulated time. advance repeatedly picks the earliest due
 * event, lets moveTo bring the clock, the recorded length and the audio up to it, and hands it to
 * handle. Two times are kept: absolute time, and m_offset, the recorded length, which stands still
 * during a pause. States and transcript items wait in m_outbox until flush. A final whose write
 * fails stays in m_unsaved and is tried again with later writes.
 */
#include "qs_core/live_meeting.h"

#include "core/bridge/core_interface.h"
#include "qs_core/core_log.h"
#include "qs_core/core_runtime.h"
#include "qs_core/meeting_store.h"
#include "qs_core/sim_clock.h"
#include "qs_core/transcript_store.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace norvale::qs_core {

namespace {

constexpr std::int32_t kMeetingStateStream = std::int32_t(core::CoreFunctionId::meetingStateStream);
constexpr std::int32_t kTranscriptStream = std::int32_t(core::CoreFunctionId::transcriptStream);

constexpr const char* kLocalOnlyNotice = "云端功能已停用，本场会议仅本地录音，不进行实时转写";
constexpr const char* kAutoPauseNotice = "长时间无发言，会议已自动暂停";

// The first `count` code points of a UTF-8 text.
std::string prefix(const std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the others are counted. For
        // "a会b" and a count of 2 the characters start at bytes 0, 1 and 4; at byte 4 two have been
        // seen and the first 4 bytes are returned. A shorter text comes back whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

} // namespace

LiveMeeting::LiveMeeting(std::string meetingId, Storage& storage,
                         std::shared_ptr<const TranscriptScript> script, Settings settings, bool transcribing,
                         std::int64_t recordedMs, std::int64_t nextSegment, std::int64_t now)
    : m_id(std::move(meetingId)), m_storage(storage), m_script(std::move(script)), m_settings(settings),
      m_transcribing(transcribing), m_offset(recordedMs), m_lastAbs(now), m_lastHeard(recordedMs),
      m_nextStart(recordedMs + kFirstLineAtMs), m_nextSegment(nextSegment)
{
    if (m_transcribing) {
        m_connectAt = now + kConnectMs;
    } else {
        report(MeetingState::recording, std::string(kLocalOnlyNotice));
    }
    m_line = 0;
    m_scriptDone = m_script->lines().empty();
}

void LiveMeeting::moveTo(std::int64_t abs)
{
    if (abs <= m_lastAbs) {
        return;
    }
    if (!m_paused) {
        if (m_recording) {
            // What the microphone hears until then: the line under way, or silence.
            m_recording->extendTo(m_offset + (abs - m_lastAbs), m_step > 0 && !m_muted);
            // Only the change from working to failing is reported; the flag set below keeps the
            // report from being repeated at each step.
            if (m_recording->failing() && !m_audioFailing) {
                reportPersistFailed();
            }
            m_audioFailing = m_recording->failing();
        }
        // Comes after extendTo, whose new length is worked out from the old offset. From offset
        // 4000 at time 10000, a move to 10500 gives 4500.
        m_offset += abs - m_lastAbs;
    }
    m_lastAbs = abs;
}

std::optional<std::int64_t> LiveMeeting::nextSpeechOffset() const
{
    if (m_scriptDone) {
        return std::nullopt;
    }
    if (m_step == 0) {
        return m_nextStart;
    }
    // A line being transcribed has four steps: at its start, at one and two thirds, and at its
    // end. Begun at 6000 with a length of 3000, it has the later three due at 7000, 8000 and 9000.
    return *m_utteranceStart + m_utteranceLength * m_step / 3;
}

void LiveMeeting::advance(std::int64_t now)
{
    // One event per turn, because handling it can change when the others are due.
    while (!m_finished) {
        Due due = Due::none;
        std::int64_t at = std::numeric_limits<std::int64_t>::max();
        auto consider = [&](std::optional<std::int64_t> when, Due kind) {
            // Strictly earlier, so of two events due at the same moment the one considered first
            // wins: a speech step comes before the duration limit.
            if (when && *when < at) {
                at = *when;
                due = kind;
            }
        };
        if (!m_paused) {
            if (const auto speech = nextSpeechOffset()) {
                consider(absOf(*speech), Due::speech);
            }
            if (m_settings.autoPause) {
                consider(absOf(m_lastHeard + m_settings.autoPauseMs), Due::autoPause);
            }
            // The notice and the limit are offsets into the recording turned into absolute time,
            // so time spent paused does not count towards them.
            if (!m_limitNoticeSent) {
                consider(absOf(kDurationLimitMs - kLimitNoticeMs), Due::limitNotice);
            }
            consider(absOf(kDurationLimitMs), Due::limit);
            consider(m_connectAt, Due::connect);
        } else {
            consider(m_pausedAt + m_settings.pauseTimeoutMs, Due::pauseTimeout);
        }
        consider(m_networkUpAt, Due::networkUp);
        if (due == Due::none || at > now) {
            moveTo(now);
            // Stored as the audio is written: a meeting left behind by a dead process is as long
            // as its recording.
            persistRecordedQuietly();
            return;
        }
        moveTo(at);
        // Also when a late step catches up on several events: what is said next may be the last
        // thing a dying process does.
        persistRecordedQuietly();
        // Given m_lastAbs because moveTo does not go back: an event that was already overdue is
        // handled at the current time, not in the past.
        handle(due, m_lastAbs);
    }
}

void LiveMeeting::handle(Due due, std::int64_t now)
{
    switch (due) {
    case Due::speech:
        speechStep(now);
        break;
    case Due::autoPause:
        pause(now, std::string(kAutoPauseNotice));
        break;
    case Due::limitNotice:
        // The point of the notice stays in the past, so without this flag the event would be due
        // again on each turn.
        m_limitNoticeSent = true;
        report(MeetingState::durationLimitApproaching);
        break;
    case Due::limit:
        report(MeetingState::durationLimitReached);
        finish(MeetingStatus::ended);
        break;
    case Due::pauseTimeout:
        finish(MeetingStatus::ended,
               "暂停超过 " + std::to_string(m_settings.pauseTimeoutMs / 60'000) + " 分钟，会议已自动结束");
        break;
    case Due::connect:
        m_connectAt.reset();
        connect(now);
        break;
    case Due::networkUp:
        restoreNetwork(now);
        break;
    case Due::none:
        break;
    }
}

void LiveMeeting::speechStep(std::int64_t now)
{
    const auto& lines = m_script->lines();
    if (m_step == 0) {
        // Silences and jumps before the next line to speak.
        while (m_line < lines.size() && lines[m_line].kind != ScriptLine::Kind::speech) {
            if (lines[m_line].kind == ScriptLine::Kind::silence) {
                m_nextStart += lines[m_line].silenceMs;
                ++m_line;
                // If the silence ends later, the next speech event comes at the new m_nextStart;
                // otherwise the search goes on with the following line.
                if (m_nextStart > m_offset) {
                    return; // the silence runs first
                }
            } else if (m_spokeSinceLoop) {
                // Starting over needs a line spoken since the last jump; a script holding nothing
                // but a loop would otherwise jump for ever.
                m_line = 0;
                m_spokeSinceLoop = false;
            } else {
                m_line = lines.size(); // a loop over nothing to say
            }
        }
        if (m_line >= lines.size()) {
            m_scriptDone = true;
            return;
        }
        m_utteranceStart = m_offset;
        m_utteranceLength = utteranceLengthMs(lines[m_line].text);
        // pause leaves the id in place, so a sentence cut off and said again keeps its segment
        // name instead of using up a new one.
        if (m_segmentId.empty()) {
            m_segmentId = segmentName(m_nextSegment++);
        }
    }
    const ScriptLine& line = lines[m_line];
    ++m_step;
    if (!m_muted) {
        // Muted speech does not count as heard, so it does not hold off the automatic pause.
        m_lastHeard = m_offset;
    }
    const bool sent = m_transcribing && m_asr && !m_muted;
    if (m_step < 3) {
        if (m_step > 1 && sent) {
            // Rounded up: of 10 code points this draft shows (10 * 1 + 2) / 3 = 4 and the next one
            // (10 * 2 + 2) / 3 = 7; the final shows all.
            const std::size_t shown = (codePoints(line.text) * static_cast<std::size_t>(m_step - 1) + 2) / 3;
            m_outbox.toStream(kTranscriptStream,
                              items::transcript(TranscriptKind::draft, m_segmentId, line.speaker,
                                                prefix(line.text, shown), *m_utteranceStart, m_offset));
        }
        return;
    }
    if (m_step == 3 && sent) {
        m_outbox.toStream(kTranscriptStream,
                          items::transcript(TranscriptKind::draft, m_segmentId, line.speaker,
                                            prefix(line.text, (codePoints(line.text) * 2 + 2) / 3),
                                            *m_utteranceStart, m_offset));
        return;
    }
    // The utterance is over: its final.
    if (sent) {
        storeFinal();
    }
    m_spokeSinceLoop = true;
    m_step = 0;
    m_segmentId.clear();
    ++m_line;
    m_nextStart = *m_utteranceStart + m_utteranceLength + kPauseBetweenUtterancesMs;
    m_utteranceStart.reset();
}

void LiveMeeting::storeFinal()
{
    const ScriptLine& line = m_script->lines()[m_line];
    const std::int64_t end = *m_utteranceStart + m_utteranceLength;
    // Queued for display before it is stored: a failed write delays only the storing, as the row
    // then waits in m_unsaved.
    m_outbox.toStream(kTranscriptStream, items::transcript(TranscriptKind::final_, m_segmentId, line.speaker,
                                                           line.text, *m_utteranceStart, end));
    m_unsaved.push_back(SegmentRow{m_id, m_segmentId, line.speaker, line.text, *m_utteranceStart, end,
                                   SimClock::instance().epochMs(), false});
    saveUnsavedFinals();
}

bool LiveMeeting::saveUnsavedFinals()
{
    if (m_unsaved.empty()) {
        return true;
    }
    // All waiting finals go in one transaction and the list is cleared only after it succeeds, so
    // after a failure the whole list is tried again.
    try {
        m_storage.inTransaction([&] {
            for (const SegmentRow& segment : m_unsaved) {
                storeFinalSegment(m_storage, segment, m_offset);
            }
        });
    } catch (const StorageError& error) {
        storeFailed(error, "a segment could not be stored");
        return false;
    }
    if (m_storeFailing) {
        CoreLog::instance().info("meeting: the store works again; " + std::to_string(m_unsaved.size()) +
                                 " segments kept meanwhile are stored");
    }
    m_unsaved.clear();
    m_storeFailing = false;
    // storeFinalSegment was given the offset too, so the recorded time needs no write of its own.
    m_storedOffset = m_offset;
    return true;
}

void LiveMeeting::storeFailed(const StorageError& error, const char* what)
{
    if (m_storeFailing) {
        return; // the first failure says why; the ones after it until a write succeeds repeat it
    }
    m_storeFailing = true;
    std::fprintf(stderr, "qs_core: meeting %s: %s: %s\n", m_id.c_str(), what, error.what());
    CoreLog::instance().warn(std::string("meeting: ") + what + ": " + error.what());
    reportPersistFailed();
}

void LiveMeeting::reportPersistFailed()
{
    m_outbox.toStream(kMeetingStateStream,
                      items::meetingState({m_id, MeetingState::recording, m_asr, std::nullopt, true}));
}

void LiveMeeting::recordingUnwritable()
{
    // The meeting goes on without audio; the flag makes report repeat the failure after each
    // recording state.
    m_recording.reset();
    m_audioUnwritable = true;
    reportPersistFailed();
}

void LiveMeeting::connect(std::int64_t now)
{
    if (m_paused || !m_transcribing) {
        return;
    }
    if (m_networkDown) {
        // While the network is down each attempt only sets the next one, so the meeting keeps
        // trying without a report.
        m_connectAt = now + kRetryMs;
        return;
    }
    m_asr = true;
    closeGap();
    report(MeetingState::recording);
}

void LiveMeeting::report(MeetingState status, const std::optional<std::string>& message)
{
    m_outbox.toStream(kMeetingStateStream, items::meetingState({m_id, status, m_asr, message, false}));
    if (status == MeetingState::recording && m_audioUnwritable) {
        reportPersistFailed(); // the state above must not read as a recording being stored
    }
}

void LiveMeeting::closeGap()
{
    // A gap runs from the offset where the connection was lost to the present one, so it is
    // measured in recorded time. Without an open gap nothing is written.
    if (m_gapStart) {
        TranscriptStore(m_storage).addNetworkGap(m_id, *m_gapStart, m_offset);
        m_gapStart.reset();
    }
}

void LiveMeeting::persistRecorded()
{
    MeetingStore(m_storage).setRecorded(m_id, m_offset);
    m_storedOffset = m_offset;
}

void LiveMeeting::persistRecordedQuietly()
{
    if (!m_unsaved.empty()) {
        saveUnsavedFinals(); // the recorded time goes with them
        return;
    }
    if (m_offset == m_storedOffset) {
        return;
    }
    try {
        persistRecorded();
        m_storeFailing = false;
    } catch (const StorageError& error) {
        storeFailed(error, "the recorded time could not be stored");
    }
}

void LiveMeeting::pause(std::int64_t now, const std::optional<std::string>& message)
{
    if (m_paused || m_finished) {
        return;
    }
    closeGap();
    saveUnsavedFinals();
    // The status and the length are written together, before the fields change: if the store
    // throws here, m_paused is still false and the meeting goes on recording.
    m_storage.inTransaction([&] {
        MeetingStore(m_storage).setStatus(m_id, MeetingStatus::paused, std::nullopt);
        persistRecorded();
    });
    if (m_recording) {
        m_recording->checkpoint();
    }
    m_paused = true;
    m_pausedAt = now;
    m_asr = false;
    m_connectAt.reset();
    // The sentence under way is lost; it is said again after the resume.
    m_step = 0;
    m_utteranceStart.reset();
    report(MeetingState::paused, message);
}

void LiveMeeting::resume(std::int64_t now)
{
    if (!m_paused || m_finished) {
        return;
    }
    MeetingStore(m_storage).setStatus(m_id, MeetingStatus::recording, std::nullopt);
    m_paused = false;
    m_muted = false; // a resumed meeting records with the microphone on, as a started one does
    // Keeps the next moveTo from adding time spent paused to the offset.
    m_lastAbs = now;
    // Restarts the wait for speech; otherwise a meeting paused for silence would be paused again
    // at once.
    m_lastHeard = m_offset;
    // An interrupted line, whose start has passed, gets a fresh start; a start further ahead is
    // kept.
    m_nextStart = std::max(m_nextStart, m_offset + kFirstLineAtMs);
    if (m_transcribing) {
        m_connectAt = now + kConnectMs;
    } else {
        report(MeetingState::recording, std::string(kLocalOnlyNotice));
    }
}

void LiveMeeting::finish(MeetingStatus status, const std::optional<std::string>& message)
{
    if (m_finished) {
        return;
    }
    closeGap();
    saveUnsavedFinals();
    m_storage.inTransaction([&] {
        MeetingStore(m_storage).setStatus(m_id, status, SimClock::instance().epochMs());
        persistRecorded();
    });
    m_recording.reset(); // its header and size written, the file closed
    // Ends the loop in advance; the state reported below still has to be flushed.
    m_finished = true;
    m_asr = false;
    report(status == MeetingStatus::aborted ? MeetingState::aborted : MeetingState::ended, message);
}

void LiveMeeting::reconnectNow(std::int64_t now)
{
    if (m_paused) {
        return;
    }
    if (!m_transcribing) {
        throw CoreFailure("CLOUD_DISABLED", "云端功能已停用，本场会议不进行实时转写");
    }
    if (m_networkDown) {
        throw CoreFailure("NETWORK_ERROR", "网络连接失败，暂时无法重连");
    }
    m_connectAt.reset();
    connect(now);
}

void LiveMeeting::dropNetwork(std::int64_t now, std::optional<std::int64_t> durationMs)
{
    m_networkDown = true;
    // Without a duration the network stays down until restoreNetwork is called.
    m_networkUpAt = durationMs ? std::optional(now + *durationMs) : std::nullopt;
    // Only a live connection opens a gap, so a second drop does not move the start of one already
    // open.
    if (m_asr) {
        m_asr = false;
        m_gapStart = m_offset;
        report(MeetingState::recording);
        m_connectAt = now + kRetryMs;
    }
}

void LiveMeeting::restoreNetwork(std::int64_t now)
{
    m_networkDown = false;
    m_networkUpAt.reset();
    if (!m_paused && m_transcribing && !m_asr) {
        // Brings the next attempt forward to at most 1000 ms from now: at 50000, one set for 58000
        // moves to 51000 and one set for 50400 stays.
        m_connectAt = std::min(m_connectAt.value_or(now + 1000), now + 1000);
    }
}

void LiveMeeting::flush(CoreRuntime& runtime)
{
    m_outbox.flush(runtime);
}

} // namespace norvale::qs_core
