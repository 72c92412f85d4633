#include "qs_core/storage.h"

#include "platform/ffi/wire_codec.h"
#include "qs_core/wire_buffers.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace norvale::qs_core {

namespace {

StorageError failure(sqlite3* db, const std::string& what)
{
    return StorageError(what + ": " + sqlite3_errmsg(db));
}

// One prepared statement with bound parameters, finalised on scope exit.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            throw failure(db, "prepare");
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text)
    {
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(m_stmt, index, value)); }
    void bind(int index, const Blob& blob)
    {
        check(sqlite3_bind_blob(m_stmt, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT));
    }
    template <typename T> void bind(int index, const std::optional<T>& value)
    {
        if (value) {
            bind(index, *value);
        } else {
            check(sqlite3_bind_null(m_stmt, index));
        }
    }

    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw failure(m_db, "step");
        }
        return false;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const
    {
        const auto* bytes = sqlite3_column_text(m_stmt, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                     : std::string();
    }
    Blob blob(int column) const
    {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
        return bytes ? Blob(bytes, bytes + sqlite3_column_bytes(m_stmt, column)) : Blob();
    }
    std::optional<std::string> optionalText(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<std::string>(text(column));
    }
    std::optional<Blob> optionalBlob(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<Blob>(blob(column));
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK) {
            throw failure(m_db, "bind");
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meetings (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    agenda TEXT,
    status INTEGER NOT NULL,
    source TEXT NOT NULL,
    resume_count INTEGER NOT NULL DEFAULT 0,
    participants BLOB,
    hotwords BLOB,
    note_preview TEXT,
    title_generated INTEGER NOT NULL DEFAULT 0,
    speaker_count INTEGER NOT NULL DEFAULT 0,
    has_note INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS meetings_by_start ON meetings (started_at DESC, id DESC);
CREATE TABLE IF NOT EXISTS usage_events (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    props BLOB NOT NULL,
    app_version TEXT NOT NULL
);
)sql";

constexpr const char* kMeetingColumns = "id, title, started_at, ended_at, agenda, status, source, "
                                        "resume_count, participants, hotwords, note_preview, "
                                        "title_generated, speaker_count, has_note";

Blob samplePeople(int index)
{
    HeapWriter writer;
    writer->putCount(2);
    writer->putText("张三");
    writer->putBool(true);
    writer->putText("主持人");
    writer->putText("Participant " + std::to_string(index));
    writer->putBool(false);
    return writer.take();
}

Blob sampleHotwords()
{
    HeapWriter writer;
    writer->putCount(1);
    writer->putText("OKR");
    writer->putI32(5);
    return writer.take();
}

} // namespace

std::unique_ptr<Storage> Storage::open(const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "the database path is empty";
        return nullptr;
    }
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<Storage> storage(new Storage(db));
    try {
        sqlite3_busy_timeout(db, 2000);
        storage->exec(kSchema);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return storage;
}

Storage::~Storage()
{
    sqlite3_close(m_db);
}

void Storage::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw StorageError(text);
    }
}

std::vector<MeetingRow> Storage::listMeetings()
{
    Statement select(
        m_db, (std::string("SELECT ") + kMeetingColumns + " FROM meetings ORDER BY started_at DESC, id DESC")
                  .c_str());
    std::vector<MeetingRow> rows;
    while (select.step()) {
        MeetingRow row;
        row.id = select.text(0);
        row.title = select.text(1);
        row.startedAt = select.integer(2);
        row.endedAt = select.isNull(3) ? std::nullopt : std::optional<std::int64_t>(select.integer(3));
        row.agenda = select.optionalText(4);
        row.status = static_cast<std::int32_t>(select.integer(5));
        row.source = select.text(6);
        row.resumeCount = select.integer(7);
        row.participants = select.optionalBlob(8);
        row.hotwords = select.optionalBlob(9);
        row.notePreview = select.optionalText(10);
        row.titleGenerated = static_cast<std::int32_t>(select.integer(11));
        row.speakerCount = static_cast<std::int32_t>(select.integer(12));
        row.hasNote = static_cast<std::int32_t>(select.integer(13));
        rows.push_back(std::move(row));
    }
    return rows;
}

void Storage::insertMeeting(const MeetingRow& row)
{
    Statement insert(m_db, (std::string("INSERT INTO meetings (") + kMeetingColumns +
                            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
                               .c_str());
    insert.bind(1, row.id);
    insert.bind(2, row.title);
    insert.bind(3, row.startedAt);
    insert.bind(4, row.endedAt);
    insert.bind(5, row.agenda);
    insert.bind(6, std::int64_t{row.status});
    insert.bind(7, row.source);
    insert.bind(8, row.resumeCount);
    insert.bind(9, row.participants);
    insert.bind(10, row.hotwords);
    insert.bind(11, row.notePreview);
    insert.bind(12, std::int64_t{row.titleGenerated});
    insert.bind(13, std::int64_t{row.speakerCount});
    insert.bind(14, std::int64_t{row.hasNote});
    insert.step();
}

void Storage::seedMeetings(int count)
{
    inTransaction([&] {
        constexpr std::int64_t kFirstStart = 1767571200000; // 2026-01-05 00:00 UTC
        for (int i = 0; i < count; ++i) {
            MeetingRow row;
            row.id = "seed-" + std::to_string(i + 1);
            row.title = i % 5 == 0 ? std::string() : "周会 " + std::to_string(i + 1);
            row.startedAt = kFirstStart + std::int64_t{i} * 3'600'000;
            row.endedAt = row.startedAt + 1'800'000;
            row.agenda = i % 2 == 0 ? std::optional<std::string>("进度同步与风险") : std::nullopt;
            row.status = 3; // ended
            row.source = i % 7 == 0 ? "imported" : "live";
            if (i % 3 == 0) {
                row.participants = samplePeople(i);
                row.hotwords = sampleHotwords();
            }
            row.notePreview = i % 4 == 0 ? std::optional<std::string>("本周完成了迁移") : std::nullopt;
            row.titleGenerated = i % 5 == 1 ? 1 : 0;
            row.speakerCount = i % 4;
            row.hasNote = i % 4 == 0 ? 1 : 0;
            insertMeeting(row);
        }
    });
}

void Storage::appendUsageEvents(const std::vector<UsageEvent>& events)
{
    if (events.empty()) {
        return;
    }
    inTransaction([&] {
        Statement insert(m_db, "INSERT INTO usage_events (name, props, app_version) VALUES (?1, ?2, ?3)");
        for (const UsageEvent& event : events) {
            insert.bind(1, event.name);
            insert.bind(2, event.props);
            insert.bind(3, event.appVersion);
            insert.step();
            insert.reset();
        }
    });
}

std::vector<UsageEvent> Storage::usageEvents()
{
    Statement select(m_db, "SELECT name, props, app_version FROM usage_events ORDER BY seq");
    std::vector<UsageEvent> events;
    while (select.step()) {
        events.push_back(UsageEvent{select.text(0), select.blob(1), select.text(2)});
    }
    return events;
}

} // namespace norvale::qs_core
