// Meetings and live capture: generateMeetingId (29), meetingStart (68), meetingSaveDraft (67), pause
// (64), resume (66), endFast (63), markAborted (59), reconnectNow (78), setMicMuted (83),
// isDriverAlive (50), cleanupOtherOrphans (15) and deleteMeeting (23).
#include "core/bridge/core_interface.h"
#include "qs_core/capture.h"
#include "qs_core/config_store.h"
#include "qs_core/core_runtime.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"
#include "qs_core/import_job.h"
#include "qs_core/material_store.h"
#include "qs_core/meeting_store.h"
#include "qs_core/recording_functions.h"
#include "qs_core/sim_clock.h"
#include "qs_core/stream_items.h"
#include "qs_core/transcript_store.h"
#include "qs_core/wire_args.h"

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

constexpr std::int32_t kMeetingStateStream = std::int32_t(CoreFunctionId::meetingStateStream);
// Compared with std::string::size(), so it counts bytes, not characters: an id of 128 bytes
// passes, one of 129 is refused.
constexpr std::size_t kMaxIdBytes = 128;

// Takes the next argument off the reader, so call it at the id's place in the argument order.
// Empty and overlong ids throw, and callers can use the result unchecked.
std::string meetingIdArg(platform::WireReader& args)
{
    std::string id = wire::text(args);
    if (id.empty()) {
        throw CoreFailure("MEETING_ID_REQUIRED", "缺少会议标识");
    }
    if (id.size() > kMaxIdBytes) {
        throw CoreFailure("BAD_REQUEST", "会议标识过长");
    }
    return id;
}

// Status alone cannot tell the live meeting from one left behind, since meetingStart stores
// recording before the recorder exists. Rule out the live meeting first.
bool isUnfinished(MeetingStatus status)
{
    return status == MeetingStatus::recording || status == MeetingStatus::paused;
}

// A meeting an earlier run left unfinished: recording, paused, or importing with no import running.
bool isLeftOver(ApiObject& api, const MeetingRow& row)
{
    // A running import keeps its row from counting as abandoned. The live meeting passes the first
    // test too, so cleanupOtherOrphans compares ids itself.
    return isUnfinished(row.status) ||
           (row.status == MeetingStatus::importing && api.importOf(row.id) == nullptr);
}

MeetingRow existingMeeting(MeetingStore& meetings, const std::string& id)
{
    auto row = meetings.find(id);
    if (!row) {
        throw CoreFailure("BAD_REQUEST", "会议不存在");
    }
    return *row;
}

// Posts a state item for a meeting that is not live, after the reply.
void reportState(CallContext& call, const std::string& id, MeetingState status)
{
    // The queued call runs after the reply, so it holds the item by value and only the runtime by
    // reference; the runtime must still exist then.
    CoreRuntime& runtime = call.runtime;
    Message item = items::meetingState({id, status, false, std::nullopt, false});
    call.afterReply.emplace_back([&runtime, item] { runtime.emit(kMeetingStateStream, item); });
}

// The live meeting of this id, brought up to the present; null when another or none is live.
LiveMeeting* liveMeeting(CallContext& call, const std::string& id)
{
    // The sync runs before live() is read, so the pointer reflects the state after the catch-up.
    // With meeting A live, asking for B gives null, the same as with nothing live.
    syncCapture(call.runtime, *call.api);
    LiveMeeting* live = call.api->live();
    return live != nullptr && live->id() == id ? live : nullptr;
}

// Does not sync by itself: meetingStart and resume call liveMeeting first, which has done so. A
// live meeting with the same id passes, so callers handle that case before.
void refuseWhenAnotherIsLive(CallContext& call, const std::string& id)
{
    LiveMeeting* live = call.api->live();
    if (live != nullptr && live->id() != id) {
        throw CoreFailure("ASR_SESSION_BUSY", "已有会议正在进行转写，请先结束当前会议");
    }
}

// Starts recording `row` (stored as recording already).
void startRecorder(CallContext& call, const MeetingRow& row)
{
    ApiObject& api = *call.api;
    // An unset flag counts as on, the same default meetingStart uses for its consent check. The
    // two must agree, or a cloud recording could start without that check.
    const bool cloud = ConfigStore(api.storage()).flag(core_value::cloudFeatures).value_or(true);
    // Numbering goes on after the stored segments: 12 stored give 13 next, and a new meeting
    // starts at 1. row.recordedMs likewise carries the meeting's own clock over.
    const std::int64_t nextSegment = TranscriptStore(api.storage()).segmentCount(row.id) + 1;
    api.setLive(std::make_unique<LiveMeeting>(row.id, api.storage(), TranscriptScript::load(),
                                              recorderSettings(api), cloud, row.recordedMs, nextSegment,
                                              SimClock::instance().nowMs()));
    // Must follow setLive, because it dereferences the live meeting installed there.
    attachRecording(api, *api.live());
    reportAfterReply(call);
}

