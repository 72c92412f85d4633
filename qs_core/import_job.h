#pragma once

// The simulated import of one media file: the upload in ten steps at a fixed pace, the remote
// transcription, then the meeting's transcript from the script (one pass, no loops), all in
// simulated time. Progress items go to the import's own sink; the meeting's states (importing, then
// ended or aborted) to the meeting-state stream. Core thread only.

#include "qs_core/material_store.h"
#include "qs_core/outbox.h"
#include "qs_core/storage.h"
#include "qs_core/transcript_script.h"

#include <cstdint>
#include <memory>
#include <string>

namespace norvale::qs_core {

class CoreRuntime;

class ImportJob {
public:
    static constexpr std::uint64_t kUploadBytesPerSecond = 8ULL * 1024 * 1024;
    static constexpr std::uint64_t kTranscribeBytesPerSecond = 32ULL * 1024 * 1024;
    static constexpr std::int64_t kShortestUploadMs = 2000;
    static constexpr std::int64_t kShortestTranscriptionMs = 4000;
    static constexpr int kUploadSteps = 10;

    ImportJob(std::string meetingId, std::int64_t sinkPort, std::uint64_t totalBytes, Storage& storage,
              std::shared_ptr<const TranscriptScript> script, MaterialCounts materials, std::int64_t now);

    const std::string& meetingId() const { return m_meetingId; }
    std::int64_t sink() const { return m_sink; }
    bool isFinished() const { return m_finished; }

    void advance(std::int64_t now);
    // Ends the import as failed: the meeting is aborted with the reason.
    void cancel(const std::string& reason);
    void flush(CoreRuntime& runtime) { m_outbox.flush(runtime); }

private:
    void complete();
    void endStream();

    std::string m_meetingId;
    std::int64_t m_sink;
    std::uint64_t m_total;
    Storage& m_storage;
    std::shared_ptr<const TranscriptScript> m_script;
    MaterialCounts m_materials;
    std::int64_t m_startedAt;
    std::int64_t m_uploadMs;
    std::int64_t m_transcribeMs;
    int m_stepsSent = 0;
    bool m_finished = false;
    Outbox m_outbox;
};

} // namespace norvale::qs_core
