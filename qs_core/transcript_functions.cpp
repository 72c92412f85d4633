// The live transcript, segments and speakers: transcriptStream (73), getFinalSegments (31),
// getKeySegments (32), setSegmentKeyed (84), getSpeakers (40) and labelSpeaker (88).
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/function_table.h"
#include "qs_core/transcript_store.h"
#include "qs_core/wire_args.h"

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

// Reads no argument itself: the call goes on to openStream with this function's own id, and
// whatever that gives is the result.
std::optional<Message> transcriptStream(CallContext& call)
{
    return openStream(call, std::int32_t(CoreFunctionId::transcriptStream));
}

std::optional<Message> getFinalSegments(CallContext& call)
{
    const std::string id = wire::text(call.args);
    const auto segments = TranscriptStore(call.api->storage()).segments(id);
    call.summary = "id=" + id + " -> " + std::to_string(segments.size());
    // The order of the puts is the wire layout, so the receiving side has to read the fields in
    // the same order. SegmentRow holds no source, which is why final_ is written for each row; the
    // keyed flag is not sent.
    return wire::listReply(segments, [](platform::WireWriter& w, const SegmentRow& s) {
        w.putText(s.segmentId);
        w.putText(s.meetingId);
        w.putI32(s.speaker);
        w.putText(s.text);
        w.putI64(s.startMs);
        w.putI64(s.endMs);
        w.putI32(static_cast<std::int32_t>(SegmentSource::final_));
        w.putI64(s.createdAt);
    });
}

std::optional<Message> getKeySegments(CallContext& call)
{
    const std::string id = wire::text(call.args);
    const auto segments = TranscriptStore(call.api->storage()).keyedSegments(id);
    call.summary = "id=" + id + " -> " + std::to_string(segments.size());
    // A different layout from getFinalSegments: the meeting id comes before the segment id and the
    // start before the speaker, and the end and creation times are left out. The two writers can't
    // be merged without changing one reply.
    return wire::listReply(segments, [](platform::WireWriter& w, const SegmentRow& s) {
        w.putText(s.meetingId);
        w.putText(s.segmentId);
        w.putI64(s.startMs);
        w.putI32(s.speaker);
        w.putText(s.text);
    });
}

std::optional<Message> setSegmentKeyed(CallContext& call)
{
    // Each read takes the next value from call.args, so the named locals fix the order: meeting,
    // segment, flag. Reading them inside one argument list would leave that order to the compiler.
    const std::string id = wire::text(call.args);
    const std::string segmentId = wire::text(call.args);
    const bool keyed = call.args.getBool();
    // Set before the store is asked, so the summary is already in place when the call ends in a
    // CoreFailure.
    call.summary = "id=" + id + " segment=" + segmentId + (keyed ? " keyed" : " unkeyed");
    // False means that no row matched. Setting the flag to the value it already has still matches
    // the row, so a repeated call succeeds.
    if (!TranscriptStore(call.api->storage()).setKeyed(id, segmentId, keyed)) {
        throw CoreFailure("BAD_REQUEST", "转写片段不存在");
    }
    return reply::success();
}

std::optional<Message> getSpeakers(CallContext& call)
{
    const std::string id = wire::text(call.args);
    const auto speakers = TranscriptStore(call.api->storage()).speakers(id);
    call.summary = "id=" + id + " -> " + std::to_string(speakers.size());
    return wire::listReply(speakers, [](platform::WireWriter& w, const SpeakerRow& s) {
        w.putI32(s.speaker);
        w.putText(s.name);
        // The label goes last and may be absent; name is sent either way, so a labelled speaker
        // keeps both.
        wire::putOptionalText(w, s.label);
    });
}

std::optional<Message> labelSpeaker(CallContext& call)
{
    const std::string id = wire::text(call.args);
    const std::int32_t speaker = call.args.getI32();
    auto label = wire::optionalText(call.args);
    if (label && label->empty()) {
        label.reset(); // an empty label removes it, like none
    }
    // Says only whether there is a label, after the empty one was dropped above; the label's text
    // stays out of the summary.
    call.summary = "id=" + id + " speaker=" + std::to_string(speaker) + (label ? " labelled" : " cleared");
    if (!TranscriptStore(call.api->storage()).setLabel(id, speaker, label)) {
        throw CoreFailure("BAD_REQUEST", "会议中没有这位发言人");
    }
    return reply::success();
}

} // namespace

// The handlers above are local to this file, so this is how they become reachable. A new one needs
// its own line here with its id, its name and its function.
void addTranscriptFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::transcriptStream, "transcriptStream", &transcriptStream);
    addFunction(table, CoreFunctionId::getFinalSegments, "getFinalSegments", &getFinalSegments);
    addFunction(table, CoreFunctionId::getKeySegments, "getKeySegments", &getKeySegments);
    addFunction(table, CoreFunctionId::setSegmentKeyed, "setSegmentKeyed", &setSegmentKeyed);
    addFunction(table, CoreFunctionId::getSpeakers, "getSpeakers", &getSpeakers);
    addFunction(table, CoreFunctionId::labelSpeaker, "labelSpeaker", &labelSpeaker);
}

} // namespace norvale::qs_core
