#pragma once

// The WAV files of the recordings: a 44-byte header (RIFF, 16-bit PCM, mono) followed by the
// samples. While a meeting records, the header's two sizes lag behind the samples; they are written
// at every pause and at the end, and repaired from the file's length when a process died before.

#include <array>
#include <cstdint>
#include <optional>

namespace norvale::qs_core::wav {

inline constexpr std::size_t kHeaderBytes = 44;
inline constexpr std::uint32_t kBytesPerSample = 2;

std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t sampleRate, std::uint64_t dataBytes);

struct Info {
    std::uint32_t sampleRate = 0;
    std::uint64_t dataBytes = 0; // as the header says
};

// The header of an open file, or nothing when it is not a 16-bit mono PCM WAV as the core writes.
std::optional<Info> readHeader(int fd);

// Makes the header's sizes match the samples the file holds (a half sample at the end is cut off).
// The file's length afterwards, or nothing when it is not such a WAV or cannot be fixed.
std::optional<std::uint64_t> repair(int fd);

} // namespace norvale::qs_core::wav
