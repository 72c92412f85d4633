#pragma once

// The audio of a meeting being recorded, written as it is "heard": a WAV file (16-bit mono PCM) that
// grows with the meeting's own clock, holding a tone while a line of the script is spoken and
// silence otherwise. The header's sizes are brought up to date at every checkpoint (a pause, the
// end, closing); after a dead process they are repaired from the file's length. The file and its
// row come from RecordingStore. Core thread only.

#include "qs_core/file_util.h"
#include "qs_core/storage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvale::qs_core {

class MeetingRecording {
public:
    // Opens the meeting's recording to go on with it (after a pause, or one an earlier run left
    // behind), or makes a new one created at `createdAt`. `offsetMs` is the meeting's clock now.
    // Null when no file can be made; the meeting then records without audio.
    static std::unique_ptr<MeetingRecording> open(Storage& storage, const std::string& meetingId,
                                                  std::int64_t offsetMs, std::int64_t createdAt);
    ~MeetingRecording();
    MeetingRecording(const MeetingRecording&) = delete;
    MeetingRecording& operator=(const MeetingRecording&) = delete;

    const std::string& meetingId() const { return m_meetingId; }
    // Adds the samples up to the meeting's clock at `offsetMs`: a tone when `voiced`, else silence.
    void extendTo(std::int64_t offsetMs, bool voiced);
    // Writes the header's sizes and the stored size.
    void checkpoint();
    // True from a write that failed (a full disk) until one succeeds again; the stretch missed
    // meanwhile stays silent in the file, so what is written after it keeps its place in time.
    bool failing() const { return m_failed; }

    // For tests: every later write of any recording fails as on a full disk, or works again.
    static void refuseWrites(bool refuse);

private:
    MeetingRecording(Storage& storage, std::string meetingId, files::UniqueFd fd, std::uint32_t rate,
                     std::uint64_t samples, std::int64_t offsetMs);
    bool writeTone(std::uint64_t from, std::uint64_t to);
    bool growTo(std::uint64_t samples);
    void fail(const char* what);

    Storage& m_storage;
    std::string m_meetingId;
    files::UniqueFd m_fd;
    std::uint32_t m_rate;
    std::uint64_t m_samples;     // in the file
    std::uint64_t m_heard;       // up to the meeting's clock; beyond m_samples after a failed write
    std::uint64_t m_baseSamples; // at m_baseOffset
    std::int64_t m_baseOffset;
    bool m_failed = false;
    std::vector<std::uint8_t> m_tone; // one second of the tone, little-endian samples
};

} // namespace norvale::qs_core
