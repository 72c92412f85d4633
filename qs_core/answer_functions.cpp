// Question answering: ragAsk (77) with its answer stream, chatHistoryLoad (9) and the topics of the
// Q&A page: listQaTopics (13), createQaTopic (10), renameQaTopic (12), deleteQaTopic (11). The call
// log never shows a question, an answer or a title.
#include "core/bridge/core_interface.h"
#include "qs_core/answer_retrieval.h"
#include "qs_core/api_object.h"
#include "qs_core/config_store.h"
#include "qs_core/core_runtime.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"
#include "qs_core/meeting_store.h"
#include "qs_core/qa_store.h"
#include "qs_core/review_jobs.h"
#include "qs_core/sim_clock.h"
#include "qs_core/wire_args.h"

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;
using namespace review_text;

constexpr const char* kNewTopicTitle = "新对话";
constexpr std::size_t kTopicTitleLength = 20;
constexpr std::size_t kSubtitleLength = 40;
constexpr std::size_t kMaxIdBytes = 128;
// Simulated ms between the frames of an answer.
constexpr std::int64_t kThinkingStepMs = 1000;
// Counts the opening frame too: a deep answer started at 0 sends its markers at 0, 1000 and 2000
// ms, any other just the one at 0.
constexpr int kDeepThinkingFrames = 3;
constexpr std::int64_t kPieceStepMs = 250;
constexpr std::int64_t kBackgroundFailureMs = 1500;
constexpr const char* kUpstreamDetail = "AI 服务暂时不可用";

// Reads the next argument as an id, so it must be called at that argument's place in the wire
// order. The limit counts bytes, not characters: 128 pass, 129 throw. An empty id passes and is
// left to the caller.
std::string sessionArg(platform::WireReader& args)
{
    std::string id = wire::text(args);
    if (id.size() > kMaxIdBytes) {
        throw CoreFailure("BAD_REQUEST", "会话标识过长");
    }
    return id;
}

// Posts a refused question's frames after the reply: the error, "[DONE]", the end.
std::optional<Message> refuseQuestion(CallContext& call, std::int64_t sink, const std::string& code,
                                      const std::string& detail)
{
    // Appends to the summary, so the caller must have set it before refusing.
    call.summary += " -> " + code;
    CoreRuntime& runtime = call.runtime;
    const std::string frame = "[ERROR: " + code + "|" + detail + "]";
    // Runs after this function has returned, hence the copies of the sink and the frame. The call
    // itself reports success; the asker learns of the refusal from the stream alone.
    call.afterReply.emplace_back([&runtime, sink, frame] {
        runtime.post(sink, answerFrame(frame));
        runtime.post(sink, answerFrame("[DONE]"));
        runtime.post(sink, reply::endOfStream());
    });
    return reply::success();
}

// The text stored as the assistant's turn when an answer fails. It differs from the "[ERROR: ...]"
// frame sent to the sink, so history and stream each carry their own form.
std::string failureTurn(const std::string& code, const std::string& detail)
{
    return "[FAILED: " + code + "|" + detail + "]";
}

