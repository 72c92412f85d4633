#pragma once

// Heap memory for wire buffers on the core's side: the allocator and resizer the core exports for
// argument buffers, and a writer for replies.

#include "platform/ffi/wire_codec.h"

#include <cstdlib>
#include <vector>

namespace norvale::qs_core {

inline std::uint8_t* allocateBuffer(std::int32_t capacity)
{
    if (capacity <= 0) {
        return nullptr;
    }
    return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
}

// A new capacity of 0 gives the buffer back.
inline std::uint8_t* resizeBuffer(std::uint8_t* buffer, std::int32_t, std::int32_t newCapacity)
{
    if (newCapacity <= 0) {
        std::free(buffer);
        return nullptr;
    }
    return static_cast<std::uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(newCapacity)));
}

inline void freeBuffer(std::uint8_t* buffer)
{
    std::free(buffer);
}

// A WireWriter over heap memory whose bytes end up in a vector.
class HeapWriter {
public:
    explicit HeapWriter(std::int32_t initialCapacity = 64)
        : m_writer(platform::WireBufferOps{&allocateBuffer, &resizeBuffer}, initialCapacity)
    {
    }
    platform::WireWriter* operator->() { return &m_writer; }
    platform::WireWriter& writer() { return m_writer; }

    std::vector<std::uint8_t> take()
    {
        const platform::WireBuffer buffer = m_writer.finish();
        std::vector<std::uint8_t> bytes(buffer.data, buffer.data + buffer.length);
        freeBuffer(buffer.data);
        return bytes;
    }

private:
    platform::WireWriter m_writer;
};

} // namespace norvale::qs_core
