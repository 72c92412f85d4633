#pragma once

// The final segments of each meeting (with their key flag), its speakers with their labels, and the
// windows in which the speech-recognition link was down.

#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

struct SegmentRow {
    std::string meetingId;
    std::string segmentId;
    std::int32_t speaker = 0; // -1: unknown
    std::string text;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::int64_t createdAt = 0;
    bool keyed = false;
};

struct SpeakerRow {
    std::int32_t speaker = 0;
    std::string name;
    std::optional<std::string> label;
};

class TranscriptStore {
public:
    explicit TranscriptStore(Storage& storage) : m_storage(storage) {}

    // Stores a final segment (replacing one with the same id).
    void addFinal(const SegmentRow& segment);
    // In the meeting's order.
    std::vector<SegmentRow> segments(const std::string& meetingId);
    std::vector<SegmentRow> keyedSegments(const std::string& meetingId);
    std::int64_t segmentCount(const std::string& meetingId);
    // False when the meeting has no such segment.
    bool setKeyed(const std::string& meetingId, const std::string& segmentId, bool keyed);

    // Adds the speaker when the meeting has not had it yet; true when it was new.
    bool addSpeaker(const std::string& meetingId, std::int32_t speaker, const std::string& name);
    std::vector<SpeakerRow> speakers(const std::string& meetingId);
    // False when the meeting has no such speaker.
    bool setLabel(const std::string& meetingId, std::int32_t speaker,
                  const std::optional<std::string>& label);

    void addNetworkGap(const std::string& meetingId, std::int64_t startMs, std::int64_t endMs);

private:
    std::vector<SegmentRow> selectSegments(const char* sql, const std::string& meetingId);

    Storage& m_storage;
};

// Stores a final segment with its speaker (new speakers counted on the meeting) and the meeting's
// recorded time, in one transaction.
void storeFinalSegment(Storage& storage, const SegmentRow& segment, std::int64_t recordedMs);

} // namespace norvale::qs_core
