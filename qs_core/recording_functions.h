#pragma once

// The recordings of meetings: what the live meeting writes (attachRecording) and what the recordings
// page lists, exports and deletes (ids 56, 28, 26 and 27).

#include "qs_core/recording_store.h"

#include <filesystem>
#include <string>
#include <vector>

namespace norvale::qs_core {

class ApiObject;
class LiveMeeting;

// Gives the live meeting its audio file, or takes it away, as `recording_enabled` says now (read at
// the start and at each resume). A file that cannot be made leaves the meeting without audio.
void attachRecording(ApiObject& api, LiveMeeting& live);

struct RecordingFileInfo {
    RecordingRow row; // its size as the file is now
    std::filesystem::path path;
};

// The current database's recordings whose files are there, newest first. A file a dead process left
// is repaired, the live meeting's brought up to date; rows whose files are gone are forgotten.
std::vector<RecordingFileInfo> currentRecordings(ApiObject& api);

// The length of a recording file after its header was repaired; nothing when it is not a recording.
std::optional<std::uint64_t> repairRecording(const std::filesystem::path& path);

} // namespace norvale::qs_core
