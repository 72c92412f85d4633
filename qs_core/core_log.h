#pragma once

// The core's own log, client.log in Norvale/logs beside the data folder, which the diagnostics
// package collects. One line per event: the time (UTC+8), the level and a text made of function
// names, outcomes, error codes, counts and durations only. Secrets, phone numbers, user ids, file
// names, paths and transcript text never reach it: callers pass no outside text.
//
// It is opened (and its earlier copies shifted to .1 ... .4) only once the instance lock is held, so
// a second copy of the program never touches the log of a running one. It is rotated again when it
// reaches 10 MiB. A failing file is closed for the rest of the run; logging never fails a call.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace norvale::qs_core {

class CoreLog {
public:
    static constexpr std::uint64_t kRotateBytes = 10ULL * 1024 * 1024;
    static constexpr int kCopies = 4;
    static constexpr const char* kFileName = "client.log";

    static CoreLog& instance();

    // Opens client.log in `logsFolder` (made owner-only) after shifting the copies of an existing
    // one; nothing when that folder's log is open already.
    void open(const std::filesystem::path& logsFolder);
    bool isOpen();

    void info(const std::string& text) { write("INFO", text); }
    void warn(const std::string& text) { write("WARN", text); }

    // One call: "call <name> (<id>) <outcome> <ms> ms".
    void call(std::int32_t functionId, const char* name, const std::string& outcome, double ms);

private:
    CoreLog() = default;
    void write(const char* level, const std::string& text);
    void openLocked();
    void closeLocked();

    std::mutex m_mutex;
    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// The logs folder for the database path the app names (<base>/Norvale/data/<folder>/quastel.db):
// Norvale/logs beside Norvale/data. Nothing for a path of another layout, which gets no log file.
std::optional<std::filesystem::path> logsFolderFor(const std::string& databasePath);

} // namespace norvale::qs_core
