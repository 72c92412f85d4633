#pragma once

// The byte-level wire codec shared by the app and the native core: little-endian fixed-width numbers,
// no alignment, padding or header. Texts are an i32 byte count followed by UTF-8; lists an i32 count
// followed by the items; optional values a presence byte followed by the value.
//
// Plain C++ without Qt and header-only, so that the stand-in core uses the very same code.

#include "platform/ffi/native_abi.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace norvale::platform {

// A message that cannot be decoded: too short for its content, malformed UTF-8, a negative length,
// an enum index or variant tag outside the declared values.
class WireDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // Continuation bytes, smallest code point allowed for that length, and the lead bits.
        int extra = 0;
        std::uint32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        std::uint32_t code = c & (0x3F >> extra);
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

// Memory for an argument buffer: the core's allocator and resizer on the app side, plain heap memory
// on the core side.
struct WireBufferOps {
    NvBufferAllocFn allocate = nullptr;
    NvBufferResizeFn resize = nullptr;
};

// A finished buffer. Whoever receives it owns the memory.
struct WireBuffer {
    std::uint8_t* data = nullptr;
    std::int32_t capacity = 0;
    std::int32_t length = 0;
};

// Writes values straight into a buffer obtained from `ops`, growing it through the resizer. The
// buffer can be finished once; a writer destroyed unfinished gives its buffer back (resize to 0).
class WireWriter {
public:
    explicit WireWriter(WireBufferOps ops, std::int32_t initialCapacity = 64) : m_ops(ops)
    {
        if (!m_ops.allocate || !m_ops.resize || initialCapacity <= 0) {
            throw std::invalid_argument("WireWriter needs an allocator, a resizer and a positive capacity");
        }
        m_data = m_ops.allocate(initialCapacity);
        if (!m_data) {
            throw std::bad_alloc();
        }
        m_capacity = initialCapacity;
    }
    WireWriter(const WireWriter&) = delete;
    WireWriter& operator=(const WireWriter&) = delete;
    ~WireWriter()
    {
        if (m_data) {
            m_ops.resize(m_data, m_capacity, 0);
        }
    }

    void putU8(std::uint8_t value) { putRaw(&value, 1); }
    void putBool(bool value) { putU8(value ? 1 : 0); }
    void putI32(std::int32_t value) { putLittleEndian(static_cast<std::uint32_t>(value)); }
    void putU16(std::uint16_t value) { putLittleEndian(value); }
    void putU32(std::uint32_t value) { putLittleEndian(value); }
    void putI64(std::int64_t value) { putLittleEndian(static_cast<std::uint64_t>(value)); }
    void putU64(std::uint64_t value) { putLittleEndian(value); }

    // An element count or byte count; the wire has room for i32 only.
    void putCount(std::size_t count)
    {
        if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw std::length_error("value too large for the wire: " + std::to_string(count) + " items");
        }
        putI32(static_cast<std::int32_t>(count));
    }
    // UTF-8 bytes with their count in front.
    void putText(std::string_view utf8)
    {
        putCount(utf8.size());
        putRaw(utf8.data(), utf8.size());
    }
    // Bytes that are already in wire form (a stored list, say).
    void putRaw(const void* bytes, std::size_t count)
    {
        if (count == 0) {
            return;
        }
        reserve(count);
        std::memcpy(m_data + m_length, bytes, count);
        m_length += static_cast<std::int32_t>(count);
    }

    std::int32_t length() const { return m_length; }
    bool isFinished() const { return m_data == nullptr; }

    WireBuffer finish()
    {
        if (!m_data) {
            throw std::logic_error("WireWriter: the buffer has been finished already");
        }
        WireBuffer buffer{m_data, m_capacity, m_length};
        m_data = nullptr;
        return buffer;
    }

