#pragma once

// The handle of the native core's API object. Copies share one strong reference; when the last copy
// goes, the core's decrement entry is called exactly once. The app never releases it explicitly.

#include "platform/ffi/native_handle.h"

#include <cstdint>

namespace norvale::core {

class QuastelApi {
public:
    QuastelApi() : m_handle("QuastelApi") {}
    // Takes over one strong reference, as init's reply hands it out.
    QuastelApi(std::uint64_t pointer, std::int32_t externalSize, NvHandleCountFn decrement)
        : m_handle("QuastelApi", pointer, externalSize, decrement)
    {
    }

    // A default-constructed or moved-from handle counts as released.
    bool isReleased() const { return m_handle.isReleased(); }
    // The object's address; a released handle throws ReleasedHandleError naming QuastelApi.
    std::uint64_t pointer() const { return m_handle.pointer(); }
    std::int32_t externalSize() const { return m_handle.externalSize(); }
    long shareCount() const { return m_handle.shareCount(); }

    // Equal when both share one reference.
    bool operator==(const QuastelApi&) const = default;

private:
    platform::NativeHandle m_handle;
};

} // namespace norvale::core