std::optional<Message> generateMeetingId(CallContext& call)
{
    MeetingStore meetings(call.api->storage());
    std::string id = newUuidV4();
    // Draws again until no stored meeting has the id. Nothing is written, so the id is not
    // reserved until a meeting is stored under it.
    while (meetings.find(id)) {
        id = newUuidV4();
    }
    call.summary = "-> " + id;
    return wire::textReply(id);
}

// Starts a new meeting or turns a stored draft into a running one. The checks come before the row
// is written, so a refused start leaves the draft as it was; the recorder comes last because it
// expects a stored row.
std::optional<Message> meetingStart(CallContext& call)
{
    // The reads consume the arguments in wire order; moving one would misread those after it.
    const std::string id = meetingIdArg(call.args);
    const auto title = wire::optionalText(call.args);
    const auto agenda = wire::optionalText(call.args);
    const auto participants = wire::optionalList<wire::Participant>(call.args, wire::participant);
    const auto phraseId = wire::optionalText(call.args);
    const auto hotwords = wire::optionalList<wire::Hotword>(call.args, wire::hotword);
    call.summary = "id=" + id + " hotwords=" + std::to_string(hotwords ? hotwords->size() : 0) +
                   (phraseId ? " phrases=" + *phraseId : "");

    ApiObject& api = *call.api;
    if (liveMeeting(call, id) != nullptr) {
        throw CoreFailure("MEETING_ID_CONFLICT", "会议已在录制中");
    }
    refuseWhenAnotherIsLive(call, id);
    ConfigStore config(api.storage());
    // Consent matters only with cloud features on. A missing value and an empty text both count as
    // no consent.
    if (config.flag(core_value::cloudFeatures).value_or(true) &&
        config.textValue(core_value::sensitiveConsent).value_or("").empty()) {
        throw CoreFailure("SENSITIVE_CONSENT_REQUIRED", "需要先同意敏感个人信息处理");
    }

    MeetingStore meetings(api.storage());
    auto stored = meetings.find(id);
    if (stored && stored->status != MeetingStatus::planned) {
        throw CoreFailure("MEETING_ID_CONFLICT", "会议记录已存在且非草稿，无法覆盖");
    }
    // Starting from the stored draft keeps columns the call does not carry, such as the note
    // preview. Those it does carry are replaced even when absent: a missing title becomes empty,
    // missing hotwords clear the stored ones.
    MeetingRow row = stored.value_or(MeetingRow{});
    row.id = id;
    row.title = title.value_or("");
    row.agenda = agenda;
    row.participants = participants ? std::optional(wire::participantsBlob(*participants)) : std::nullopt;
    row.hotwords = hotwords ? std::optional(wire::hotwordsBlob(*hotwords)) : std::nullopt;
    row.startedAt = SimClock::instance().epochMs();
    row.endedAt.reset();
    row.status = MeetingStatus::recording;
    row.source = "live";
    if (stored) {
        meetings.update(row);
    } else {
        meetings.insert(row);
    }
    startRecorder(call, row);
    return wire::textReply(id);
}

// Without a draft id a new planned meeting is made, and the reply is how the caller learns its id.
// An unknown id is an error, not a new draft.
std::optional<Message> meetingSaveDraft(CallContext& call)
{
    const auto draftId = wire::optionalText(call.args);
    const std::string title = wire::text(call.args);
    const auto agenda = wire::optionalText(call.args);
    const auto participants = wire::optionalList<wire::Participant>(call.args, wire::participant);
    const auto materials = wire::list<wire::MaterialInput>(call.args, wire::material);
    call.summary = "draft=" + draftId.value_or("(new)") + " materials=" + std::to_string(materials.size());

    Storage& storage = call.api->storage();
    MeetingStore meetings(storage);
    MeetingRow row;
    if (draftId) {
        auto stored = meetings.find(*draftId);
        if (!stored) {
            throw CoreFailure("DRAFT_NOT_FOUND", "草稿不存在");
        }
        if (stored->status != MeetingStatus::planned) {
            throw CoreFailure("DRAFT_OVERWRITE_REJECTED", "仅未开始会议可暂存覆盖");
        }
        // Keeps the stored start time and hotwords, which this call has no arguments for.
        row = *stored;
    } else {
        row.id = newUuidV4();
        row.startedAt = SimClock::instance().epochMs();
        row.status = MeetingStatus::planned;
        row.source = "live";
    }
    row.title = title;
    row.agenda = agenda;
    row.participants = participants ? std::optional(wire::participantsBlob(*participants)) : std::nullopt;
    // Row and materials change in one transaction, so a failure while replacing the materials
    // undoes the row as well. The row goes first, so the materials' meeting already exists.
    storage.inTransaction([&] {
        if (draftId) {
            meetings.update(row);
        } else {
            meetings.insert(row);
        }
        MaterialStore(storage).replaceAll(row.id, materials, SimClock::instance().epochMs());
    });
    call.summary += " -> " + row.id;
    return wire::textReply(row.id);
}

