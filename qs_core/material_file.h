#pragma once

// Reading a file the user picked as a material (or a media file to import): opened read-only as it
// is, never as the base of another path. Its type comes from its name's extension, its key from a
// digest of its bytes, and its text from the file itself for plain-text types (other types have no
// text the stand-in can extract).

#include "qs_core/native_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace norvale::qs_core {

inline constexpr std::uint64_t kMaxMaterialBytes = 20ULL * 1024 * 1024;

struct MaterialFile {
    std::string materialKey; // "mk1-" and the digest of the bytes
    FileType type = FileType::txt;
    std::uint64_t size = 0;
    std::string text;
};

// Throws CoreFailure(MATERIAL_CONVERT_FAILED) with the reason when the file cannot be a material.
MaterialFile readMaterialFile(const std::string& path);

// The file's type by the extension of its name, or none.
std::optional<FileType> fileTypeOf(const std::string& path);
const char* fileTypeName(FileType type);
// The lower-case extension of the path's last component ("" when it has none).
std::string extensionOf(const std::string& path);

// A regular file opened read-only: its size, or a reason it cannot be read (the descriptor is closed
// again either way).
struct FileCheck {
    bool ok = false;
    std::uint64_t size = 0;
    std::string problem;
};
FileCheck checkReadableFile(const std::string& path);

} // namespace norvale::qs_core
