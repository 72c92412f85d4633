// The recordings: listRecordings (56), exportRecording (28), deleteRecording (26) and
// deleteRecordingsBefore (27), and the live meeting's audio file.
#include "qs_core/recording_functions.h"

#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/core_log.h"
#include "qs_core/data_care_functions.h"
#include "qs_core/file_util.h"
#include "qs_core/function_table.h"
#include "qs_core/live_meeting.h"
#include "qs_core/settings_functions.h"
#include "qs_core/sim_clock.h"
#include "qs_core/wav_file.h"
#include "qs_core/wire_args.h"

#include <fcntl.h>

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::size_t kMaxIdBytes = 128;

// Consumes the next wire argument, so it has to be called at the id's place in the argument order.
// The limit counts bytes, not characters: 128 pass, 129 are refused.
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

// Compares ids because a live meeting may exist while another meeting's recording is handled.
bool isLive(ApiObject& api, const std::string& meetingId)
{
    const LiveMeeting* live = api.live();
    return live != nullptr && live->id() == meetingId;
}

// The stored recording of a meeting that is not being recorded.
RecordingRow finishedRecording(ApiObject& api, const std::string& meetingId, const char* whileLive)
{
    const auto row = RecordingStore(api.storage()).find(meetingId);
    if (!row) {
        throw CoreFailure("BAD_REQUEST", "该会议没有录音");
    }
    if (isLive(api, meetingId)) {
        throw CoreFailure("BAD_REQUEST", whileLive);
    }
    return *row;
}

// The order of the puts is the wire form of one list entry. The path is not sent.
void putRecording(platform::WireWriter& w, const RecordingFileInfo& info)
{
    w.putText(info.row.meetingId);
    w.putU64(info.row.sizeBytes);
    w.putI64(info.row.createdAt);
}

// Listing also writes: currentRecordings repairs files, corrects sizes and drops rows before the
// reply is built.
std::optional<Message> listRecordings(CallContext& call)
{
    const auto recordings = currentRecordings(*call.api);
    call.summary = "-> " + std::to_string(recordings.size()) + " recordings";
    return wire::listReply(recordings, putRecording);
}

std::optional<Message> exportRecording(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    const std::filesystem::path destination = files::pathFromUtf8(wire::text(call.args));
    call.summary = "id=" + id;
    ApiObject& api = *call.api;
    // Refuses a live meeting, since its file is still growing.
    const RecordingRow row = finishedRecording(api, id, "会议正在录制，结束后才能导出录音");
    RecordingStore recordings(api.storage());
    const auto source = recordings.fileOf(row);
    if (!source) {
        throw CoreFailure("BAD_REQUEST", "该会议没有录音");
    }
    if (destination.empty()) {
        throw CoreFailure("BAD_REQUEST", "缺少导出位置");
    }
    // Opened for writing too because the header may need repair before the copy; O_NOFOLLOW
    // refuses a symbolic link in place of the file.
    files::UniqueFd in(::open(source->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!in) {
        throw CoreFailure("INTERNAL_ERROR", "录音文件不存在或无法读取");
    }
    // The repaired length, not the stored size, decides how many bytes are copied below.
    const auto length = wav::repair(in.get());
    if (!length) {
        throw CoreFailure("INTERNAL_ERROR", "录音文件已损坏，无法导出");
    }
    auto out = files::TempFile::besides(destination);
    if (!out) {
        throw CoreFailure("INTERNAL_ERROR", "无法写入导出位置，请换一个文件夹");
    }
    // The commit is reached only when the whole copy succeeded, so a partial copy is not put in
    // the destination's place.
    if (!files::copyBytes(in.get(), out->fd(), *length) || !out->commit()) {
        throw CoreFailure("INTERNAL_ERROR", "录音导出失败，导出位置未写入");
    }
    // The repair may have found another length than the row holds, so the row follows the file.
    recordings.setSize(id, *length);
    return reply::success();
}

std::optional<Message> deleteRecording(CallContext& call)
{
    const std::string id = meetingIdArg(call.args);
    call.summary = "id=" + id;
    // Called for its checks alone. Without it a meeting with no recording would count as deleted,
    // because deleteRecordingFile returns true when there is no row.
    finishedRecording(*call.api, id, "会议正在录制，结束后才能删除录音");
    if (!deleteRecordingFile(call.api->storage(), id)) {
        throw CoreFailure("INTERNAL_ERROR", "录音文件无法删除");
    }
    return reply::success();
}

// Works on the stored rows without repairing or measuring files. A row whose file is already gone
// is removed and counted as well, while a file that cannot be deleted is passed over and not
// counted.
std::optional<Message> deleteRecordingsBefore(CallContext& call)
{
    const std::int32_t days = call.args.getI32();
    ApiObject& api = *call.api;
    std::uint32_t deleted = 0;
    // Zero or negative days delete nothing; a zero let through would put the cutoff at the present
    // and take every earlier recording.
    if (days >= 1) {
        // The product needs 64 bits: 25 days are already 2,160,000,000 ms, more than a 32-bit
        // signed integer holds.
        const std::int64_t cutoff = SimClock::instance().epochMs() - std::int64_t{days} * kDayMs;
        for (const RecordingRow& row : RecordingStore(api.storage()).list()) {
            // A recording made exactly at the cutoff stays. The deletion comes last in the
            // condition, so it runs only for old recordings that are not live.
            if (row.createdAt < cutoff && !isLive(api, row.meetingId) &&
                deleteRecordingFile(api.storage(), row.meetingId)) {
                ++deleted;
            }
        }
    }
    call.summary = "days=" + std::to_string(days) + " -> " + std::to_string(deleted) + " deleted";
    return reply::success([&](platform::WireWriter& w) { w.putU32(deleted); });
}

} // namespace

