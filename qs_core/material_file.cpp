/*
 * Turns a path the user picked into a file type, a size, a content key and, for txt and md files,
 * repaired text. readMaterialFile settles the type from the name before it opens anything, then
 * checks the open descriptor, and reads the file in chunks that feed the digest and, for plain
 * text, a buffer. checkReadableFile does only the opening and checking, and returns its reason in
 * the result where readMaterialFile throws. The calls share no state.
 */
#include "qs_core/material_file.h"

#include "platform/ffi/wire_codec.h"
#include "qs_core/file_util.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <utility>

namespace norvale::qs_core {

namespace {

// The keys are in lower case because extensionOf lowers what it returns, and fileTypeOf compares
// exactly.
constexpr std::pair<const char*, FileType> kExtensions[] = {
    {"docx", FileType::docx},   {"xlsx", FileType::xlsx}, {"pptx", FileType::pptx},  {"doc", FileType::doc},
    {"xls", FileType::xls},     {"ppt", FileType::ppt},   {"pdf", FileType::pdf},    {"md", FileType::md},
    {"markdown", FileType::md}, {"txt", FileType::txt},   {"png", FileType::image},  {"jpg", FileType::image},
    {"jpeg", FileType::image},  {"bmp", FileType::image}, {"webp", FileType::image}, {"gif", FileType::image},
};

// fileTypeName indexes this by the enum's numeric value, so the entries must stand in the order of
// FileType.
constexpr const char* kTypeNames[] = {"docx", "xlsx", "pptx",  "doc", "xls",
                                      "ppt",  "pdf",  "image", "md",  "txt"};

// Opens a file for reading only; a FIFO or device neither blocks nor counts.
int openReadOnly(const std::string& path)
{
    // With O_NONBLOCK the open succeeds on a FIFO that has no writer, so it is the callers'
    // S_ISREG check that turns such a path down.
    return ::open(files::pathFromUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// The text with every malformed UTF-8 sequence replaced by U+FFFD and a leading BOM dropped.
std::string repairUtf8(const std::string& bytes)
{
    std::string text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
    if (platform::isValidUtf8(text)) {
        return text;
    }
    std::string out;
    std::size_t i = 0;
    // The lead byte only suggests a length, and isValidUtf8 decides. A sequence cut off by the end
    // of the text fails the bounds check first.
    while (i < text.size()) {
        std::size_t length = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0 && c < 0xE0) {
            length = 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            length = 3;
        } else if (c >= 0xF0) {
            length = 4;
        }
        if (i + length <= text.size() && platform::isValidUtf8(std::string_view(text).substr(i, length))) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte finds the next good character again. The bytes E4 BD 41 become
            // two replacement characters and then "A": E4 fails as a three-byte sequence, BD fails
            // alone, and 41 is valid.
            ++i;
        }
    }
    return out;
}

} // namespace

std::string extensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".txt" gives "", while "dir.d/Plan.MD"
    // gives "md". A name that ends in a dot also gives "".
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes of UTF-8 names can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

std::optional<FileType> fileTypeOf(const std::string& path)
{
    const std::string extension = extensionOf(path);
    for (const auto& [name, type] : kExtensions) {
        if (extension == name) {
            return type;
        }
    }
    return std::nullopt;
}

const char* fileTypeName(FileType type)
{
    return kTypeNames[static_cast<std::size_t>(type)];
}

FileCheck checkReadableFile(const std::string& path)
{
    FileCheck check;
    const int fd = path.empty() ? -1 : openReadOnly(path);
    if (fd < 0) {
        check.problem = "文件不存在或无法读取";
        return check;
    }
    struct stat info {};
    // fstat asks about the descriptor, not the path, so the answer is about the very file that was
    // opened.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        check.problem = "不是可读取的文件";
    } else {
        check.ok = true;
        check.size = static_cast<std::uint64_t>(info.st_size);
    }
    ::close(fd);
    return check;
}

MaterialFile readMaterialFile(const std::string& path)
{
    const auto type = fileTypeOf(path);
    if (!type) {
        throw CoreFailure("MATERIAL_CONVERT_FAILED", "暂不支持该文件类型");
    }
    const int fd = path.empty() ? -1 : openReadOnly(path);
    if (fd < 0) {
        throw CoreFailure("MATERIAL_CONVERT_FAILED", "文件不存在或无法读取");
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw CoreFailure("MATERIAL_CONVERT_FAILED", "不是可读取的文件");
    }
    // Refuses a large file before reading it; exactly 20 MB still passes. The loop counts again
    // because the file can grow while it is read.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxMaterialBytes) {
        throw CoreFailure("MATERIAL_CONVERT_FAILED", "文件超过 20MB 上限");
    }
    if (sodium_init() < 0) {
        throw CoreFailure("INTERNAL_ERROR", "libsodium could not be initialised");
    }
    MaterialFile file;
    file.type = *type;
    const bool plainText = *type == FileType::txt || *type == FileType::md;
    std::string bytes;
    crypto_generichash_state state;
    // An unkeyed digest of 16 bytes. The length given here must match the size of the digest array
    // passed to the final call.
    crypto_generichash_init(&state, nullptr, 0, 16);
    std::array<unsigned char, 64 * 1024> chunk{};
    while (true) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            throw CoreFailure("MATERIAL_CONVERT_FAILED", "文件读取失败");
        }
        if (got == 0) {
            break;
        }
        file.size += static_cast<std::uint64_t>(got);
        if (file.size > kMaxMaterialBytes) {
            throw CoreFailure("MATERIAL_CONVERT_FAILED", "文件超过 20MB 上限");
        }
        crypto_generichash_update(&state, chunk.data(), static_cast<unsigned long long>(got));
        if (plainText) {
            // The text is gathered whole before it is repaired, since a character may straddle two
            // chunks and would look malformed in each.
            bytes.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(got));
        }
    }
    std::array<unsigned char, 16> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    file.materialKey = "mk1-" + hexOf(digest);
    // The size and the key cover the raw bytes, so a dropped BOM or a repaired sequence changes
    // the text but neither of them.
    if (plainText) {
        file.text = repairUtf8(bytes);
    }
    return file;
}

} // namespace norvale::qs_core
