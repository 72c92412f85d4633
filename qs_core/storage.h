#pragma once

// The stand-in core's local database: one SQLite file at the path the app names. Every value goes in
// through bound parameters; no outside text ever becomes SQL.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace norvale::qs_core {

// A database operation that failed.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Blob = std::vector<std::uint8_t>;

// A stored meeting. The list columns hold their wire form (count, then items) as written by the core.
struct MeetingRow {
    std::string id;
    std::string title;
    std::int64_t startedAt = 0;
    std::optional<std::int64_t> endedAt;
    std::optional<std::string> agenda;
    std::int32_t status = 0; // MeetingStatus index
    std::string source = "live";
    std::int64_t resumeCount = 0;
    std::optional<Blob> participants;
    std::optional<Blob> hotwords;
    std::optional<std::string> notePreview;
    std::int32_t titleGenerated = 0;
    std::int32_t speakerCount = 0;
    std::int32_t hasNote = 0;
};

struct UsageEvent {
    std::string name;
    Blob props; // wire form of the list of EventProp
    std::string appVersion;
};

class Storage {
public:
    // Opens (or creates) the database; on failure returns null and says why in `error`.
    static std::unique_ptr<Storage> open(const std::string& path, std::string& error);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Newest first.
    std::vector<MeetingRow> listMeetings();
    void insertMeeting(const MeetingRow& row);
    // Adds `count` sample meetings in one transaction (tests and benchmarks).
    void seedMeetings(int count);

    void appendUsageEvents(const std::vector<UsageEvent>& events);
    std::vector<UsageEvent> usageEvents();

private:
    explicit Storage(sqlite3* db) : m_db(db) {}
    void exec(const char* sql);
    // Runs `work` inside one transaction, rolled back when it throws.
    template <typename Work> void inTransaction(Work&& work)
    {
        exec("BEGIN");
        try {
            work();
        } catch (...) {
            exec("ROLLBACK");
            throw;
        }
        exec("COMMIT");
    }

    sqlite3* m_db;
};

} // namespace norvale::qs_core
