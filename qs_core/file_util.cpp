#include "qs_core/file_util.h"

#include "qs_core/ids.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace norvale::qs_core::files {

fs::path pathFromUtf8(std::string_view utf8)
{
#ifdef _WIN32
    return fs::path(windows::widen(std::string(utf8).c_str()));
#else
    return fs::path(utf8);
#endif
}

std::string utf8Of(const fs::path& path)
{
#ifdef _WIN32
    return windows::narrow(path.c_str());
#else
    return path.string();
#endif
}

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

bool UniqueFd::close()
{
    if (m_fd < 0) {
        return true;
    }
    const int fd = release();
    return ::close(fd) == 0;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

long readSome(int fd, std::span<std::uint8_t> bytes)
{
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool readExact(int fd, std::span<std::uint8_t> bytes)
{
    return readSome(fd, bytes) == static_cast<long>(bytes.size());
}

bool makePrivateFolder(const fs::path& folder)
{
    std::error_code ec;
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), ec);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // Checked and made owner-only through the opened folder itself: a link planted in its place
    // does not open here, so its target is never changed.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd && ::fchmod(fd.get(), 0700) == 0;
}

bool syncFolder(const fs::path& folder)
{
    const fs::path target = folder.empty() ? fs::path(".") : folder;
    UniqueFd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && ::fsync(fd.get()) == 0;
}

std::string randomHex(std::size_t bytes)
{
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::vector<std::uint8_t> random(bytes);
    randombytes_buf(random.data(), random.size());
    return hexOf(random);
}

namespace {

// The longest file name both systems take: 255 bytes on Linux, 255 UTF-16 units on Windows, which
// a UTF-8 name of 255 bytes never exceeds.
constexpr std::size_t kMaxNameBytes = 255;
// The random part of a partial file's name, in bytes before they are written out in hex.
constexpr std::size_t kRandomBytes = 6;

// The UTF-8 `name` cut to at most `bytes` bytes, at a character's start.
std::string cutUtf8(std::string name, std::size_t bytes)
{
    if (name.size() <= bytes) {
        return name;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    name.resize(end);
    return name;
}

// A partial file's name wraps the destination's: "." before, then the mark, the random part and
// ".part" after. For a destination whose name is near the longest there is, the name inside is
// cut, so the partial file can be made at all. The mark is one no user gives a file of their own,
// so the leftovers of a run that ended half-way can be told from the user's files beside them.
constexpr std::string_view kPartialMark = ".norvale-";
constexpr std::string_view kPartialEnding = ".part";

std::string partialInnerName(const fs::path& destination)
{
    constexpr std::size_t wrapping = 1 + kPartialMark.size() + 2 * kRandomBytes + kPartialEnding.size();
    return cutUtf8(utf8Of(destination.filename()), kMaxNameBytes - wrapping);
}

bool isPartialNameOf(const std::string& candidate, const std::string& inner)
{
    const std::string head = "." + inner + std::string(kPartialMark);
    if (candidate.size() != head.size() + 2 * kRandomBytes + kPartialEnding.size() ||
        candidate.compare(0, head.size(), head) != 0 ||
        candidate.compare(candidate.size() - kPartialEnding.size(), kPartialEnding.size(), kPartialEnding) !=
            0) {
        return false;
    }
    for (std::size_t i = head.size(); i < head.size() + 2 * kRandomBytes; ++i) {
        const char c = candidate[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The partial files of `destination`'s name that a run ended before its rename left beside it.
void removeStalePartials(const fs::path& destination)
{
    const std::string inner = partialInnerName(destination);
    std::error_code ec;
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code status;
        if (it->symlink_status(status).type() == fs::file_type::regular &&
            isPartialNameOf(utf8Of(it->path().filename()), inner)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

} // namespace

std::optional<TempFile> TempFile::besides(const fs::path& destination)
{
    const fs::path name = destination.filename();
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    const fs::path folder = destination.parent_path();
    const std::string inner = partialInnerName(destination);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path path = folder / pathFromUtf8("." + inner + std::string(kPartialMark) +
                                                    randomHex(kRandomBytes) + std::string(kPartialEnding));
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd) {
            return TempFile(std::move(fd), path, destination);
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

TempFile::~TempFile()
{
    discard();
}

void TempFile::discard()
{
    if (m_done || m_path.empty()) {
        return;
    }
    m_done = true;
    m_fd.reset();
    std::error_code ec;
    fs::remove(m_path, ec);
}

bool TempFile::commit()
{
    if (m_done) {
        return false;
    }
    if (::fsync(m_fd.get()) != 0 || !m_fd.close()) {
        discard();
        return false;
    }
    if (::rename(m_path.c_str(), m_destination.c_str()) != 0) {
        discard();
        return false;
    }
    m_done = true;
    // The rename is done; a folder that cannot be flushed does not undo it.
    syncFolder(m_destination.parent_path());
    removeStalePartials(m_destination);
    return true;
}

bool copyBytes(int source, int target, std::uint64_t size)
{
    if (::lseek(source, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t left = size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (!readExact(source, std::span(buffer.data(), want)) ||
            !writeAll(target, std::span(buffer.data(), want))) {
            return false;
        }
        left -= want;
    }
    return true;
}

std::optional<std::uint64_t> regularFileSize(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

} // namespace norvale::qs_core::files
