// The Linux side of the native file steps: lstat's view of a path, rename(2), and a new file made
// with O_EXCL | O_NOFOLLOW.
#include "core/utils/native_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace norvale::core {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of `bytes` to `fd` and flushes them to the disk; returns 0 or the errno of the failure.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        data += written;
        left -= written;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

std::filesystem::file_status entryStatus(const std::filesystem::path& path, std::error_code& error)
{
    return std::filesystem::symlink_status(path, error);
}

void moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)
{
    std::filesystem::rename(from, to, error);
}

bool removeEntry(const std::filesystem::path& path, std::error_code& error)
{
    std::filesystem::remove(path, error);
    return !error;
}

ExclusiveWrite writeExclusiveFile(const QString& path, const QByteArray& bytes, NewFileRights rights)
{
    const QByteArray native = QFile::encodeName(path);
    const mode_t mode = rights == NewFileRights::ownerOnly ? 0600 : 0666;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        const bool taken = error == EEXIST || error == ELOOP;
        return {taken ? ExclusiveWrite::Outcome::nameTaken : ExclusiveWrite::Outcome::createFailed,
                errnoText(error)};
    }
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(native.constData());
        return {ExclusiveWrite::Outcome::writeFailed, errnoText(error)};
    }
    return {};
}

} // namespace norvale::core
