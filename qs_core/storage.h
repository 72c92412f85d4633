#pragma once

// One SQLite database of the stand-in core: the file at the path the app names at init (the
// signed-out store, which also holds what belongs to the installation) or a signed-in user's own
// file beside it. Every value goes in through bound parameters (SqlStatement); no outside text ever
// becomes SQL. The tables are used through the stores of each domain (ConfigStore, SessionStore,
// MeetingStore, TranscriptStore, MaterialStore).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace norvale::qs_core {

// A database operation that failed, with SQLite's result code when it came from SQLite.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& text, int sqliteCode = 0)
        : std::runtime_error(text), m_sqliteCode(sqliteCode)
    {
    }
    int sqliteCode() const { return m_sqliteCode; }

private:
    int m_sqliteCode;
};

// What a failed call says of a storage failure: on a full disk (SQLITE_FULL, also a database at
// its page limit) that the disk is full, in the user's words; otherwise SQLite's own.
std::string storageFailureText(const StorageError& error);

// What an open failure says when SQLite finds the file damaged (or no database at all): for the
// user, naming the file, with SQLite's own words as the detail.
std::string damagedDatabaseText(const std::string& path, const std::string& detail);
bool isDamagedDatabaseText(const std::string& text);

using Blob = std::vector<std::uint8_t>;

struct UsageEvent {
    std::string name;
    Blob props; // wire form of the list of EventProp
    std::string appVersion;
};

class Storage {
public:
    // Opens (or creates) the database and its folder; on failure returns null and says why in
    // `error` (damagedDatabaseText for a damaged file, which is left as it is). With
    // `privateFolder` the folder is made readable by its owner only.
    static std::unique_ptr<Storage> open(const std::string& path, std::string& error,
                                         bool privateFolder = false);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    sqlite3* handle() { return m_db; }
    const std::string& path() const { return m_path; }

    void exec(const char* sql);
    // Runs `work` inside one transaction, rolled back when it or the commit throws; what is thrown
    // is the first failure. Inside another transaction it becomes part of that one.
    template <typename Work> void inTransaction(Work&& work)
    {
        if (inTransaction()) {
            work();
            return;
        }
        exec("BEGIN IMMEDIATE");
        try {
            work();
            exec("COMMIT");
        } catch (...) {
            rollbackOpenTransaction();
            throw;
        }
    }
    bool inTransaction() const;
    // Rolls back the transaction when one is still open: SQLite ends some on its own (a full disk,
    // an I/O error), and a ROLLBACK then would only fail with a message of its own.
    void rollbackOpenTransaction();

    void appendUsageEvents(const std::vector<UsageEvent>& events);
    std::vector<UsageEvent> usageEvents();

private:
    Storage(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
    void migrate();
    void migrateTables();

    sqlite3* m_db;
    std::string m_path;
};

} // namespace norvale::qs_core
