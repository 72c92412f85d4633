#pragma once

// The Windows stack capture below currentStackFrames (stack_frames.h), in pieces that neither
// allocate nor format through Qt, for the crash handler: it runs when the heap may be broken or
// its lock held by the thread that crashed.

#include <windows.h>

#include <cstddef>

namespace norvale::platform {

// Room for one frame's text: a module path of MAX_PATH UTF-16 units as UTF-8, and the offsets.
inline constexpr std::size_t kStackFrameTextBytes = 260 * 3 + 64;

// The return addresses of the calling thread's stack, innermost first, starting with the caller of
// this function; at most `maxFrames` of them. Returns how many were written to `frames`.
int captureStackFrames(void** frames, int maxFrames);

// The same of a thread stopped by an exception, read from any thread while that one waits: the
// stopped instruction first, then each caller, by the modules' unwind tables. x86-64 only (none
// elsewhere).
int captureStackFramesFrom(const CONTEXT& stopped, void** frames, int maxFrames);

// The text of the frame at `address`, "<module path>(+0x<offset>) [0x<address>]" ("?" for the
// module when no loaded module holds the address), in UTF-8 into `out` without a terminating zero;
// what does not fit in `room` is dropped. Returns the bytes written.
std::size_t describeStackFrame(const void* address, char* out, std::size_t room);

} // namespace norvale::platform
