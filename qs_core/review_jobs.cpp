/*
 * Runs the queued minutes and answers of meeting review against simulated time. Handlers queue
 * work with addNote and addAnswer, and advance later does whatever is due, either before a handler
 * reads or after a reply has gone out. waiting tells the after-reply step whether the simulation
 * has to keep running, and stop empties both queues while their databases are still open. The two
 * vectors are the shared state and have no lock, so calls must not overlap.
 */
#include "qs_core/review_jobs.h"

#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/core_runtime.h"
#include "qs_core/meeting_store.h"
#include "qs_core/minutes.h"
#include "qs_core/sim_clock.h"
#include "qs_core/stream_items.h"

#include <algorithm>
#include <cstdio>

namespace norvale::qs_core {

namespace {

constexpr std::int32_t kMeetingStateStream = std::int32_t(core::CoreFunctionId::meetingStateStream);
constexpr const char* kGenerationFailed = "AI 服务暂时不可用，请稍后重试";
constexpr const char* kSignedOutFailure = "UNAUTHORIZED|账号已退出，回答未完成";
constexpr const char* kClosingFailure = "INTERNAL_ERROR|程序已退出，回答未完成";

// A message marks a failed generation; nullopt reports an end without one.
void reportEnded(CoreRuntime& runtime, const std::string& meetingId,
                 const std::optional<std::string>& message)
{
    runtime.emit(kMeetingStateStream,
                 items::meetingState({meetingId, MeetingState::ended, false, message, false}));
}

// The topic flag decides which store owns sessionId, so a wrong flag makes an existing session
// look deleted and its answer is dropped.
bool sessionExists(Storage& storage, const AnswerJob& job)
{
    return job.topic ? QaStore(storage).topic(job.sessionId).has_value()
                     : MeetingStore(storage).find(job.sessionId).has_value();
}

} // namespace

void syncReviewJobs(CallContext& call)
{
    call.api->reviewJobs().advance(call.runtime, SimClock::instance().nowMs());
}

void runReviewJobsAfterReply(CallContext& call)
{
    CoreRuntime& runtime = call.runtime;
    ApiObject& api = *call.api;
    // The callback captures the runtime and the API object by reference, not the call, so both
    // must still exist when it runs.
    call.afterReply.emplace_back([&runtime, &api] {
        api.reviewJobs().advance(runtime, SimClock::instance().nowMs());
        // Asked after advance, so jobs that have just finished do not keep the simulation going.
        if (api.reviewJobs().waiting()) {
            runtime.keepSimulating();
        }
    });
}

Message answerFrame(const std::string& text)
{
    return reply::success([&](platform::WireWriter& w) { w.putText(text); });
}

// The pointer goes into m_notes: addNote, advance and stop can all invalidate it, so use it at
// once and do not keep it.
const NoteJob* ReviewJobs::noteJob(const std::string& meetingId) const
{
    const auto it = std::find_if(m_notes.begin(), m_notes.end(),
                                 [&](const RunningNote& n) { return n.job.meetingId == meetingId; });
    return it == m_notes.end() ? nullptr : &it->job;
}

// Only the address of the storage is kept, so it must stay open until the job finishes or stop
// runs. A second job for the same meeting is not refused here.
void ReviewJobs::addNote(Storage& storage, NoteJob job)
{
    m_notes.push_back(RunningNote{&storage, std::move(job)});
}

bool ReviewJobs::waiting() const
{
    // Stalled notes are left out because advance never finishes them; counting them would keep the
    // simulation running without end.
    const bool note = std::any_of(m_notes.begin(), m_notes.end(),
                                  [](const RunningNote& n) { return n.job.mode != NoteMode::stall; });
    // An answer counts while frames are unsent. With 3 frames and next at 3 it no longer waits,
    // even if it stays in the list.
    return note || std::any_of(m_answers.begin(), m_answers.end(),
                               [](const RunningAnswer& a) { return a.next < a.job.frames.size(); });
}

void ReviewJobs::addAnswer(Storage& storage, AnswerJob job)
{
    m_answers.push_back(RunningAnswer{&storage, std::move(job)});
}

void ReviewJobs::storeAnswer(RunningAnswer& running, std::int64_t epochNow)
{
    // Set before the write, so neither a deleted session nor a failed transaction leads to a
    // second attempt.
    running.stored = true;
    Storage& storage = *running.storage;
    const AnswerJob& job = running.job;
    if (!sessionExists(storage, job)) {
        return; // the meeting or topic was deleted meanwhile
    }
    // The turn and the topic's update are committed together, so a topic never shows the subtitle
    // of a turn that was not stored.
    storage.inTransaction([&] {
        QaStore qa(storage);
        TurnRow turn = job.turn;
        turn.createdAt = epochNow;
        qa.addTurn(job.sessionId, turn);
        // An empty subtitle leaves the topic row as it is; stop relies on this for failure turns.
        if (job.topic && !job.subtitle.empty()) {
            qa.touchTopic(job.sessionId, job.subtitle, epochNow);
        }
    });
}

void ReviewJobs::advance(CoreRuntime& runtime, std::int64_t now)
{
    // Rows get epoch time while due times are compared in simulated time, so the two clocks must
    // not be mixed. One reading serves every row stored in this pass.
    const std::int64_t epochNow = SimClock::instance().epochMs();
    // The loop holds an iterator into m_notes, so nothing called from inside it may add a note.
    for (auto it = m_notes.begin(); it != m_notes.end();) {
        const NoteJob& job = it->job;
        if (job.mode == NoteMode::stall || now < job.dueAt) {
            ++it;
            continue;
        }
        try {
            if (job.mode == NoteMode::fail) {
                reportEnded(runtime, job.meetingId, std::string(kGenerationFailed));
            } else if (generateMinutes(*it->storage, job.meetingId, job.style, epochNow)) {
                reportEnded(runtime, job.meetingId, std::nullopt);
            }
        } catch (const std::exception& error) {
            // The transcript changed under the job (a segment too many, none left): nothing is stored.
            std::fprintf(stderr, "qs_core: minutes of %s not stored: %s\n", job.meetingId.c_str(),
                         error.what());
            reportEnded(runtime, job.meetingId, std::string(kGenerationFailed));
        }
        // Reached after success, failure and exception alike, so a due job runs once. The
        // reference job is dead from here on.
        it = m_notes.erase(it);
    }
    for (auto it = m_answers.begin(); it != m_answers.end();) {
        RunningAnswer& running = *it;
        AnswerJob& job = running.job;
        try {
            // Frames go out in list order and the first one not yet due stops the loop, so their
            // times must ascend. With times 100, 200 and 300 and now at 250, two frames go out and
            // next becomes 2.
            while (running.next < job.frames.size() && job.frames[running.next].at <= now) {
                // With storeBefore at 2, frames 0 and 1 go out first, then the turn is stored,
                // then frame 2 follows. A listener that sees frame 2 can therefore already read
                // the turn. An empty storeBefore never equals next.
                if (job.storeBefore == running.next && !running.stored) {
                    storeAnswer(running, epochNow);
                }
                const auto& frame = job.frames[running.next++];
                // A listener that has gone does not stop the answer: it is stored all the same.
                runtime.post(job.sink, frame.text ? answerFrame(*frame.text) : reply::endOfStream());
            }
            // The loop never reaches an index equal to frames.size(), so storing after the last
            // frame is done here.
            if (running.next == job.frames.size() && job.storeBefore == job.frames.size() &&
                !running.stored) {
                storeAnswer(running, epochNow);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "qs_core: answer of session %s not stored: %s\n", job.sessionId.c_str(),
                         error.what());
            // Both fields are set so that the finished test below holds and the failed answer is
            // removed instead of retried.
            running.stored = true;
            running.next = job.frames.size();
            runtime.post(job.sink, reply::endOfStream());
        }
        // An answer that never ends stays until the jobs stop.
        const bool finished = running.next == job.frames.size() && running.stored;
        it = finished ? m_answers.erase(it) : std::next(it);
    }
}

void ReviewJobs::stop(CoreRuntime& runtime, StopReason reason)
{
    const std::string failure = reason == StopReason::signedOut ? kSignedOutFailure : kClosingFailure;
    const std::int64_t epochNow = SimClock::instance().epochMs();
    for (RunningAnswer& running : m_answers) {
        AnswerJob& job = running.job;
        try {
            // An answer whose turn is already stored keeps it; only the rest of its stream is cut
            // off.
            if (!running.stored) {
                job.turn = TurnRow{"assistant", "[FAILED: " + failure + "]", 0, Blob{0, 0, 0, 0}};
                job.subtitle.clear();
                storeAnswer(running, epochNow);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "qs_core: answer of session %s not ended: %s\n", job.sessionId.c_str(),
                         error.what());
        }
        // Looks for an end frame among those already sent, so that a stream is not ended twice.
        // For text, text, end, next at 2 means still open and next at 3 means ended.
        const bool ended = std::any_of(job.frames.begin(), job.frames.begin() + std::ptrdiff_t(running.next),
                                       [](const AnswerJob::Frame& f) { return !f.text; });
        if (!ended) {
            runtime.post(job.sink, answerFrame("[ERROR: " + failure + "]"));
            runtime.post(job.sink, answerFrame("[DONE]"));
            runtime.post(job.sink, reply::endOfStream());
        }
    }
    // Cleared only after the loop has written to each job's database. Pending notes go without a
    // state item.
    m_answers.clear();
    m_notes.clear();
}

} // namespace norvale::qs_core