std::optional<Message> pause(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    call.summary = "id=" + id;
    if (LiveMeeting* live = liveMeeting(call, id)) {
        if (live->isPaused()) {
            reportState(call, id, MeetingState::paused); // already paused: say so again
        } else {
            live->pause(SimClock::instance().nowMs(), std::nullopt);
            reportAfterReply(call);
        }
        return reply::success();
    }
    MeetingStore meetings(call.api->storage());
    // No recorder runs for this id. A row left paused by an earlier run already has the wanted
    // state and succeeds without a state item; any other status falls through to the failure.
    if (existingMeeting(meetings, id).status == MeetingStatus::paused) {
        return reply::success();
    }
    throw CoreFailure("BAD_REQUEST", "会议未在录制中，无法暂停");
}

// Takes one of two routes: a live meeting goes on with the recorder it has, while a row left as
// recording or paused is stored as recording and gets a new one from startRecorder.
std::optional<Message> resume(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    call.summary = "id=" + id;
    if (LiveMeeting* live = liveMeeting(call, id)) {
        live->resume(SimClock::instance().nowMs());
        attachRecording(*call.api, *live);
        reportAfterReply(call);
        return reply::success();
    }
    refuseWhenAnotherIsLive(call, id);
    MeetingStore meetings(call.api->storage());
    MeetingRow row = existingMeeting(meetings, id);
    switch (row.status) {
    case MeetingStatus::recording:
    case MeetingStatus::paused:
        break;
    case MeetingStatus::planned:
        throw CoreFailure("BAD_REQUEST", "会议尚未开始");
    case MeetingStatus::importing:
        throw CoreFailure("BAD_REQUEST", "会议正在导入，无法恢复录制");
    default:
        throw CoreFailure("BAD_REQUEST", "会议已结束，无法恢复");
    }
    // Left unfinished by an earlier run: record it again.
    row.status = MeetingStatus::recording;
    ++row.resumeCount;
    meetings.update(row);
    call.summary += " (after an abnormal exit)";
    startRecorder(call, row);
    return reply::success();
}

// Ends the meeting as `status`: the live one with its recorder, an unfinished one left by an earlier
// run in the store. True when something changed.
bool endMeeting(CallContext& call, const std::string& id, MeetingStatus status)
{
    if (LiveMeeting* live = liveMeeting(call, id)) {
        live->finish(status);
        reportAfterReply(call);
        return true;
    }
    MeetingStore meetings(call.api->storage());
    const MeetingRow row = existingMeeting(meetings, id);
    // Aborting reaches further than ending: a row stuck in importing with no job can be aborted
    // but not ended. Planned and already ended rows give false and stay untouched.
    if (!isUnfinished(row.status) && !(status == MeetingStatus::aborted && isLeftOver(*call.api, row))) {
        return false;
    }
    meetings.setStatus(id, status, SimClock::instance().epochMs());
    reportState(call, id, status == MeetingStatus::aborted ? MeetingState::aborted : MeetingState::ended);
    return true;
}

std::optional<Message> endFast(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    call.summary = "id=" + id;
    // False means the row was found but left alone, so the find below has a value; an unknown id
    // has already thrown. An already ended meeting passes both tests, so a repeated call succeeds.
    if (!endMeeting(call, id, MeetingStatus::ended)) {
        const MeetingStatus status = MeetingStore(call.api->storage()).find(id)->status;
        if (status == MeetingStatus::planned) {
            throw CoreFailure("BAD_REQUEST", "会议尚未开始");
        }
        if (status == MeetingStatus::importing) {
            throw CoreFailure("BAD_REQUEST", "会议正在导入");
        }
    }
    return reply::success();
}

std::optional<Message> markAborted(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    call.summary = "id=" + id;
    if (!MeetingStore(call.api->storage()).find(id)) {
        call.summary += " (no such meeting)"; // an id that was never started: nothing to end
        return reply::success();
    }
    syncCapture(call.runtime, *call.api);
    // A running import is stopped through its job, so endMeeting is not reached and the row is not
    // written here.
    if (ImportJob* job = call.api->importOf(id)) {
        job->cancel("导入已中止");
        reportAfterReply(call);
        return reply::success();
    }
    // The result is ignored: a meeting that is planned or already closed also gets a success
    // reply.
    endMeeting(call, id, MeetingStatus::aborted);
    return reply::success();
}

