/*
 * Keeps the segments, speakers and network gaps of meetings in SQLite, with one prepared statement
 * per operation and the meeting id in each of them. Both segment lists run through selectSegments,
 * and the updates tell from the connection's change count whether their row exists.
 * storeFinalSegment combines this store with MeetingStore, so that a segment, its speaker and the
 * meeting's totals are written together.
 */
#include "qs_core/transcript_store.h"

#include "qs_core/ids.h"
#include "qs_core/meeting_store.h"
#include "qs_core/sql_statement.h"

#include <sqlite3.h>

namespace norvale::qs_core {

// On a conflict created_at and keyed are left out of the update, so a segment stored again keeps
// its first creation time and the user's key mark. The ON CONFLICT clause needs a unique index
// over meeting_id and segment_id.
void TranscriptStore::addFinal(const SegmentRow& s)
{
    SqlStatement upsert(m_storage,
                        "INSERT INTO segments (meeting_id, segment_id, speaker, text, start_ms, end_ms, "
                        "created_at, keyed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                        "ON CONFLICT (meeting_id, segment_id) DO UPDATE SET speaker = excluded.speaker, "
                        "text = excluded.text, start_ms = excluded.start_ms, end_ms = excluded.end_ms");
    upsert.with(s.meetingId, s.segmentId, s.speaker, s.text, s.startMs, s.endMs, s.createdAt, s.keyed).run();
}

// Columns are read by position, so each query passed in must select the same seven in the same
// order. The meeting id is not selected but copied from the argument.
std::vector<SegmentRow> TranscriptStore::selectSegments(const char* sql, const std::string& meetingId)
{
    SqlStatement select(m_storage, sql);
    select.with(meetingId);
    std::vector<SegmentRow> rows;
    while (select.step()) {
        rows.push_back(SegmentRow{meetingId, select.text(0), select.int32(1), select.text(2),
                                  select.integer(3), select.integer(4), select.integer(5),
                                  select.integer(6) != 0});
    }
    return rows;
}

// rowid breaks ties between segments that start at the same millisecond, so the order stays the
// same from call to call.
std::vector<SegmentRow> TranscriptStore::segments(const std::string& meetingId)
{
    return selectSegments(
        "SELECT segment_id, speaker, text, start_ms, end_ms, created_at, keyed FROM segments "
        "WHERE meeting_id = ?1 ORDER BY start_ms, rowid",
        meetingId);
}

std::vector<SegmentRow> TranscriptStore::keyedSegments(const std::string& meetingId)
{
    return selectSegments(
        "SELECT segment_id, speaker, text, start_ms, end_ms, created_at, keyed FROM segments "
        "WHERE meeting_id = ?1 AND keyed = 1 ORDER BY start_ms, rowid",
        meetingId);
}

// COUNT(*) gives one row even for a meeting without segments, so 0 normally comes from the query
// itself.
std::int64_t TranscriptStore::segmentCount(const std::string& meetingId)
{
    SqlStatement count(m_storage, "SELECT COUNT(*) FROM segments WHERE meeting_id = ?1");
    count.with(meetingId);
    return count.step() ? count.integer(0) : 0;
}

bool TranscriptStore::setKeyed(const std::string& meetingId, const std::string& segmentId, bool keyed)
{
    SqlStatement update(m_storage,
                        "UPDATE segments SET keyed = ?3 WHERE meeting_id = ?1 AND segment_id = ?2");
    update.with(meetingId, segmentId, keyed).run();
    // SQLite counts the rows the UPDATE matched, even when the value was already the same, so this
    // tells whether the segment exists. It has to be read before another write on the same
    // connection replaces the count.
    return sqlite3_changes(m_storage.handle()) > 0;
}

// OR IGNORE leaves an existing row untouched, with its name and label, and the change count is
// then 0. That is how the caller learns whether the speaker is new.
bool TranscriptStore::addSpeaker(const std::string& meetingId, std::int32_t speaker, const std::string& name)
{
    SqlStatement insert(m_storage,
                        "INSERT OR IGNORE INTO speakers (meeting_id, speaker, name) VALUES (?1, ?2, ?3)");
    insert.with(meetingId, speaker, name).run();
    return sqlite3_changes(m_storage.handle()) > 0;
}

std::vector<SpeakerRow> TranscriptStore::speakers(const std::string& meetingId)
{
    SqlStatement select(m_storage,
                        "SELECT speaker, name, label FROM speakers WHERE meeting_id = ?1 ORDER BY speaker");
    select.with(meetingId);
    std::vector<SpeakerRow> rows;
    while (select.step()) {
        rows.push_back(SpeakerRow{select.int32(0), select.text(1), select.optionalText(2)});
    }
    return rows;
}

// Only the label column changes; the name given by addSpeaker stays. An unknown speaker is not
// created, and the result is false.
bool TranscriptStore::setLabel(const std::string& meetingId, std::int32_t speaker,
                               const std::optional<std::string>& label)
{
    SqlStatement update(m_storage, "UPDATE speakers SET label = ?3 WHERE meeting_id = ?1 AND speaker = ?2");
    update.with(meetingId, speaker, label).run();
    return sqlite3_changes(m_storage.handle()) > 0;
}

// Each call adds a row under a fresh random id, so equal or overlapping windows are stored side by
// side and not merged.
void TranscriptStore::addNetworkGap(const std::string& meetingId, std::int64_t startMs, std::int64_t endMs)
{
    SqlStatement insert(
        m_storage, "INSERT INTO network_gaps (id, meeting_id, start_ms, end_ms) VALUES (?1, ?2, ?3, ?4)");
    insert.with("gap-" + newUuidV4(), meetingId, startMs, endMs).run();
}

void storeFinalSegment(Storage& storage, const SegmentRow& segment, std::int64_t recordedMs)
{
    storage.inTransaction([&] {
        TranscriptStore transcript(storage);
        MeetingStore meetings(storage);
        transcript.addFinal(segment);
        // An unknown speaker (-1) keeps its segment but gets no speaker row and is not counted.
        // For speaker 2 the name is "spk_2".
        if (segment.speaker >= 0 && transcript.addSpeaker(segment.meetingId, segment.speaker,
                                                          "spk_" + std::to_string(segment.speaker))) {
            // The count is taken from the table after the insert and not added up, so it can't
            // drift from the rows. If speaker 2 joins speaker 0, it becomes 2.
            meetings.setSpeakerCount(
                segment.meetingId, static_cast<std::int32_t>(transcript.speakers(segment.meetingId).size()));
        }
        // Runs for each segment, also when the speaker was already known or is unknown.
        meetings.setRecorded(segment.meetingId, recordedMs);
    });
}

} // namespace norvale::qs_core
