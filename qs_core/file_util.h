#pragma once

// Small POSIX file helpers for the data the core writes for the user: exclusive temporary files
// beside a destination that replace it only once complete, owner-only folders, and whole reads and
// writes that report every failure; and the conversions between file names in UTF-8 (as the app
// sends them and SQLite takes them) and paths.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvale::qs_core::files {

namespace fs = std::filesystem;

// The path named by UTF-8 text, and the UTF-8 text of a path. Every file name that comes from the
// app or goes to SQLite or the log is UTF-8; a path is made from one, or turned into one, only
// through these two. (On Windows the narrow constructor and string() of a path use the C
// runtime's code page, not UTF-8.) On Windows a malformed sequence becomes U+FFFD; nothing throws.
fs::path pathFromUtf8(std::string_view utf8);
std::string utf8Of(const fs::path& path);

// A file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes now; false when the close reported an error (a write that did not make it).
    bool close();

private:
    int m_fd = -1;
};

// Writes every byte at the current position.
bool writeAll(int fd, std::span<const std::uint8_t> bytes);
// Reads exactly `bytes.size()` bytes at the current position; false at a short file or an error.
bool readExact(int fd, std::span<std::uint8_t> bytes);
// Reads up to `bytes.size()` bytes; the count read, or -1 on an error.
long readSome(int fd, std::span<std::uint8_t> bytes);

// Makes the folder and its parents; the folder itself is made readable by its owner only. False
// when it cannot be made, and when a link (or a file) stands where it belongs: that is refused,
// never followed.
bool makePrivateFolder(const fs::path& folder);
// Flushes a folder's entries (after a rename or a new file) to the disk.
bool syncFolder(const fs::path& folder);

// Random lower-case hexadecimal digits, two for each byte.
std::string randomHex(std::size_t bytes);

// A new file created exclusively with owner-only rights beside `destination`, named after it (cut
// where the destination's name is too long for that) and marked as partial, so that nothing at
// `destination` changes until commit().
class TempFile {
public:
    static std::optional<TempFile> besides(const fs::path& destination);
    TempFile(TempFile&&) = default;
    TempFile& operator=(TempFile&&) = default;
    // Removes the partial file unless it was committed.
    ~TempFile();

    int fd() const { return m_fd.get(); }
    const fs::path& path() const { return m_path; }
    // Flushes the file to the disk, closes it and renames it over the destination; false (with the
    // partial file removed) when any step fails.
    bool commit();
    // Removes the partial file now.
    void discard();

private:
    TempFile(UniqueFd fd, fs::path path, fs::path destination)
        : m_fd(std::move(fd)), m_path(std::move(path)), m_destination(std::move(destination))
    {
    }
    UniqueFd m_fd;
    fs::path m_path;
    fs::path m_destination;
    bool m_done = false;
};

// Copies `size` bytes of `source` (from its start) to `target`'s current position.
bool copyBytes(int source, int target, std::uint64_t size);

// The regular file's size, or nothing when it is not one (links are followed).
std::optional<std::uint64_t> regularFileSize(const fs::path& path);

} // namespace norvale::qs_core::files
