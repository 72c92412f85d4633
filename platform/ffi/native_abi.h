#pragma once

// The C types that cross between the app and the native core library. Plain C++ without Qt: the
// stand-in core includes this header too.

#include <cstdint>

extern "C" {

// Posts one message to the port `port`. The host copies the bytes before it returns; the caller keeps
// its buffer. Returns false when the port is closed or unknown (a stream sink then stops). Callable
// from any thread.
using NvPostMessageFn = bool (*)(std::int64_t port, const std::uint8_t* data, std::int32_t length);

// What the host hands to the core's dynamic API initialiser.
struct NvHostApiData {
    std::uint32_t structSize;
    std::uint32_t version;
    NvPostMessageFn postMessage;
};

// The native entries of the core library, by signature.
using NvDispatchFn = void (*)(std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer,
                              std::int32_t capacity, std::int32_t length);
using NvBuildDigestFn = std::int32_t (*)();
using NvBufferAllocFn = std::uint8_t* (*)(std::int32_t capacity);
// Grows (or shrinks) a buffer from the allocator. A new capacity of 0 releases the buffer and
// returns null: the host uses that for a buffer it could not hand over.
using NvBufferResizeFn = std::uint8_t* (*)(std::uint8_t* buffer, std::int32_t oldCapacity,
                                           std::int32_t newCapacity);
using NvRegisterPostFn = void (*)(NvPostMessageFn post);
using NvInitHostApiFn = std::intptr_t (*)(void* hostApiData);
using NvShutdownCallback = void (*)(void*);
using NvShutdownCallbackFactoryFn = NvShutdownCallback (*)();
using NvHandleCountFn = void (*)(const void* handle);

inline constexpr std::uint32_t kNvHostApiVersion = 1;

} // extern "C"
