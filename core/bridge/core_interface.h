#pragma once

// What the app's bindings and the native core agree on: the build digest, the symbol names of the
// native entries and the numbered functions. Plain C++ without Qt; the stand-in core includes it too.

#include <cstdint>

namespace norvale::core {

// Both sides are built from this one interface description. Change the value whenever a function,
// its arguments, its result or a record's fields change, so that a core and bindings from different
// descriptions refuse each other at start.
inline constexpr std::int32_t kCoreBuildDigest = 0x4E56'0103;

// Symbol names of the native entries.
namespace core_symbols {
inline constexpr const char* dispatch = "qs_core_dispatch";
inline constexpr const char* buildDigest = "qs_core_build_digest";
inline constexpr const char* bufferAlloc = "qs_core_buffer_alloc";
inline constexpr const char* bufferResize = "qs_core_buffer_resize";
inline constexpr const char* registerPost = "qs_core_register_post";
inline constexpr const char* initHostApi = "qs_core_init_host_api";
inline constexpr const char* shutdownCallback = "qs_core_shutdown_callback";
inline constexpr const char* handleIncrement = "qs_core_api_increment";
inline constexpr const char* handleDecrement = "qs_core_api_decrement";
} // namespace core_symbols

// The first byte of every reply and stream message.
enum class ReplyAction : std::uint8_t { success = 0, error = 1, endOfStream = 2, panic = 3 };

// The numbered native functions.
enum class CoreFunctionId : std::int32_t {
    init = 47,
    listMeetings = 53,
    meetingStateStream = 72,
    telemetryFlush = 91,
    telemetryTrack = 92,
    telemetryInit = 94,
    hardExit = 100,
};

} // namespace norvale::core