// A file that cannot be opened and one that cannot be repaired both give nothing;
// currentRecordings tells them apart by asking for the file size afterwards.
std::optional<std::uint64_t> repairRecording(const std::filesystem::path& path)
{
    files::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    return fd ? wav::repair(fd.get()) : std::nullopt;
}

std::vector<RecordingFileInfo> currentRecordings(ApiObject& api)
{
    RecordingStore recordings(api.storage());
    LiveMeeting* live = api.live();
    std::vector<RecordingFileInfo> found;
    // Each row is a copy, so its size can be corrected for the result. The list is complete before
    // the loop starts, so removing rows inside it does not disturb the iteration.
    for (RecordingRow row : recordings.list()) {
        const auto path = recordings.fileOf(row);
        if (!path) {
            continue; // a name the core never made: never opened
        }
        // The live file is brought up to date before it is measured, otherwise the size would lag
        // behind the audio taken so far.
        if (live != nullptr && live->id() == row.meetingId && live->recording() != nullptr) {
            live->recording()->checkpoint();
        }
        auto size = repairRecording(*path);
        if (!size) {
            size = files::regularFileSize(*path); // not a sound WAV, but there: the user may delete it
        }
        if (!size) {
            recordings.remove(row.meetingId); // its file is gone
            continue;
        }
        // Writes to the database only when the size really changed, so listing finished recordings
        // again costs no updates.
        if (*size != row.sizeBytes) {
            row.sizeBytes = *size;
            recordings.setSize(row.meetingId, *size);
        }
        found.push_back(RecordingFileInfo{row, *path});
    }
    return found;
}

void attachRecording(ApiObject& api, LiveMeeting& live)
{
    // Recording is on by default: a missing setting and any value other than "false" keep it on.
    const bool keep = configValue(api, "recording_enabled").value_or("true") != "false";
    if (!keep) {
        live.setRecording(nullptr);
        return;
    }
    // On a resume with the setting still on, the meeting goes on with the recording it has.
    if (live.recording() != nullptr) {
        return;
    }
    try {
        // The already recorded time is passed along because recording may be switched on at a
        // resume, in the middle of a meeting.
        live.setRecording(MeetingRecording::open(api.storage(), live.id(), live.recordedMs(),
                                                 SimClock::instance().epochMs()));
    } catch (const StorageError&) {
        CoreLog::instance().warn(
            "recording: the recording cannot be stored; the meeting goes on without audio");
    }
    // Reached without a recording both after a storage error and when open returned none, so the
    // meeting is told in either case.
    if (live.recording() == nullptr) {
        live.recordingUnwritable();
    }
}

void addRecordingFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::listRecordings, "listRecordings", &listRecordings);
    addFunction(table, CoreFunctionId::exportRecording, "exportRecording", &exportRecording);
    addFunction(table, CoreFunctionId::deleteRecording, "deleteRecording", &deleteRecording);
    addFunction(table, CoreFunctionId::deleteRecordingsBefore, "deleteRecordingsBefore",
                &deleteRecordingsBefore);
}

} // namespace norvale::qs_core
