/*
 * Builds stream items by writing a record's fields into a success message; the builders keep no
 * state. The put calls pass values without names, so their order and widths are the format, and a
 * reader has to take them in the same order. Import progress items begin with a 32-bit tag that
 * decides what follows: two 64-bit sizes, one or two texts, a 32-bit count or nothing.
 */
#include "qs_core/stream_items.h"

#include "qs_core/wire_args.h"

namespace norvale::qs_core::items {

Message meetingState(const MeetingStateItem& item)
{
    return reply::success([&](platform::WireWriter& w) {
        wire::putOptionalText(w, item.meetingId);
        w.putI32(static_cast<std::int32_t>(item.status));
        w.putBool(item.asrConnected);
        wire::putOptionalText(w, item.message);
        w.putBool(item.persistFailed);
    });
}

Message transcript(TranscriptKind kind, const std::string& segmentId, std::int32_t speaker,
                   const std::string& text, std::int64_t startMs, std::int64_t endMs)
{
    // The lambda borrows the parameters by reference, so it has to run before this function
    // returns.
    return reply::success([&](platform::WireWriter& w) {
        w.putI32(static_cast<std::int32_t>(kind));
        w.putText(segmentId);
        w.putI32(speaker);
        w.putText(text);
        w.putI64(startMs);
        w.putI64(endMs);
    });
}

Message authState(bool authed)
{
    return reply::success([&](platform::WireWriter& w) { w.putBool(authed); });
}

Message importUploading(std::uint64_t uploaded, std::uint64_t total)
{
    return reply::success([&](platform::WireWriter& w) {
        w.putI32(static_cast<std::int32_t>(ImportProgressTag::uploading));
        w.putU64(uploaded);
        w.putU64(total);
    });
}

// The tag is not checked: pass only one whose payload is a single text.
Message importText(ImportProgressTag tag, const std::string& value)
{
    return reply::success([&](platform::WireWriter& w) {
        w.putI32(static_cast<std::int32_t>(tag));
        w.putText(value);
    });
}

Message importTranscribing()
{
    return reply::success([&](platform::WireWriter& w) {
        w.putI32(static_cast<std::int32_t>(ImportProgressTag::transcribing));
    });
}

Message importFailed(const std::string& meetingId, const std::string& error)
{
    return reply::success([&](platform::WireWriter& w) {
        w.putI32(static_cast<std::int32_t>(ImportProgressTag::failed));
        // Both are strings, so swapping them would still compile; the meeting id goes first.
        w.putText(meetingId);
        w.putText(error);
    });
}

Message importCount(ImportProgressTag tag, std::uint32_t count)
{
    return reply::success([&](platform::WireWriter& w) {
        w.putI32(static_cast<std::int32_t>(tag));
        w.putU32(count);
    });
}

} // namespace norvale::qs_core::items
