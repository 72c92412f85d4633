// Meeting materials: materialInfo (61), insertPreMeetingMaterials (48), deletePreMeetingMaterials
// (25), listMaterials (55) and deleteMaterial (24).
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/function_table.h"
#include "qs_core/material_file.h"
#include "qs_core/material_store.h"
#include "qs_core/meeting_store.h"
#include "qs_core/sim_clock.h"
#include "qs_core/wire_args.h"

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

// An unsupported or unreadable file leaves by the exception from readMaterialFile, before the
// summary is set.
std::optional<Message> materialInfo(CallContext& call)
{
    const std::string path = wire::text(call.args);
    const MaterialFile file = readMaterialFile(path); // throws MATERIAL_CONVERT_FAILED
    call.summary = std::string("type=") + fileTypeName(file.type) + " size=" + std::to_string(file.size) +
                   " text=" + std::to_string(file.text.size());
    // The order of the puts is the reply's layout: key, text, type. The size goes into the summary
    // only.
    return reply::success([&](platform::WireWriter& w) {
        w.putText(file.materialKey);
        w.putText(file.text);
        w.putI32(static_cast<std::int32_t>(file.type));
    });
}

// Stores a batch with an existing meeting. A material that cannot be stored is counted in the
// reply and does not fail the call.
std::optional<Message> insertPreMeetingMaterials(CallContext& call)
{
    const std::string meetingId = wire::text(call.args);
    const auto materials = wire::list<wire::MaterialInput>(call.args, wire::material);
    call.summary = "id=" + meetingId + " materials=" + std::to_string(materials.size());
    // Checked before the insert, so an unknown meeting is answered with BAD_REQUEST and nothing is
    // stored for it.
    if (!MeetingStore(call.api->storage()).find(meetingId)) {
        throw CoreFailure("BAD_REQUEST", "会议不存在");
    }
    // The whole batch gets one creation time, so that time cannot tell its materials apart; the
    // store lists them by seq instead.
    const MaterialCounts counts =
        MaterialStore(call.api->storage()).insert(meetingId, materials, SimClock::instance().epochMs());
    // Added after the insert, so when the insert throws the summary still holds the id and the
    // number of materials asked for.
    call.summary += " -> failed=" + std::to_string(counts.failed) +
                    " skipped=" + std::to_string(counts.skipped) +
                    " replaced=" + std::to_string(counts.replaced);
    return reply::success([&](platform::WireWriter& w) {
        w.putU32(counts.failed);
        w.putU32(counts.skipped);
        w.putU32(counts.replaced);
    });
}

// Does not look the meeting up: an id with no materials deletes nothing and still succeeds.
std::optional<Message> deletePreMeetingMaterials(CallContext& call)
{
    const std::string meetingId = wire::text(call.args);
    call.summary = "id=" + meetingId;
    MaterialStore(call.api->storage()).removeAll(meetingId);
    return reply::success();
}

// An unknown meeting gives an empty list, not an error.
std::optional<Message> listMaterials(CallContext& call)
{
    const std::string meetingId = wire::text(call.args);
    const auto materials = MaterialStore(call.api->storage()).list(meetingId);
    call.summary = "id=" + meetingId + " -> " + std::to_string(materials.size());
    return wire::listReply(materials, [](platform::WireWriter& w, const MaterialRow& m) {
        w.putText(m.id);
        w.putText(m.meetingId);
        w.putText(m.fileName);
        w.putI32(static_cast<std::int32_t>(m.fileType));
        w.putText(m.text);
        // The row holds no status, so each stored material is reported as ready.
        w.putI32(static_cast<std::int32_t>(MaterialStatus::ready));
        w.putI64(m.createdAt);
    });
}

// Takes the id of a stored record, as listMaterials returns it, not the key from materialInfo. An
// id that matches no record still succeeds.
std::optional<Message> deleteMaterial(CallContext& call)
{
    const std::string materialId = wire::text(call.args);
    call.summary = "id=" + materialId;
    MaterialStore(call.api->storage()).remove(materialId);
    return reply::success();
}

} // namespace

// The handlers have internal linkage, so the table can get their addresses only through this
// function. Each is added under its function id and its name.
void addMaterialFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::materialInfo, "materialInfo", &materialInfo);
    addFunction(table, CoreFunctionId::insertPreMeetingMaterials, "insertPreMeetingMaterials",
                &insertPreMeetingMaterials);
    addFunction(table, CoreFunctionId::deletePreMeetingMaterials, "deletePreMeetingMaterials",
                &deletePreMeetingMaterials);
    addFunction(table, CoreFunctionId::listMaterials, "listMaterials", &listMaterials);
    addFunction(table, CoreFunctionId::deleteMaterial, "deleteMaterial", &deleteMaterial);
}

} // namespace norvale::qs_core
