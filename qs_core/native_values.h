#pragma once

// The enums that cross the native interface, as the stand-in core writes and reads them: the value
// is the wire index, in the declared order the app's records use.

#include <cstdint>

namespace norvale::qs_core {

// The stored status of a meeting.
enum class MeetingStatus : std::int32_t { recording, planned, importing, ended, archived, aborted, paused };

// The status of an item of the meeting-state stream.
enum class MeetingState : std::int32_t {
    recording,
    importing,
    ended,
    archived,
    aborted,
    paused,
    generating,
    durationLimitApproaching,
    durationLimitReached
};

enum class TranscriptKind : std::int32_t { draft, final_ };
enum class SegmentSource : std::int32_t { draft, final_ };

enum class FileType : std::int32_t { docx, xlsx, pptx, doc, xls, ppt, pdf, image, md, txt };
inline constexpr std::int32_t kFileTypeCount = 10;

enum class MaterialStatus : std::int32_t { pending, converting, ready, orphaned };

enum class ProxyMode : std::int32_t { http, socks5, off };
inline constexpr std::int32_t kProxyModeCount = 3;

enum class ProbeFailReason : std::int32_t { proxyUnreachable, proxyRefused, tlsFailed, gatewayUnreachable };

// The variants of an import progress item, by tag.
enum class ImportProgressTag : std::int32_t {
    uploading,
    uploadCompleted,
    transcribing,
    completed,
    failed,
    materialsDedupSkipped,
    materialsPersistFailed,
    materialsUpdated
};

} // namespace norvale::qs_core
