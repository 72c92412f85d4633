#pragma once

// Identifiers the stand-in core makes: random version-4 UUIDs (meeting, user, material and phrase
// table ids) and content digests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace norvale::qs_core {

// A random version-4 UUID in lower case with hyphens.
std::string newUuidV4();
// Whether the whole text is a version-4 UUID (either letter case), as the core makes them.
bool isUuidV4(std::string_view text);
// The hexadecimal BLAKE2b digest (16 bytes) of the bytes.
std::string digestHex(std::span<const std::uint8_t> bytes);
std::string digestHex(std::string_view text);
// The bytes as lower-case hexadecimal digits.
std::string hexOf(std::span<const std::uint8_t> bytes);

} // namespace norvale::qs_core
