/*
 * Keeps the native reference in a shared State whose destructor gives it back, so the release
 * follows the last copy, not any single handle.
 */
#include "platform/ffi/native_handle.h"

namespace norvale::platform {

NativeHandle::State::~State()
{
    // Without a decrement entry, nothing is called.
    if (decrement != nullptr) {
        decrement(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(pointer)));
    }
}

NativeHandle::NativeHandle(const char* typeName, std::uint64_t pointer, std::int32_t externalSize,
                           NvHandleCountFn decrement)
    : m_typeName(typeName), m_state(std::make_shared<const State>(pointer, externalSize, decrement))
{
}

std::uint64_t NativeHandle::pointer() const
{
    if (!m_state) {
        throw ReleasedHandleError(std::string("Use of a released ") + m_typeName + " handle");
    }
    return m_state->pointer;
}

std::int32_t NativeHandle::externalSize() const
{
    // Unlike pointer(), this answers 0 for a released handle instead of throwing.
    return m_state ? m_state->externalSize : 0;
}

} // namespace norvale::platform
