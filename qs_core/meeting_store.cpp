/*
 * Maps meeting rows to and from the meetings table and keeps the phrase tables that belong to
 * them. Reading, inserting and updating whole rows share one column order, while the small setters
 * change single columns without touching the rest. Removal and seeding run in a transaction, since
 * each takes many statements. The store holds only a reference to the storage, so it is cheap to
 * create per call, but the storage must outlive it.
 */
#include "qs_core/meeting_store.h"

#include "qs_core/note_store.h"
#include "qs_core/sql_statement.h"
#include "qs_core/wire_args.h"

namespace norvale::qs_core {

namespace {

// This order is a contract with readRow, which counts from 0, and bindRow, which counts from 1:
// recorded_ms is column 14 when read and ?15 when bound. A new column has to be added in all three
// places, and in the texts of insert and update.
constexpr const char* kColumns = "id, title, started_at, ended_at, agenda, status, source, resume_count, "
                                 "participants, hotwords, note_preview, title_generated, speaker_count, "
                                 "has_note, recorded_ms";

MeetingRow readRow(const SqlStatement& s)
{
    MeetingRow row;
    row.id = s.text(0);
    row.title = s.text(1);
    row.startedAt = s.integer(2);
    row.endedAt = s.optionalInteger(3);
    row.agenda = s.optionalText(4);
    row.status = static_cast<MeetingStatus>(s.int32(5));
    row.source = s.text(6);
    row.resumeCount = s.integer(7);
    row.participants = s.optionalBlob(8);
    row.hotwords = s.optionalBlob(9);
    row.notePreview = s.optionalText(10);
    row.titleGenerated = s.int32(11);
    row.speakerCount = s.int32(12);
    row.hasNote = s.int32(13);
    row.recordedMs = s.integer(14);
    return row;
}

void bindRow(SqlStatement& s, const MeetingRow& row)
{
    s.with(row.id, row.title, row.startedAt, row.endedAt, row.agenda, static_cast<std::int32_t>(row.status),
           row.source, row.resumeCount, row.participants, row.hotwords, row.notePreview, row.titleGenerated,
           row.speakerCount, row.hasNote, row.recordedMs);
}

std::string select(const char* rest)
{
    return std::string("SELECT ") + kColumns + " FROM meetings " + rest;
}

// One person with a role and one without, so sample rows cover both forms.
Blob samplePeople(int index)
{
    return wire::participantsBlob(
        {{"张三", std::string("主持人")}, {"Participant " + std::to_string(index), std::nullopt}});
}

} // namespace

std::vector<MeetingRow> MeetingStore::list()
{
    // The id breaks ties between equal start times, so the order stays the same from call to call.
    // The temporary SQL string lives only until this declaration ends.
    SqlStatement s(m_storage, select("ORDER BY started_at DESC, id DESC").c_str());
    std::vector<MeetingRow> rows;
    while (s.step()) {
        rows.push_back(readRow(s));
    }
    return rows;
}

std::optional<MeetingRow> MeetingStore::find(const std::string& id)
{
    SqlStatement s(m_storage, select("WHERE id = ?1").c_str());
    s.with(id);
    return s.step() ? std::optional<MeetingRow>(readRow(s)) : std::nullopt;
}

void MeetingStore::insert(const MeetingRow& row)
{
    SqlStatement s(m_storage, (std::string("INSERT INTO meetings (") + kColumns +
                               ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)")
                                  .c_str());
    bindRow(s, row);
    s.run();
}

// Writes the whole row, so pass one read from the store and then changed; a partly filled one
// would reset the other columns to defaults. An unknown id matches no row and changes nothing.
void MeetingStore::update(const MeetingRow& row)
{
    SqlStatement s(
        m_storage,
        "UPDATE meetings SET title = ?2, started_at = ?3, ended_at = ?4, agenda = ?5, status = ?6, "
        "source = ?7, resume_count = ?8, participants = ?9, hotwords = ?10, note_preview = ?11, "
        "title_generated = ?12, speaker_count = ?13, has_note = ?14, recorded_ms = ?15 "
        "WHERE id = ?1");
    bindRow(s, row);
    s.run();
}

// The end time is written whatever it holds: an empty optional clears a stored one. Callers that
// only change the status must pass the old end along.
void MeetingStore::setStatus(const std::string& id, MeetingStatus status, std::optional<std::int64_t> endedAt)
{
    SqlStatement s(m_storage, "UPDATE meetings SET status = ?2, ended_at = ?3 WHERE id = ?1");
    s.with(id, static_cast<std::int32_t>(status), endedAt).run();
}

void MeetingStore::setRecorded(const std::string& id, std::int64_t recordedMs)
{
    SqlStatement s(m_storage, "UPDATE meetings SET recorded_ms = ?2 WHERE id = ?1");
    s.with(id, recordedMs).run();
}

void MeetingStore::setSpeakerCount(const std::string& id, std::int32_t count)
{
    SqlStatement s(m_storage, "UPDATE meetings SET speaker_count = ?2 WHERE id = ?1");
    s.with(id, count).run();
}

void MeetingStore::setHotwords(const std::string& id, const Blob& hotwords)
{
    SqlStatement s(m_storage, "UPDATE meetings SET hotwords = ?2 WHERE id = ?1");
    s.with(id, hotwords).run();
}

void MeetingStore::remove(const std::string& id)
{
    // One transaction, so a failure partway leaves the meeting complete. Each statement binds only
    // the id as ?1; a new table with rows per meeting needs its own DELETE here.
    m_storage.inTransaction([&] {
        for (const char* sql :
             {"DELETE FROM segments WHERE meeting_id = ?1", "DELETE FROM speakers WHERE meeting_id = ?1",
              "DELETE FROM network_gaps WHERE meeting_id = ?1", "DELETE FROM materials WHERE meeting_id = ?1",
              "DELETE FROM phrase_tables WHERE meeting_id = ?1", "DELETE FROM meetings WHERE id = ?1"}) {
            SqlStatement(m_storage, sql).with(id).run();
        }
        removeMeetingReview(m_storage, id);
    });
}

void MeetingStore::seed(int count)
{
    m_storage.inTransaction([&] {
        constexpr std::int64_t kFirstStart = 1767571200000; // 2026-01-05 00:00 UTC
        for (int i = 0; i < count; ++i) {
            MeetingRow row;
            row.id = "seed-" + std::to_string(i + 1);
            row.title = i % 5 == 0 ? std::string() : "周会 " + std::to_string(i + 1);
            // Starts lie one hour apart and each meeting lasts half an hour: for i = 2 it starts
            // two hours after kFirstStart and ends 30 minutes later. The other fields vary by
            // remainder, so optional columns appear both filled and empty.
            row.startedAt = kFirstStart + std::int64_t{i} * 3'600'000;
            row.endedAt = row.startedAt + 1'800'000;
            row.agenda = i % 2 == 0 ? std::optional<std::string>("进度同步与风险") : std::nullopt;
            row.status = MeetingStatus::ended;
            row.source = i % 7 == 0 ? "imported" : "live";
            if (i % 3 == 0) {
                row.participants = samplePeople(i);
                row.hotwords = wire::hotwordsBlob({{"OKR", 5}});
            }
            row.notePreview = i % 4 == 0 ? std::optional<std::string>("本周完成了迁移") : std::nullopt;
            row.titleGenerated = i % 5 == 1 ? 1 : 0;
            row.speakerCount = i % 4;
            row.hasNote = i % 4 == 0 ? 1 : 0;
            row.recordedMs = 1'800'000;
            insert(row);
        }
    });
}

// The blobs are compared whole, so the same words in another order or with another weight do not
// match, and the result is empty.
std::optional<std::string> MeetingStore::findPhraseTable(const std::string& meetingId, const Blob& hotwords)
{
    SqlStatement s(m_storage, "SELECT id FROM phrase_tables WHERE meeting_id = ?1 AND hotwords = ?2");
    s.with(meetingId, hotwords);
    return s.step() ? std::optional<std::string>(s.text(0)) : std::nullopt;
}

void MeetingStore::insertPhraseTable(const std::string& id, const std::string& meetingId,
                                     const Blob& hotwords, std::int64_t createdAt)
{
    SqlStatement s(
        m_storage,
        "INSERT INTO phrase_tables (id, meeting_id, hotwords, created_at) VALUES (?1, ?2, ?3, ?4)");
    s.with(id, meetingId, hotwords, createdAt).run();
}

} // namespace norvale::qs_core
