// The import of a media file (46): checks the file and the meeting, stores the meeting with its
// materials and starts the simulated upload and transcription (ImportJob). Problems are told on the
// import's stream as a failed item, since the app does not await the set-up reply.
#include "core/bridge/core_interface.h"
#include "qs_core/capture.h"
#include "qs_core/config_store.h"
#include "qs_core/core_runtime.h"
#include "qs_core/function_table.h"
#include "qs_core/import_job.h"
#include "qs_core/material_file.h"
#include "qs_core/meeting_store.h"
#include "qs_core/sim_clock.h"
#include "qs_core/stream_items.h"
#include "qs_core/wire_args.h"

#include <algorithm>
#include <array>

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

// The ULL keeps the product in 64 bits. A file of exactly this size still passes.
constexpr std::uint64_t kMaxMediaBytes = 4ULL * 1024 * 1024 * 1024;
// The app's 21 media extensions, and two more the core also reads.
constexpr std::array<const char*, 23> kMediaExtensions = {
    "mp3", "wav",  "m4a", "wma", "aac", "ogg",  "amr", "flac", "aiff", "mp4",  "wmv", "m4v",
    "flv", "rmvb", "dat", "mov", "mkv", "webm", "avi", "mpeg", "3gp",  "opus", "mpg"};

// Why the import cannot start, or "" when it can.
std::string refusal(ApiObject& api, const std::string& path, const std::string& meetingId)
{
    // The first check that fails gives the text, so the file is not touched until the id and the
    // settings are in order. A cloud switch that was never stored counts as on, a consent that was
    // never stored as not given.
    if (meetingId.empty()) {
        return "缺少会议标识";
    }
    ConfigStore config(api.storage());
    if (!config.flag(core_value::cloudFeatures).value_or(true)) {
        return "云端功能已停用，无法导入转写";
    }
    if (config.textValue(core_value::sensitiveConsent).value_or("").empty()) {
        return "需要先同意敏感个人信息处理";
    }
    // importAudioUpload inserts a row under this id, so one already in use has to be caught here.
    if (MeetingStore(api.storage()).find(meetingId)) {
        return "会议记录已存在，无法重复导入";
    }
    const std::string extension = extensionOf(path);
    if (std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) == kMediaExtensions.end()) {
        return "导入文件校验失败：不支持的音视频格式";
    }
    const FileCheck file = checkReadableFile(path);
    if (!file.ok) {
        return "导入文件校验失败：" + file.problem;
    }
    if (file.size == 0) {
        return "导入文件校验失败：文件为空";
    }
    if (file.size > kMaxMediaBytes) {
        return "导入文件校验失败：文件超过 4GB 上限";
    }
    return {};
}

std::optional<Message> importAudioUpload(CallContext& call)
{
    const std::string path = wire::text(call.args);
    const std::string meetingId = wire::text(call.args);
    const std::string title = wire::text(call.args);
    const std::string agenda = wire::text(call.args);
    const auto participants = wire::list<wire::Participant>(call.args, wire::participant);
    const auto materials = wire::list<wire::MaterialInput>(call.args, wire::material);
    const std::int64_t sink = wire::sinkPort(call.args);
    call.summary = "id=" + meetingId + " type=" + extensionOf(path) +
                   " materials=" + std::to_string(materials.size()) + " sink=" + std::to_string(sink);
    CoreRuntime& runtime = call.runtime;
    // Registered before the checks, since a refusal is also told on this sink; the refused path
    // has to remove it again itself.
    runtime.addSink(std::int32_t(CoreFunctionId::importAudioUpload), sink);

    ApiObject& api = *call.api;
    const std::string problem = refusal(api, path, meetingId);
    if (!problem.empty()) {
        call.summary += " -> refused";
        // Runs when the handler's locals are gone, so the texts and the port are captured by value
        // and only the runtime by reference. The failed item must come before the end of the
        // stream, and the sink is removed last.
        call.afterReply.emplace_back([&runtime, sink, meetingId, problem] {
            runtime.post(sink, items::importFailed(meetingId, problem));
            runtime.post(sink, reply::endOfStream());
            runtime.removeSink(std::int32_t(CoreFunctionId::importAudioUpload), sink);
        });
        // The same reply as on success: only the stream tells a refusal apart.
        return wire::textReply(meetingId);
    }

    Storage& storage = api.storage();
    MeetingRow row;
    row.id = meetingId;
    row.title = title;
    row.agenda = agenda.empty() ? std::nullopt : std::optional(agenda);
    row.participants = wire::participantsBlob(participants);
    row.startedAt = SimClock::instance().epochMs();
    row.status = MeetingStatus::importing;
    row.source = "imported";
    MaterialCounts counts;
    // The meeting and its materials go in together, so an exception from the second insert does
    // not leave a meeting without them.
    storage.inTransaction([&] {
        MeetingStore(storage).insert(row);
        counts = MaterialStore(storage).insert(meetingId, materials, row.startedAt);
    });
    // Made only after the transaction is through, so no job runs for a meeting that was not
    // stored. Its start is taken from nowMs while the row holds epochMs, so advance must be given
    // times of the first clock.
    api.imports().push_back(std::make_unique<ImportJob>(meetingId, sink, checkReadableFile(path).size,
                                                        storage, TranscriptScript::load(), counts,
                                                        SimClock::instance().nowMs()));
    reportAfterReply(call);
    return wire::textReply(meetingId);
}

} // namespace

void addImportFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::importAudioUpload, "importAudioUpload", &importAudioUpload);
}

} // namespace norvale::qs_core
