/*
 * Reads and writes question-answering topics and their turns with one prepared statement per step.
 * A topic's title starts as automatic and is settled once, either by a rename or by its first
 * question, whichever comes first. Adding a turn changes the turns table alone, so a caller that
 * wants the topic to move up the list also has to touch it.
 */
#include "qs_core/qa_store.h"

#include "qs_core/sql_statement.h"

#include <sqlite3.h>

namespace norvale::qs_core {

namespace {

// The order is shared by the placeholders in createTopic and the column indexes in readTopic;
// change all three together.
constexpr const char* kTopicColumns = "id, title, auto_title, subtitle, created_at, updated_at";

TopicRow readTopic(const SqlStatement& s)
{
    return TopicRow{s.text(0), s.text(1), s.integer(2) != 0, s.text(3), s.integer(4), s.integer(5)};
}

} // namespace

void QaStore::createTopic(const TopicRow& t)
{
    SqlStatement s(m_storage, (std::string("INSERT INTO qa_topics (") + kTopicColumns +
                               ") VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                                  .c_str());
    s.with(t.id, t.title, t.autoTitle, t.subtitle, t.createdAt, t.updatedAt).run();
}

std::optional<TopicRow> QaStore::topic(const std::string& id)
{
    SqlStatement s(m_storage,
                   (std::string("SELECT ") + kTopicColumns + " FROM qa_topics WHERE id = ?1").c_str());
    s.with(id);
    return s.step() ? std::optional(readTopic(s)) : std::nullopt;
}

std::vector<TopicRow> QaStore::topics()
{
    SqlStatement s(m_storage, (std::string("SELECT ") + kTopicColumns +
                               " FROM qa_topics ORDER BY updated_at DESC, created_at DESC, rowid DESC")
                                  .c_str());
    std::vector<TopicRow> rows;
    while (s.step()) {
        rows.push_back(readTopic(s));
    }
    return rows;
}

bool QaStore::renameTopic(const std::string& id, const std::string& title)
{
    // Clearing auto_title keeps a later titleFromQuestion from overwriting the chosen title.
    SqlStatement s(m_storage, "UPDATE qa_topics SET title = ?2, auto_title = 0 WHERE id = ?1");
    s.with(id, title).run();
    // SQLite counts rows matched by the WHERE clause, so renaming to the same title still returns
    // true.
    return sqlite3_changes(m_storage.handle()) > 0;
}

void QaStore::titleFromQuestion(const std::string& id, const std::string& title)
{
    // The auto_title test sits in the UPDATE itself, so a second question matches no row and
    // changes nothing.
    SqlStatement s(m_storage,
                   "UPDATE qa_topics SET title = ?2, auto_title = 0 WHERE id = ?1 AND auto_title = 1");
    s.with(id, title).run();
}

void QaStore::touchTopic(const std::string& id, const std::string& subtitle, std::int64_t at)
{
    SqlStatement s(m_storage, "UPDATE qa_topics SET subtitle = ?2, updated_at = ?3 WHERE id = ?1");
    s.with(id, subtitle, at).run();
}

void QaStore::removeTopic(const std::string& id)
{
    // One transaction, so the turns cannot go while their topic stays.
    m_storage.inTransaction([&] {
        SqlStatement(m_storage, "DELETE FROM qa_turns WHERE session_id = ?1").with(id).run();
        SqlStatement(m_storage, "DELETE FROM qa_topics WHERE id = ?1").with(id).run();
    });
}

void QaStore::addTurn(const std::string& sessionId, const TurnRow& turn)
{
    SqlStatement s(
        m_storage,
        "INSERT INTO qa_turns (session_id, role, text, created_at, citations) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.with(sessionId, turn.role, turn.text, turn.createdAt, turn.citations).run();
}

std::vector<TurnRow> QaStore::lastTurns(const std::string& sessionId, std::int64_t limit)
{
    // The inner query picks the newest turns and the outer one turns them round: with seq 1 to 5
    // and a limit of 2 it picks 5, 4 and returns 4, 5.
    SqlStatement s(m_storage,
                   "SELECT role, text, created_at, citations FROM (SELECT seq, role, text, created_at, "
                   "citations FROM qa_turns WHERE session_id = ?1 ORDER BY seq DESC LIMIT ?2) ORDER BY seq");
    s.with(sessionId, limit);
    std::vector<TurnRow> rows;
    while (s.step()) {
        rows.push_back(TurnRow{s.text(0), s.text(1), s.integer(2), s.blob(3)});
    }
    return rows;
}

} // namespace norvale::qs_core