// The frames of an answer in the control's mode, from `start` (simulated ms).
AnswerJob answerJob(const AnswerControl& control, const std::vector<Hit>& hits, bool deep, std::int64_t start)
{
    // Plans the whole answer up front; nothing is sent or stored here. Except in stall mode, an
    // entry without text closes the list, and storeBefore holds the index of the first closing
    // frame, so it must be taken after the content frames and before the closing ones.
    AnswerJob job;
    auto add = [&](std::int64_t at, std::optional<std::string> text) {
        job.frames.push_back(AnswerJob::Frame{at, std::move(text)});
    };
    std::int64_t at = start;
    add(at, "[THINKING]");
    for (int i = 1; deep && i < kDeepThinkingFrames; ++i) {
        at += kThinkingStepMs;
        add(at, "[THINKING]");
    }
    if (control.mode == AnswerMode::stall) {
        return job; // nothing more, ever
    }
    const std::string errorFrame = "[ERROR: " + control.code + "|" + kUpstreamDetail + "]";
    if (control.mode == AnswerMode::error) {
        job.storeBefore = job.frames.size();
        job.turn = TurnRow{"assistant", failureTurn(control.code, "回答失败"), 0, citationsBlob({})};
        add(at, errorFrame);
        add(at, "[DONE]");
        add(at, std::nullopt);
        return job;
    }
    // badHits alters just this frame: the answer then runs on as usual, and the stored turn cites
    // the real hits.
    add(at, "[HITS: " + (control.mode == AnswerMode::badHits ? invalidHitsJson(hits) : hitsJson(hits)) + "]");
    // Must yield at least one piece, since front() is read below for the background failure and
    // for the subtitle of an answer without hits.
    const std::vector<std::string> pieces = answerPieces(hits);
    std::string answer;
    for (const std::string& piece : pieces) {
        answer += piece;
    }
    if (control.mode == AnswerMode::backgroundFail) {
        // `at` is not advanced for this piece, so the failure delay counts from the hits frame.
        // With hits at 0, the piece goes out at 250 and the error at 1500, not 1750.
        add(at + kPieceStepMs, pieces.front());
        at += kBackgroundFailureMs;
        job.storeBefore = job.frames.size();
        job.turn =
            TurnRow{"assistant", failureTurn(control.code, "回答在后台生成时中断"), 0, citationsBlob({})};
        add(at, errorFrame);
        add(at, "[DONE]");
        add(at, std::nullopt);
        return job;
    }
    // The stream shows no error here, just hits and "[DONE]"; the failure appears in the stored
    // turn alone, under a fixed code instead of the control's.
    if (control.mode == AnswerMode::noText) {
        job.storeBefore = job.frames.size();
        job.turn = TurnRow{"assistant", failureTurn("LLM_UPSTREAM_FAIL", "回答为空"), 0, citationsBlob({})};
        add(at, "[DONE]");
        add(at, std::nullopt);
        return job;
    }
    for (const std::string& piece : pieces) {
        at += kPieceStepMs;
        add(at, piece);
    }
    // With two pieces and no deep thinking the list holds thinking, hits and both pieces, so this
    // is 4, the index of "[DONE]", or of the closing entry in noDone mode.
    job.storeBefore = job.frames.size();
    job.turn = TurnRow{"assistant", answer, 0, citationsBlob(hits)};
    // Set for a completed answer alone; the failing modes return earlier and leave the job's
    // subtitle at its default.
    job.subtitle = cut(hits.empty() ? pieces.front() : hits.front().text, kSubtitleLength);
    if (control.mode != AnswerMode::noDone) {
        add(at, "[DONE]");
    }
    add(at, std::nullopt);
    return job;
}

std::optional<Message> ragAsk(CallContext& call)
{
    const std::int64_t sink = wire::sinkPort(call.args);
    // Read with wire::text and not sessionArg, so that an overlong id is refused through the sink
    // like the other bad input, instead of throwing. The summary gets a cut copy, and an unknown
    // scope is logged as "(other)".
    const std::string sessionId = wire::text(call.args);
    const std::string question = trim(wire::text(call.args));
    const std::string scope = wire::text(call.args);
    const bool deep = call.args.getBool();
    const bool current = scope == "current";
    call.summary = "session=" + cut(sessionId, kMaxIdBytes) +
                   " scope=" + (current || scope == "recent" ? scope : "(other)") + (deep ? " deep" : "") +
                   " sink=" + std::to_string(sink);
    ApiObject& api = *call.api;
    Storage& storage = api.storage();
    if (!current && scope != "recent") {
        return refuseQuestion(call, sink, "BAD_REQUEST", "未知的问答范围");
    }
    // A switch that was never stored counts as on.
    if (!ConfigStore(storage).flag(core_value::cloudFeatures).value_or(true)) {
        return refuseQuestion(call, sink, "CLOUD_DISABLED", "云端功能已停用");
    }
    QaStore qa(storage);
    // The scope decides what the id names: a meeting for "current", a topic for "recent". Size is
    // tested first, so an empty or overlong id never reaches the stores. These checks come before
    // addTurn, so a refused question leaves no turn behind.
    if (sessionId.empty() || sessionId.size() > kMaxIdBytes ||
        (current ? !MeetingStore(storage).find(sessionId) : !qa.topic(sessionId))) {
        return refuseQuestion(call, sink, "BAD_REQUEST", current ? "会议不存在" : "对话不存在");
    }
    if (question.empty()) {
        return refuseQuestion(call, sink, "BAD_REQUEST", "问题不能为空");
    }
    syncReviewJobs(call);

    // The question is kept before the first frame goes out.
    const std::int64_t now = SimClock::instance().epochMs();
    // One transaction, so a topic cannot take its title from a question that was not kept. A
    // meeting's session has no topic to title.
    storage.inTransaction([&] {
        qa.addTurn(sessionId, TurnRow{"user", question, now, citationsBlob({})});
        if (!current) {
            qa.titleFromQuestion(sessionId, cut(oneLine(question), kTopicTitleLength, false));
        }
    });
    const AnswerControl control = takeAnswerControl();
    // For "recent" the session id is a topic's, not a meeting's, so it must not be passed on as
    // the meeting to search.
    const std::vector<Hit> hits =
        retrieve(storage, question, current ? std::optional<std::string>(sessionId) : std::nullopt);
    // Frames are timed by nowMs(), while the question's turn carries epochMs(); keep the two
    // apart.
    AnswerJob job = answerJob(control, hits, deep, SimClock::instance().nowMs());
    job.sessionId = sessionId;
    job.topic = !current;
    job.sink = sink;
    // Queued before the jobs are set to run after the reply, so this answer is among them.
    api.reviewJobs().addAnswer(storage, std::move(job));
    runReviewJobsAfterReply(call);
    call.summary += " -> " + std::to_string(hits.size()) + " hits";
    return reply::success();
}

