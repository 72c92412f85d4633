// The native entries of the stand-in core, and its test export.
#include "core/bridge/core_interface.h"
#include "platform/ffi/native_abi.h"
#include "qs_core/core_runtime.h"
#include "qs_core/test_control.h"
#include "qs_core/wire_buffers.h"

#include <cstring>
#include <string>

#ifdef _WIN32
// C linkage keeps the names unmangled, so that the host can look them up by their plain spelling.
#define QS_CORE_EXPORT extern "C" __declspec(dllexport)
#else
#define QS_CORE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace norvale::qs_core {
std::string runTestCommand(const std::string& line);
}

using norvale::qs_core::CoreRuntime;

namespace {

void onHostShutdown(void*)
{
    CoreRuntime::instance().hostShutdown();
}

} // namespace

// The runtime takes over the buffer with this call, so the caller must not touch it afterwards.
// Only the length is passed on.
QS_CORE_EXPORT void qs_core_dispatch(std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer,
                                     std::int32_t capacity, std::int32_t length)
{
    (void)capacity;
    CoreRuntime::instance().dispatch(functionId, replyPort, buffer, length);
}

QS_CORE_EXPORT std::int32_t qs_core_build_digest()
{
    return norvale::core::kCoreBuildDigest;
}

QS_CORE_EXPORT std::uint8_t* qs_core_buffer_alloc(std::int32_t capacity)
{
    return norvale::qs_core::allocateBuffer(capacity);
}

QS_CORE_EXPORT std::uint8_t* qs_core_buffer_resize(std::uint8_t* buffer, std::int32_t oldCapacity,
                                                   std::int32_t newCapacity)
{
    return norvale::qs_core::resizeBuffer(buffer, oldCapacity, newCapacity);
}

QS_CORE_EXPORT void qs_core_register_post(NvPostMessageFn post)
{
    CoreRuntime::instance().setPostFunction(post);
}

QS_CORE_EXPORT std::intptr_t qs_core_init_host_api(void* hostApiData)
{
    const auto* data = static_cast<const NvHostApiData*>(hostApiData);
    // The null test has to come before the fields are read. A larger structure is accepted, as
    // only the known fields are used, but the version must match exactly.
    if (data == nullptr || data->structSize < sizeof(NvHostApiData) || data->version != kNvHostApiVersion) {
        return -1;
    }
    // A table without a post function leaves an earlier registration in place and still reports
    // success.
    if (data->postMessage != nullptr) {
        CoreRuntime::instance().setPostFunction(data->postMessage);
    }
    return 0;
}

QS_CORE_EXPORT NvShutdownCallback qs_core_shutdown_callback()
{
    return &onHostShutdown;
}

QS_CORE_EXPORT void qs_core_api_increment(const void* handle)
{
    CoreRuntime::instance().increment(handle);
}

QS_CORE_EXPORT void qs_core_api_decrement(const void* handle)
{
    CoreRuntime::instance().decrement(handle);
}

// Returns the full length of the answer without its terminator, even when less was copied. With
// the answer "ok" and a capacity of 2, the caller gets "o" and a terminator, and the result 2; a
// result not below the capacity thus means the text was cut. Asking again with a larger buffer
// runs the command a second time.
QS_CORE_EXPORT std::int32_t qs_core_test_control(const char* command, char* reply, std::int32_t capacity)
{
    const std::string out = norvale::qs_core::runTestCommand(command != nullptr ? command : "");
    if (reply != nullptr && capacity > 0) {
        // One byte is kept back for the terminator, which the positive capacity above guarantees
        // room for.
        const std::size_t copied = std::min(out.size(), static_cast<std::size_t>(capacity - 1));
        std::memcpy(reply, out.data(), copied);
        reply[copied] = '\0';
    }
    return static_cast<std::int32_t>(out.size());
}