private:
    template <typename U> void putLittleEndian(U value)
    {
        std::uint8_t bytes[sizeof(U)];
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        putRaw(bytes, sizeof(U));
    }

    void reserve(std::size_t more)
    {
        if (!m_data) {
            throw std::logic_error("WireWriter: the buffer has been finished already");
        }
        const std::size_t needed = static_cast<std::size_t>(m_length) + more;
        if (needed <= static_cast<std::size_t>(m_capacity)) {
            return;
        }
        constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
        if (needed > kMax) {
            throw std::length_error("argument buffer would exceed 2 GiB");
        }
        std::size_t grown = static_cast<std::size_t>(m_capacity) * 2;
        if (grown < needed) {
            grown = needed;
        }
        if (grown > kMax) {
            grown = kMax;
        }
        std::uint8_t* resized = m_ops.resize(m_data, m_capacity, static_cast<std::int32_t>(grown));
        if (!resized) {
            throw std::bad_alloc();
        }
        m_data = resized;
        m_capacity = static_cast<std::int32_t>(grown);
    }

    WireBufferOps m_ops;
    std::uint8_t* m_data = nullptr;
    std::int32_t m_capacity = 0;
    std::int32_t m_length = 0;
};

// Reads values in place from a received message. Every read checks that the message holds enough
// bytes; texts are views into the message and are checked for valid UTF-8.
class WireReader {
public:
    explicit WireReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint8_t getU8() { return *need(1, "a byte"); }
    bool getBool() { return getU8() != 0; }
    std::int32_t getI32() { return static_cast<std::int32_t>(getLittleEndian<std::uint32_t>("an i32")); }
    std::uint16_t getU16() { return getLittleEndian<std::uint16_t>("a u16"); }
    std::uint32_t getU32() { return getLittleEndian<std::uint32_t>("a u32"); }
    std::int64_t getI64() { return static_cast<std::int64_t>(getLittleEndian<std::uint64_t>("an i64")); }
    std::uint64_t getU64() { return getLittleEndian<std::uint64_t>("a u64"); }

    // A non-negative i32 count (of list items or text bytes).
    std::int32_t getCount(const char* what = "a count")
    {
        const std::size_t at = m_offset;
        const std::int32_t count = getI32();
        if (count < 0) {
            throw WireDecodeError("negative " + std::string(what) + " " + std::to_string(count) +
                                  " at offset " + std::to_string(at));
        }
        return count;
    }

    std::string_view getText()
    {
        const std::size_t at = m_offset;
        const std::int32_t count = getCount("text length");
        const auto* bytes = need(static_cast<std::size_t>(count), "text bytes");
        std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
        if (!isValidUtf8(text)) {
            throw WireDecodeError("malformed UTF-8 in the text at offset " + std::to_string(at));
        }
        return text;
    }

    // An enum index or variant tag, checked against the number of declared values.
    std::int32_t getIndex(std::int32_t valueCount, std::string_view typeName)
    {
        const std::int32_t index = getI32();
        if (index < 0 || index >= valueCount) {
            throw WireDecodeError("index " + std::to_string(index) + " is outside the " +
                                  std::to_string(valueCount) + " values of " + std::string(typeName));
        }
        return index;
    }

    std::size_t offset() const { return m_offset; }
    std::size_t remaining() const { return m_bytes.size() - m_offset; }
    bool atEnd() const { return remaining() == 0; }
    std::span<const std::uint8_t> rest() const { return m_bytes.subspan(m_offset); }
    // The bytes between `from` and the current position (for copying a value already in wire form).
    std::span<const std::uint8_t> since(std::size_t from) const
    {
        return m_bytes.subspan(from, m_offset - from);
    }

private:
    const std::uint8_t* need(std::size_t count, const char* what)
    {
        if (remaining() < count) {
            throw WireDecodeError("message too short: " + std::string(what) + " needs " +
                                  std::to_string(count) + " bytes at offset " + std::to_string(m_offset) +
                                  " but only " + std::to_string(remaining()) + " remain");
        }
        const std::uint8_t* at = m_bytes.data() + m_offset;
        m_offset += count;
        return at;
    }

    template <typename U> U getLittleEndian(const char* what)
    {
        const std::uint8_t* bytes = need(sizeof(U), what);
        U value = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            value |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
        }
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

} // namespace norvale::platform
