#pragma once

// The meetings of one database, their phrase tables, and everything deleteMeeting removes with them.

#include "qs_core/native_values.h"
#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

// A stored meeting. The list columns hold their wire form (count, then items) as written by the core.
struct MeetingRow {
    std::string id;
    std::string title;
    std::int64_t startedAt = 0;
    std::optional<std::int64_t> endedAt;
    std::optional<std::string> agenda;
    MeetingStatus status = MeetingStatus::recording;
    std::string source = "live";
    std::int64_t resumeCount = 0;
    std::optional<Blob> participants;
    std::optional<Blob> hotwords;
    std::optional<std::string> notePreview;
    std::int32_t titleGenerated = 0;
    std::int32_t speakerCount = 0;
    std::int32_t hasNote = 0;
    std::int64_t recordedMs = 0; // the meeting's own clock: time recorded, pauses left out
};

class MeetingStore {
public:
    explicit MeetingStore(Storage& storage) : m_storage(storage) {}

    // Newest start first.
    std::vector<MeetingRow> list();
    std::optional<MeetingRow> find(const std::string& id);
    void insert(const MeetingRow& row);
    // Replaces every column of the stored meeting with the same id.
    void update(const MeetingRow& row);
    void setStatus(const std::string& id, MeetingStatus status, std::optional<std::int64_t> endedAt);
    void setRecorded(const std::string& id, std::int64_t recordedMs);
    void setSpeakerCount(const std::string& id, std::int32_t count);
    void setHotwords(const std::string& id, const Blob& hotwords);
    // Removes the meeting with its segments, speakers, network gaps, materials and phrase tables.
    void remove(const std::string& id);
    // Adds `count` sample meetings in one transaction (tests and benchmarks).
    void seed(int count);

    // Phrase tables: the id of the meeting's table with exactly these hotwords, if any.
    std::optional<std::string> findPhraseTable(const std::string& meetingId, const Blob& hotwords);
    void insertPhraseTable(const std::string& id, const std::string& meetingId, const Blob& hotwords,
                           std::int64_t createdAt);

private:
    Storage& m_storage;
};

} // namespace norvale::qs_core
