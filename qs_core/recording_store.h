#pragma once

// The recordings of one database: which file holds the recording of which meeting, its size and
// when it was made. The files live in the folder `recordings` beside the database under names the
// core makes; a path is only ever made from a stored name that has that form, never from a meeting
// id or any other outside text.

#include "qs_core/storage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

struct RecordingRow {
    std::string meetingId;
    std::string fileName;
    std::uint64_t sizeBytes = 0;
    std::int64_t createdAt = 0; // ms since the epoch
};

class RecordingStore {
public:
    explicit RecordingStore(Storage& storage) : m_storage(storage) {}

    // Newest first.
    std::vector<RecordingRow> list();
    std::optional<RecordingRow> find(const std::string& meetingId);
    // Adds the row, or replaces the one of the same meeting.
    void put(const RecordingRow& row);
    void setSize(const std::string& meetingId, std::uint64_t sizeBytes);
    // False when the meeting has no recording.
    bool setCreatedAt(const std::string& meetingId, std::int64_t createdAt);
    void remove(const std::string& meetingId);

    // The folder of the database's recordings.
    std::filesystem::path folder() const;
    // The file of a row; nothing when its stored name is not one the core makes.
    std::optional<std::filesystem::path> fileOf(const RecordingRow& row) const;

    // A new file name ("<uuid>.wav").
    static std::string newFileName();
    static bool isFileName(const std::string& name);

private:
    Storage& m_storage;
};

// Deletes the meeting's recording, file first and then its row; false when the file is there but
// cannot be removed (the row stays, so that nothing points nowhere). True when there was none.
bool deleteRecordingFile(Storage& storage, const std::string& meetingId);

} // namespace norvale::qs_core
