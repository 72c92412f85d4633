#pragma once

// The pieces of a native crash's entry in crash.log that both systems' handlers share: a line built
// in a fixed buffer and the log's time stamp, computed from the clock's reading alone. Neither
// allocates nor calls into the C library, so a signal handler may use them.

#include <cstddef>
#include <cstdint>

namespace norvale::app {

// Writes into a fixed buffer without allocating; what does not fit is dropped.
class LineBuffer {
public:
    void text(const char* s)
    {
        while (*s != '\0' && m_size < sizeof(m_data)) {
            m_data[m_size++] = *s++;
        }
    }
    void number(std::int64_t value, int width = 0)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        std::uint64_t rest = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        while (count < width) {
            digits[count++] = '0';
        }
        if (negative) {
            text("-");
        }
        while (count > 0 && m_size < sizeof(m_data)) {
            m_data[m_size++] = digits[--count];
        }
    }
    // Upper-case hexadecimal digits, at least `width` of them, without a prefix.
    void hex(std::uint64_t value, int width = 0)
    {
        char digits[16];
        int count = 0;
        do {
            digits[count++] = "0123456789ABCDEF"[value % 16];
            value /= 16;
        } while (value != 0);
        while (count < width && count < 16) {
            digits[count++] = '0';
        }
        while (count > 0 && m_size < sizeof(m_data)) {
            m_data[m_size++] = digits[--count];
        }
    }
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    char m_data[160];
    std::size_t m_size = 0;
};

// The log time stamp of a clock reading (seconds since 1970-01-01 UTC and the milliseconds into
// that second) in Beijing time: "2026-12-17T01:02:03.456+08:00".
void writeTimestamp(LineBuffer& line, std::int64_t unixSeconds, std::int64_t milliseconds);

} // namespace norvale::app
