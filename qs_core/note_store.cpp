/*
 * Keeps minutes, action items and share links in SQLite tables through bound statements. The
 * methods of NoteStore each work on one kind of record, while storeNote and removeMeetingReview
 * span several tables and wrap their steps in a transaction. The tables declare no foreign keys,
 * so the rows of a deleted meeting do not go by themselves: removeMeetingReview deletes them.
 */
#include "qs_core/note_store.h"

#include "qs_core/meeting_store.h"
#include "qs_core/sql_statement.h"

namespace norvale::qs_core {

// Each statement says IF NOT EXISTS, so running the script again changes nothing; for the same
// reason a column added here does not reach a table that exists already. The seq columns grow with
// each insert and give items and turns their order.
const char* const kReviewSchema = R"sql(
CREATE TABLE IF NOT EXISTS notes (
    meeting_id TEXT PRIMARY KEY,
    content TEXT NOT NULL,
    style TEXT NOT NULL,
    generated_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS action_items (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    meeting_id TEXT NOT NULL,
    content TEXT NOT NULL,
    owner TEXT NOT NULL,
    due TEXT NOT NULL,
    priority TEXT NOT NULL,
    done INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS action_items_by_meeting ON action_items (meeting_id, seq);
CREATE TABLE IF NOT EXISTS share_links (
    token_digest TEXT PRIMARY KEY,
    meeting_id TEXT NOT NULL,
    password_digest TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS qa_topics (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    auto_title INTEGER NOT NULL DEFAULT 1,
    subtitle TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS qa_turns (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL,
    role TEXT NOT NULL,
    text TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    citations BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS qa_turns_by_session ON qa_turns (session_id, seq);
)sql";

std::optional<NoteRow> NoteStore::find(const std::string& meetingId)
{
    SqlStatement s(m_storage,
                   "SELECT content, style, generated_at, updated_at FROM notes WHERE meeting_id = ?1");
    s.with(meetingId);
    if (!s.step()) {
        return std::nullopt;
    }
    return NoteRow{s.text(0), s.text(1), s.integer(2), s.integer(3)};
}

void NoteStore::save(const std::string& meetingId, const NoteRow& note)
{
    // meeting_id is the primary key, so a meeting has at most one note: a second save overwrites
    // the other columns of the first, generated_at included.
    SqlStatement s(
        m_storage,
        "INSERT INTO notes (meeting_id, content, style, generated_at, updated_at) VALUES (?1, ?2, ?3, "
        "?4, ?5) ON CONFLICT (meeting_id) DO UPDATE SET content = excluded.content, style = "
        "excluded.style, generated_at = excluded.generated_at, updated_at = excluded.updated_at");
    s.with(meetingId, note.content, note.style, note.generatedAt, note.updatedAt).run();
}

std::vector<ActionItemRow> NoteStore::items(const std::string& meetingId)
{
    SqlStatement s(m_storage, "SELECT content, owner, due, priority, done, created_at FROM action_items "
                              "WHERE meeting_id = ?1 ORDER BY seq");
    s.with(meetingId);
    std::vector<ActionItemRow> rows;
    while (s.step()) {
        rows.push_back(
            ActionItemRow{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4) != 0, s.integer(5)});
    }
    return rows;
}

void NoteStore::replaceItems(const std::string& meetingId, const std::vector<ActionItemRow>& items)
{
    // Delete and inserts share a transaction so that the lists are swapped as one. storeNote calls
    // this inside its own transaction, so inTransaction has to allow nesting.
    m_storage.inTransaction([&] {
        SqlStatement(m_storage, "DELETE FROM action_items WHERE meeting_id = ?1").with(meetingId).run();
        SqlStatement insert(m_storage,
                            "INSERT INTO action_items (meeting_id, content, owner, due, priority, done, "
                            "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (const ActionItemRow& item : items) {
            insert.with(meetingId, item.text, item.owner, item.due, item.priority, item.done, item.createdAt)
                .run();
            // The same statement serves the next item and must be reset before it is bound anew.
            insert.reset();
        }
    });
}

std::vector<OpenActionItem> NoteStore::openItems()
{
    // The join drops items whose meeting row is gone. m.id breaks ties between equal start times,
    // which keeps each meeting's items together. With done = 0 in the filter, the flag is filled
    // in as false below rather than read.
    SqlStatement s(m_storage, "SELECT a.meeting_id, a.content, a.owner, a.due, a.priority, a.created_at "
                              "FROM action_items a JOIN meetings m ON m.id = a.meeting_id "
                              "WHERE a.done = 0 ORDER BY m.started_at DESC, m.id DESC, a.seq");
    std::vector<OpenActionItem> rows;
    while (s.step()) {
        rows.push_back(OpenActionItem{
            s.text(0), ActionItemRow{s.text(1), s.text(2), s.text(3), s.text(4), false, s.integer(5)}});
    }
    return rows;
}

void NoteStore::addShareLink(const std::string& meetingId, const std::string& tokenDigest,
                             const std::string& passwordDigest, std::int64_t createdAt,
                             std::int64_t expiresAt)
{
    SqlStatement s(m_storage,
                   "INSERT INTO share_links (token_digest, meeting_id, password_digest, created_at, "
                   "expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    // Bound in the order of the column list, token digest first, not in that of the parameters.
    // The insert is plain, so a token digest already stored violates the primary key.
    s.with(tokenDigest, meetingId, passwordDigest, createdAt, expiresAt).run();
}

std::int64_t NoteStore::shareLinkCount(const std::string& meetingId)
{
    SqlStatement s(m_storage, "SELECT COUNT(*) FROM share_links WHERE meeting_id = ?1");
    s.with(meetingId);
    return s.step() ? s.integer(0) : 0;
}

bool storeNote(Storage& storage, const std::string& meetingId, const NoteRow& note,
               const std::string& preview, const std::vector<ActionItemRow>& items,
               const std::optional<std::string>& generatedTitle)
{
    bool stored = false;
    storage.inTransaction([&] {
        // Looked up inside the transaction, so that the check and the writes belong together.
        // Leaving early writes nothing and keeps stored false.
        MeetingStore meetings(storage);
        auto meeting = meetings.find(meetingId);
        if (!meeting) {
            return;
        }
        NoteStore notes(storage);
        notes.save(meetingId, note);
        notes.replaceItems(meetingId, items);
        meeting->hasNote = 1;
        meeting->notePreview = preview;
        // A title already there is kept; titleGenerated is set here just when the generated one is
        // taken.
        if (generatedTitle && meeting->title.empty()) {
            meeting->title = *generatedTitle;
            meeting->titleGenerated = 1;
        }
        meetings.update(*meeting);
        stored = true;
    });
    return stored;
}

void removeMeetingReview(Storage& storage, const std::string& meetingId)
{
    storage.inTransaction([&] {
        for (const char* sql :
             {"DELETE FROM notes WHERE meeting_id = ?1", "DELETE FROM action_items WHERE meeting_id = ?1",
              "DELETE FROM share_links WHERE meeting_id = ?1",
              "DELETE FROM qa_turns WHERE session_id = ?1"}) {
            // One bound id serves all four statements, because a meeting's answer session uses the
            // meeting's id as its session_id. qa_topics and the meetings row are left alone.
            SqlStatement(storage, sql).with(meetingId).run();
        }
    });
}

} // namespace norvale::qs_core
