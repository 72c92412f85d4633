#pragma once

// The app-side owner of one strong reference to a reference-counted native object. Copies share the
// reference; when the last copy goes, the core's decrement entry is called with the pointer exactly
// once. The app never releases a handle explicitly.

#include "platform/ffi/native_abi.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace norvale::platform {

// A handle used after it was released (moved from, or never set).
class ReleasedHandleError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class NativeHandle {
public:
    explicit NativeHandle(const char* typeName = "NativeHandle") : m_typeName(typeName) {}
    // Takes over one strong reference to `pointer`; `decrement` gives it back.
    NativeHandle(const char* typeName, std::uint64_t pointer, std::int32_t externalSize,
                 NvHandleCountFn decrement);

    NativeHandle(const NativeHandle&) = default;
    NativeHandle& operator=(const NativeHandle&) = default;
    // A moved-from handle counts as released.
    NativeHandle(NativeHandle&& other) noexcept = default;
    NativeHandle& operator=(NativeHandle&& other) noexcept = default;

    bool isReleased() const { return !m_state; }
    const char* typeName() const { return m_typeName; }
    // The pointer, or ReleasedHandleError naming the handle type.
    std::uint64_t pointer() const;
    // The native size the object keeps alive, as the core reported it.
    std::int32_t externalSize() const;
    // How many app-side copies share the reference (tests and diagnostics).
    long shareCount() const { return m_state.use_count(); }

    // Two handles are equal when they share one reference.
    bool operator==(const NativeHandle& other) const { return m_state == other.m_state; }

private:
    struct State {
        std::uint64_t pointer;
        std::int32_t externalSize;
        NvHandleCountFn decrement;
        State(std::uint64_t p, std::int32_t size, NvHandleCountFn fn)
            : pointer(p), externalSize(size), decrement(fn)
        {
        }
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State();
    };

    const char* m_typeName;
    std::shared_ptr<const State> m_state;
};

} // namespace norvale::platform
