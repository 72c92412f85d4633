#pragma once

// The work of meeting review that goes on after its call has answered: minutes generated after a
// delay, and answers streamed frame by frame, both in simulated time. Each job keeps the database it
// began in; before that database closes (sign-out, another sign-in, the end of the API object) the
// jobs stop: an answer then ends in its own database with a failure turn, minutes being generated are
// dropped. Core thread only.

#include "qs_core/function_table.h"
#include "qs_core/note_writer.h"
#include "qs_core/qa_store.h"
#include "qs_core/review_controls.h"
#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

class CoreRuntime;

struct NoteJob {
    std::string meetingId;
    NoteStyle style = NoteStyle::actionItems;
    std::int64_t startedAt = 0; // ms since the epoch
    std::int64_t dueAt = 0;     // simulated ms
    NoteMode mode = NoteMode::normal;
};

struct AnswerJob {
    struct Frame {
        std::int64_t at = 0;             // simulated ms
        std::optional<std::string> text; // none: the end of the stream
    };
    std::string sessionId;
    bool topic = false; // the session is a topic of the Q&A page, else a meeting
    std::int64_t sink = 0;
    std::vector<Frame> frames;
    // The answer (or failure) turn, stored before frame `storeBefore` goes out (frames.size(): after
    // the last); none for an answer that never ends.
    std::optional<std::size_t> storeBefore;
    TurnRow turn;
    std::string subtitle; // of the topic, when the answer is stored
};

class ReviewJobs {
public:
    const NoteJob* noteJob(const std::string& meetingId) const;
    void addNote(Storage& storage, NoteJob job);
    void addAnswer(Storage& storage, AnswerJob job);
    // Whether a job waits for its time to come (what stalls waits for nothing).
    bool waiting() const;

    // Does what is due by `now`: stores minutes and answers, posts frames and state items.
    void advance(CoreRuntime& runtime, std::int64_t now);
    // Ends every job in its own database before that closes; see above.
    enum class StopReason { signedOut, closing };
    void stop(CoreRuntime& runtime, StopReason reason);

private:
    struct RunningNote {
        Storage* storage;
        NoteJob job;
    };
    struct RunningAnswer {
        Storage* storage;
        AnswerJob job;
        std::size_t next = 0;
        bool stored = false;
    };

    static void storeAnswer(RunningAnswer& running, std::int64_t epochNow);

    std::vector<RunningNote> m_notes;
    std::vector<RunningAnswer> m_answers;
};

// Brings the jobs of the call's API object up to now (handlers do this before they read).
void syncReviewJobs(CallContext& call);
// After the call's reply: runs what is due at once and keeps the simulation going while jobs wait.
void runReviewJobsAfterReply(CallContext& call);

// A text frame of an answer stream.
Message answerFrame(const std::string& text);

} // namespace norvale::qs_core
