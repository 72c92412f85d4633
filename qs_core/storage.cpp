/*
 * Opens one SQLite file and brings its tables to the current layout before handing it out, so a
 * Storage that open returns is ready for use. Folder and file are prepared before SQLite touches
 * them, then the connection is made, and migrate builds or updates the tables in one transaction.
 * Inside, failures travel as StorageError with SQLite's code; open turns them into a text and a
 * null result, while later calls let them reach the caller. Usage events are written through the
 * same transaction helper.
 */
#include "qs_core/storage.h"

#include "qs_core/file_util.h"
#include "qs_core/note_store.h"
#include "qs_core/owner_only.h"
#include "qs_core/sql_statement.h"

#include <sqlite3.h>

#include <filesystem>
#include <string_view>

namespace norvale::qs_core {

namespace {

// Stored in the file's user_version as the last step of migrateTables. A file that already has
// this number or a higher one skips the column check, so a new upgrade step needs a higher number
// here to reach existing files.
constexpr int kSchemaVersion = 2;

// Run on each open. IF NOT EXISTS leaves a table that is already there untouched, so a column
// added here reaches new files only; older ones need their own ALTER in migrateTables, as
// recorded_ms has. The CHECK on slot keeps session to a single row.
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
    has_note INTEGER NOT NULL DEFAULT 0,
    recorded_ms INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS meetings_by_start ON meetings (started_at DESC, id DESC);
CREATE TABLE IF NOT EXISTS recordings (
    meeting_id TEXT PRIMARY KEY,
    file_name TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS usage_events (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    props BLOB NOT NULL,
    app_version TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS config (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS core_values (
    name TEXT PRIMARY KEY,
    value BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS session (
    slot INTEGER PRIMARY KEY CHECK (slot = 1),
    masked_phone TEXT NOT NULL,
    user_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS accounts (
    phone_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS segments (
    meeting_id TEXT NOT NULL,
    segment_id TEXT NOT NULL,
    speaker INTEGER NOT NULL,
    text TEXT NOT NULL,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    keyed INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (meeting_id, segment_id)
);
CREATE TABLE IF NOT EXISTS speakers (
    meeting_id TEXT NOT NULL,
    speaker INTEGER NOT NULL,
    name TEXT NOT NULL,
    label TEXT,
    PRIMARY KEY (meeting_id, speaker)
);
CREATE TABLE IF NOT EXISTS network_gaps (
    id TEXT PRIMARY KEY,
    meeting_id TEXT NOT NULL,
    start_ms INTEGER NOT NULL,
    end_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS materials (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    meeting_id TEXT NOT NULL,
    file_name TEXT NOT NULL,
    file_type INTEGER NOT NULL,
    text TEXT NOT NULL,
    content_key TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS materials_by_meeting ON materials (meeting_id, seq);
CREATE TABLE IF NOT EXISTS material_aliases (
    material_id TEXT PRIMARY KEY,
    content_key TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS phrase_tables (
    id TEXT PRIMARY KEY,
    meeting_id TEXT NOT NULL,
    hotwords BLOB NOT NULL,
    created_at INTEGER NOT NULL
);
)sql";

// Shared by the function that builds the text and the one that recognises it; the two must keep
// the same opening words.
constexpr std::string_view kDamagedLead = "数据文件「";

} // namespace

std::string storageFailureText(const StorageError& error)
{
    // The low byte is SQLite's primary code; extended codes add detail above it. 266, a read
    // error, gives 266 & 0xff = 10, which is not SQLITE_FULL (13), so SQLite's own words are used.
    if ((error.sqliteCode() & 0xff) == SQLITE_FULL) {
        return "磁盘已满，请检查磁盘空间后重试";
    }
    return error.what();
}

std::string damagedDatabaseText(const std::string& path, const std::string& detail)
{
    return std::string(kDamagedLead) + path +
           "」已损坏，其中的数据无法读取。Norvale "
           "没有改动这个文件；可从备份恢复，或将它移走后重试。\n详情：" +
           detail;
}

bool isDamagedDatabaseText(const std::string& text)
{
    return text.starts_with(kDamagedLead);
}

std::unique_ptr<Storage> Storage::open(const std::string& path, std::string& error, bool privateFolder)
{
    if (path.empty()) {
        error = "the database path is empty";
        return nullptr;
    }
    const auto parent = files::pathFromUtf8(path).parent_path();
    // A bare file name has no parent, so no folder is made and privateFolder has no effect.
    if (!parent.empty()) {
        std::string ignored; // the open below tells why a missing folder stays missing
        makeOwnerOnlyFolders(files::utf8Of(parent), ignored);
        if (privateFolder && !files::makePrivateFolder(parent)) {
            // With an error code is_symlink does not throw; if the check itself fails it gives
            // false and the second message is used.
            std::error_code ec;
            const std::string shown = files::utf8Of(std::filesystem::path(parent).make_preferred());
            error = std::filesystem::is_symlink(parent, ec)
                        ? "文件夹「" + shown + "」是一个链接，Norvale 不会使用它"
                        : "无法写入文件夹「" + shown + "」，也无法把它设为仅当前用户可用";
            return nullptr;
        }
    }
    // SQLite gives its journal files the rights of the database file.
    makeOwnerOnlyFile(path);
    sqlite3* db = nullptr;
    // NOMUTEX leaves out the connection's own lock, so two threads must not use one Storage at the
    // same time.
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and the message lives in it, so
        // it is copied before the close. Closing a null handle does nothing.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // From here the Storage owns the handle, and each early return below closes it through the
    // destructor.
    std::unique_ptr<Storage> storage(new Storage(db, path));
    try {
        // Set before migrate, whose BEGIN IMMEDIATE needs the write lock: another connection
        // holding it is waited for up to two seconds before the open fails as busy.
        sqlite3_busy_timeout(db, 2000);
        storage->migrate();
    } catch (const StorageError& e) {
        // SQLite opens files lazily, so damage shows only once migrate reads. The mask also
        // catches extended codes: 267 & 0xFF = 11, SQLITE_CORRUPT. This handler must stay ahead of
        // the one for std::exception, which would take StorageError too.
        const int code = e.sqliteCode() & 0xFF;
        error =
            code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? damagedDatabaseText(path, e.what()) : e.what();
        return nullptr;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return storage;
}

Storage::~Storage()
{
    // SQLite refuses to close while prepared statements remain, so each SqlStatement on this
    // connection must be gone first.
    sqlite3_close(m_db);
}

void Storage::migrate()
{
    // One transaction: a new database is created with one journal write instead of one per table,
    // which is most of a first start's time in the core.
    inTransaction([this] { migrateTables(); });
}

void Storage::migrateTables()
{
    exec(kSchema);
    exec(kReviewSchema);
    std::int64_t current = 0;
    {
        // The block finalizes the statement before the layout changes below. A new file reads 0
        // here.
        SqlStatement version(*this, "PRAGMA user_version");
        current = version.step() ? version.integer(0) : 0;
    }
    // A new file (0) goes on, finds recorded_ms already made by kSchema, skips the ALTER and is
    // stamped 2.
    if (current >= kSchemaVersion) {
        return;
    }
    // A database of the first layout has its meetings table without the recorded time.
    bool hasRecorded = false;
    {
        SqlStatement columns(*this, "SELECT name FROM pragma_table_info('meetings')");
        while (columns.step()) {
            hasRecorded = hasRecorded || columns.text(0) == "recorded_ms";
        }
    }
    // Adding a column that exists is an error, hence the check. NOT NULL needs the default, as
    // existing rows have to get a value.
    if (!hasRecorded) {
        exec("ALTER TABLE meetings ADD COLUMN recorded_ms INTEGER NOT NULL DEFAULT 0");
    }
    exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

bool Storage::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

void Storage::rollbackOpenTransaction()
{
    if (inTransaction()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Storage::exec(const char* sql)
{
    char* message = nullptr;
    if (const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
        // Copied before the free, since the throw needs the text afterwards.
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw StorageError(text, rc);
    }
}

void Storage::appendUsageEvents(const std::vector<UsageEvent>& events)
{
    // Returning here avoids taking the write lock for nothing.
    if (events.empty()) {
        return;
    }
    inTransaction([&] {
        // One prepared insert serves all rows and must be reset before the next row is bound. If a
        // row fails, the rows before it are rolled back too.
        SqlStatement insert(*this, "INSERT INTO usage_events (name, props, app_version) VALUES (?1, ?2, ?3)");
        for (const UsageEvent& event : events) {
            insert.with(event.name, event.props, event.appVersion).run();
            insert.reset();
        }
    });
}

std::vector<UsageEvent> Storage::usageEvents()
{
    // seq grows with each insert, so this gives the order of writing; without ORDER BY SQL
    // promises none.
    SqlStatement select(*this, "SELECT name, props, app_version FROM usage_events ORDER BY seq");
    std::vector<UsageEvent> events;
    while (select.step()) {
        events.push_back(UsageEvent{select.text(0), select.blob(1), select.text(2)});
    }
    return events;
}

} // namespace norvale::qs_core