std::optional<Message> chatHistoryLoad(CallContext& call)
{
    const std::string sessionId = sessionArg(call.args);
    const std::int64_t limit = call.args.getI64();
    call.summary = "session=" + sessionId + " limit=" + std::to_string(limit);
    // Zero is let through to lastTurns; a negative count stops here.
    if (limit < 0) {
        throw CoreFailure("BAD_REQUEST", "条数不能为负");
    }
    syncReviewJobs(call);
    const auto turns = QaStore(call.api->storage()).lastTurns(sessionId, limit);
    call.summary += " -> " + std::to_string(turns.size());
    return wire::listReply(turns, [](platform::WireWriter& w, const TurnRow& turn) {
        w.putText(turn.role);
        w.putText(turn.text);
        w.putI64(turn.createdAt);
        w.putRaw(turn.citations.data(), turn.citations.size()); // kept in wire form
    });
}

std::optional<Message> listQaTopics(CallContext& call)
{
    syncReviewJobs(call);
    const auto topics = QaStore(call.api->storage()).topics();
    call.summary = "-> " + std::to_string(topics.size());
    return wire::listReply(topics, [](platform::WireWriter& w, const TopicRow& topic) {
        // The order of these puts is the wire layout of a topic, so a reader has to take the six
        // fields in the same sequence.
        w.putText(topic.id);
        w.putText(topic.title);
        w.putI64(topic.createdAt);
        w.putI64(topic.updatedAt);
        w.putI64(topic.updatedAt); // the time the page groups by: the last activity
        w.putText(topic.subtitle);
    });
}

std::optional<Message> createQaTopic(CallContext& call)
{
    const std::int64_t now = SimClock::instance().epochMs();
    QaStore qa(call.api->storage());
    std::string id = newUuidV4();
    // Draws again while the id is taken, so createTopic gets one that no stored topic has.
    while (qa.topic(id)) {
        id = newUuidV4();
    }
    qa.createTopic(TopicRow{id, kNewTopicTitle, true, "", now, now});
    call.summary = "-> " + id;
    return wire::textReply(id);
}

std::optional<Message> renameQaTopic(CallContext& call)
{
    const std::string id = sessionArg(call.args);
    // Trimmed last, so blanks that oneLine leaves at the ends go too, and a title of nothing but
    // blanks is refused below.
    const std::string title = trim(oneLine(wire::text(call.args)));
    call.summary = "id=" + id;
    if (title.empty()) {
        throw CoreFailure("BAD_REQUEST", "对话标题不能为空");
    }
    if (!QaStore(call.api->storage()).renameTopic(id, title)) {
        throw CoreFailure("BAD_REQUEST", "对话不存在");
    }
    return reply::success();
}

std::optional<Message> deleteQaTopic(CallContext& call)
{
    const std::string id = sessionArg(call.args);
    call.summary = "id=" + id;
    // Unlike a rename, this does not look at whether the topic existed, so an unknown id is not
    // reported from here.
    QaStore(call.api->storage()).removeTopic(id);
    return reply::success();
}

} // namespace

// The handlers are local to this source, so the table entries made here are how calls reach them.
void addAnswerFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::ragAsk, "ragAsk", &ragAsk);
    addFunction(table, CoreFunctionId::chatHistoryLoad, "chatHistoryLoad", &chatHistoryLoad);
    addFunction(table, CoreFunctionId::listQaTopics, "listQaTopics", &listQaTopics);
    addFunction(table, CoreFunctionId::createQaTopic, "createQaTopic", &createQaTopic);
    addFunction(table, CoreFunctionId::renameQaTopic, "renameQaTopic", &renameQaTopic);
    addFunction(table, CoreFunctionId::deleteQaTopic, "deleteQaTopic", &deleteQaTopic);
}

} // namespace norvale::qs_core