std::optional<Message> reconnectNow(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    call.summary = "id=" + id;
    LiveMeeting* live = liveMeeting(call, id);
    // A row left as recording by an earlier run fails here too; it needs resume first to get a
    // recorder.
    if (live == nullptr) {
        throw CoreFailure("BAD_REQUEST", "会议未在录制中");
    }
    live->reconnectNow(SimClock::instance().nowMs());
    reportAfterReply(call);
    return reply::success();
}

std::optional<Message> setMicMuted(CallContext& call)
{
    const bool muted = call.args.getBool();
    syncCapture(call.runtime, *call.api);
    LiveMeeting* live = call.api->live();
    // With no live meeting the request has no effect and is not kept for a later one; the false
    // reply says so.
    if (live != nullptr) {
        live->setMuted(muted);
    }
    call.summary =
        std::string("muted=") + (muted ? "true" : "false") + (live ? " -> applied" : " -> no meeting");
    return wire::boolReply(live != nullptr);
}

std::optional<Message> isDriverAlive(CallContext& call)
{
    syncCapture(call.runtime, *call.api);
    // Any live meeting counts, a paused one included.
    const bool alive = call.api->live() != nullptr;
    call.summary = std::string("-> ") + (alive ? "true" : "false");
    return wire::boolReply(alive);
}

std::optional<Message> cleanupOtherOrphans(CallContext& call)
{
    // Read without meetingIdArg, so an empty value is allowed; it then spares only the live
    // meeting and running imports.
    const std::string keep = wire::text(call.args);
    syncCapture(call.runtime, *call.api);
    const LiveMeeting* live = call.api->live();
    MeetingStore meetings(call.api->storage());
    int closed = 0;
    // list() returns its own vector, so changing statuses does not disturb the loop. With A live,
    // B to keep, C left paused and D planned, only C is closed.
    for (const MeetingRow& row : meetings.list()) {
        if (isLeftOver(*call.api, row) && row.id != keep && (live == nullptr || live->id() != row.id)) {
            meetings.setStatus(row.id, MeetingStatus::aborted, SimClock::instance().epochMs());
            reportState(call, row.id, MeetingState::aborted);
            ++closed;
        }
    }
    call.summary = "keep=" + keep + " -> " + std::to_string(closed) + " closed";
    return reply::success();
}

std::optional<Message> deleteMeeting(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    call.summary = "id=" + id;
    if (liveMeeting(call, id) != nullptr) {
        throw CoreFailure("BAD_REQUEST", "会议正在录制，请先结束会议");
    }
    if (call.api->importOf(id) != nullptr) {
        throw CoreFailure("BAD_REQUEST", "会议正在导入，请等待导入结束");
    }
    // The audio goes before the rows. If it cannot be deleted, the meeting stays stored and the
    // call can be repeated; the other order could leave a file that no row points to.
    if (!deleteRecordingFile(call.api->storage(), id)) {
        throw CoreFailure("INTERNAL_ERROR", "录音文件无法删除，会议未删除");
    }
    MeetingStore(call.api->storage()).remove(id);
    return reply::success();
}

} // namespace

// The handlers sit in the unnamed namespace, so other files reach them only through this table. A
// new handler needs its own line here.
void addMeetingFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::generateMeetingId, "generateMeetingId", &generateMeetingId);
    addFunction(table, CoreFunctionId::meetingStart, "meetingStart", &meetingStart);
    addFunction(table, CoreFunctionId::meetingSaveDraft, "meetingSaveDraft", &meetingSaveDraft);
    addFunction(table, CoreFunctionId::pause, "pause", &pause);
    addFunction(table, CoreFunctionId::resume, "resume", &resume);
    addFunction(table, CoreFunctionId::endFast, "endFast", &endFast);
    addFunction(table, CoreFunctionId::markAborted, "markAborted", &markAborted);
    addFunction(table, CoreFunctionId::reconnectNow, "reconnectNow", &reconnectNow);
    addFunction(table, CoreFunctionId::setMicMuted, "setMicMuted", &setMicMuted);
    addFunction(table, CoreFunctionId::isDriverAlive, "isDriverAlive", &isDriverAlive);
    addFunction(table, CoreFunctionId::cleanupOtherOrphans, "cleanupOtherOrphans", &cleanupOtherOrphans);
    addFunction(table, CoreFunctionId::deleteMeeting, "deleteMeeting", &deleteMeeting);
}

} // namespace norvale::qs_core
