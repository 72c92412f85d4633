/*
 * Builds, checks and repairs the fixed 44-byte header in front of the recorded samples. readHeader
 * accepts just the layout that header produces, and repair uses both: it reads the rate, derives
 * the true data size from the file's length and writes a new header if the old size differs.
 * Headers are read and written at position 0 with pread and pwrite, so the descriptor's own
 * position is left for the samples.
 */
#include "qs_core/wav_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

namespace norvale::qs_core::wav {

namespace {

// Writes the low byte first, as WAV requires, whatever the machine's byte order or the address's
// alignment. 44100 (0xAC44) becomes 44 AC 00 00.
void putU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void putU16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t getU32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

std::uint16_t getU16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// The largest sample data one header can describe.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36 - 1;

} // namespace

std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t sampleRate, std::uint64_t dataBytes)
{
    // The cap is 4,294,967,258, an even number, so the RIFF size below (36 more) still fits in 32
    // bits.
    const auto data = static_cast<std::uint32_t>(std::min(dataBytes, kMaxDataBytes));
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    putU32(h.data() + 4, 36 + data);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putU32(h.data() + 16, 16);
    putU16(h.data() + 20, 1); // PCM
    putU16(h.data() + 22, 1); // mono
    putU32(h.data() + 24, sampleRate);
    // Bytes per second, which readHeader checks against the rate: 16000 gives 32000.
    putU32(h.data() + 28, sampleRate * kBytesPerSample);
    putU16(h.data() + 32, kBytesPerSample);
    putU16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    putU32(h.data() + 40, data);
    return h;
}

std::optional<Info> readHeader(int fd)
{
    std::array<std::uint8_t, kHeaderBytes> h{};
    // A file shorter than the header gives fewer bytes and is refused here.
    if (::pread(fd, h.data(), h.size(), 0) != static_cast<ssize_t>(h.size())) {
        return std::nullopt;
    }
    // Fields are tested at fixed offsets, so a valid WAV with another chunk before "data" is
    // refused too.
    if (std::memcmp(h.data(), "RIFF", 4) != 0 || std::memcmp(h.data() + 8, "WAVEfmt ", 8) != 0 ||
        getU32(h.data() + 16) != 16 || getU16(h.data() + 20) != 1 || getU16(h.data() + 22) != 1 ||
        getU16(h.data() + 34) != 16 || std::memcmp(h.data() + 36, "data", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t rate = getU32(h.data() + 24);
    if (rate == 0 || getU32(h.data() + 28) != rate * kBytesPerSample) {
        return std::nullopt;
    }
    return Info{rate, getU32(h.data() + 40)};
}

std::optional<std::uint64_t> repair(int fd)
{
    const auto info = readHeader(fd);
    struct stat st {};
    if (!info || ::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    auto length = static_cast<std::uint64_t>(st.st_size);
    // Can't wrap below zero, since readHeader has just read all 44 bytes.
    std::uint64_t data = length - kHeaderBytes;
    // A length of 1045 leaves 1001 data bytes; one is cut, and the file becomes 1044 long.
    if (data % kBytesPerSample != 0) {
        data -= data % kBytesPerSample;
        length = kHeaderBytes + data;
        if (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
            return std::nullopt;
        }
    }
    // Compared with the capped size, because that is what header writes; otherwise a file beyond
    // the cap would be rewritten on each call.
    if (info->dataBytes != std::min(data, kMaxDataBytes)) {
        const auto fixed = header(info->sampleRate, data);
        if (::pwrite(fd, fixed.data(), fixed.size(), 0) != static_cast<ssize_t>(fixed.size())) {
            return std::nullopt;
        }
    }
    return length;
}

} // namespace norvale::qs_core::wav
