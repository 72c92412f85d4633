#pragma once

// The items the stand-in core posts on its event streams: meeting states (72), transcript events
// (73), authentication states (71) and import progress (46), each a success message holding one
// record.

#include "qs_core/function_table.h"
#include "qs_core/native_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace norvale::qs_core::items {

struct MeetingStateItem {
    std::optional<std::string> meetingId;
    MeetingState status = MeetingState::recording;
    bool asrConnected = false;
    std::optional<std::string> message;
    bool persistFailed = false;
};

Message meetingState(const MeetingStateItem& item);
Message transcript(TranscriptKind kind, const std::string& segmentId, std::int32_t speaker,
                   const std::string& text, std::int64_t startMs, std::int64_t endMs);
Message authState(bool authed);

Message importUploading(std::uint64_t uploaded, std::uint64_t total);
Message importText(ImportProgressTag tag, const std::string& value); // uploadCompleted, completed
Message importTranscribing();
Message importFailed(const std::string& meetingId, const std::string& error);
Message importCount(ImportProgressTag tag, std::uint32_t count); // the three material outcomes

} // namespace norvale::qs_core::items
