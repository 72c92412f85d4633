/*
 * Plays an import in simulated time: the constructor fixes how long upload and transcription take,
 * repeated calls of advance queue the progress that is due, and complete writes the transcript and
 * tries for minutes. Items for the import's port and for the meeting-state stream wait in m_outbox
 * until flush. An import ends through complete or cancel; both go through endStream, after which
 * advance and cancel do nothing.
 */
#include "qs_core/import_job.h"

#include "core/bridge/core_interface.h"
#include "qs_core/meeting_store.h"
#include "qs_core/minutes.h"
#include "qs_core/sim_clock.h"
#include "qs_core/stream_items.h"
#include "qs_core/transcript_store.h"

#include <algorithm>

namespace norvale::qs_core {

namespace {

constexpr std::int32_t kMeetingStateStream = std::int32_t(core::CoreFunctionId::meetingStateStream);

std::int64_t durationFor(std::uint64_t bytes, std::uint64_t bytesPerSecond, std::int64_t shortest)
{
    // Multiplies before dividing to keep the milliseconds. At 8 MiB per second, 80 MiB take 10000
    // ms; 1 MiB would take 125 ms and is raised to the shortest upload, 2000 ms.
    return std::max<std::int64_t>(shortest, static_cast<std::int64_t>(bytes * 1000 / bytesPerSecond));
}

} // namespace

ImportJob::ImportJob(std::string meetingId, std::int64_t sinkPort, std::uint64_t totalBytes, Storage& storage,
                     std::shared_ptr<const TranscriptScript> script, MaterialCounts materials,
                     std::int64_t now)
    : m_meetingId(std::move(meetingId)), m_sink(sinkPort), m_total(totalBytes), m_storage(storage),
      m_script(std::move(script)), m_materials(materials), m_startedAt(now),
      m_uploadMs(durationFor(totalBytes, kUploadBytesPerSecond, kShortestUploadMs)),
      m_transcribeMs(durationFor(totalBytes, kTranscribeBytesPerSecond, kShortestTranscriptionMs))
{
    m_outbox.toStream(kMeetingStateStream, items::meetingState({m_meetingId, MeetingState::importing, false,
                                                                std::nullopt, false}));
    m_outbox.toPort(m_sink, items::importUploading(0, m_total));
}

void ImportJob::advance(std::int64_t now)
{
    if (m_finished) {
        return;
    }
    const std::int64_t elapsed = now - m_startedAt;
    // A loop, so that a late call sends the steps it missed one by one. With an upload of 2000 ms
    // a step falls due every 200 ms: at 650 ms elapsed, steps 1 to 3 are queued.
    while (m_stepsSent < kUploadSteps && elapsed >= m_uploadMs * (m_stepsSent + 1) / kUploadSteps) {
        ++m_stepsSent;
        m_outbox.toPort(
            m_sink, items::importUploading(m_total * static_cast<std::uint64_t>(m_stepsSent) / kUploadSteps,
                                           m_total));
        // Reached once, as the loop condition fails from here on.
        if (m_stepsSent == kUploadSteps) {
            m_outbox.toPort(m_sink,
                            items::importText(ImportProgressTag::uploadCompleted, "uploads/" + m_meetingId));
            const std::pair<ImportProgressTag, std::uint32_t> outcomes[] = {
                {ImportProgressTag::materialsDedupSkipped, m_materials.skipped},
                {ImportProgressTag::materialsPersistFailed, m_materials.failed},
                {ImportProgressTag::materialsUpdated, m_materials.replaced}};
            for (const auto& [tag, count] : outcomes) {
                if (count > 0) {
                    m_outbox.toPort(m_sink, items::importCount(tag, count));
                }
            }
            m_outbox.toPort(m_sink, items::importTranscribing());
        }
    }
    // Tested after the loop, so one very late call still queues the upload's items before the
    // completion.
    if (elapsed >= m_uploadMs + m_transcribeMs) {
        complete();
    }
}

void ImportJob::complete()
{
    // The transcript of the file: the script once through, each line where it would be said.
    std::int64_t at = kFirstLineAtMs;
    // Counts spoken lines only; a silence moves the time on without using up a segment name.
    std::int64_t number = 1;
    for (const ScriptLine& line : m_script->lines()) {
        if (line.kind == ScriptLine::Kind::loop) {
            break;
        }
        if (line.kind == ScriptLine::Kind::silence) {
            at += line.silenceMs;
            continue;
        }
        const std::int64_t length = utteranceLengthMs(line.text);
        // The last argument is the length recorded so far, which here is the end of this line.
        storeFinalSegment(m_storage,
                          SegmentRow{m_meetingId, segmentName(number++), line.speaker, line.text, at,
                                     at + length, SimClock::instance().epochMs(), false},
                          at + length);
        at += length + kPauseBetweenUtterancesMs;
    }
    MeetingStore(m_storage).setStatus(m_meetingId, MeetingStatus::ended, SimClock::instance().epochMs());
    try {
        generateMinutes(m_storage, m_meetingId, preferredNoteStyle(m_storage),
                        SimClock::instance().epochMs());
    } catch (const CoreFailure&) {
        // No voice, or too much of it: the meeting ends without minutes, which can be generated later.
    }
    // The completed item must be queued before endStream closes the port's stream.
    m_outbox.toPort(m_sink, items::importText(ImportProgressTag::completed, m_meetingId));
    endStream();
    m_outbox.toStream(kMeetingStateStream,
                      items::meetingState({m_meetingId, MeetingState::ended, false, std::nullopt, false}));
}

// Does nothing once the import is over, so a meeting that has ended is not turned into an aborted
// one.
void ImportJob::cancel(const std::string& reason)
{
    if (m_finished) {
        return;
    }
    MeetingStore(m_storage).setStatus(m_meetingId, MeetingStatus::aborted, SimClock::instance().epochMs());
    m_outbox.toPort(m_sink, items::importFailed(m_meetingId, reason));
    endStream();
    m_outbox.toStream(kMeetingStateStream,
                      items::meetingState({m_meetingId, MeetingState::aborted, false, reason, false}));
}

void ImportJob::endStream()
{
    m_outbox.toPort(m_sink, reply::endOfStream());
    m_finished = true;
}

} // namespace norvale::qs_core
