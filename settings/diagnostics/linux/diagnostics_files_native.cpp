// The Linux side of the diagnostics file steps: opendir, lstat, and open with O_NOFOLLOW then fstat.
#include "settings/diagnostics/diagnostics_files.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace norvale::settings {

namespace {

// strerror answers in the locale's encoding, hence the local 8-bit conversion.
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The message reads "what: reason", for example "cannot list /x: Permission denied".
[[noreturn]] void failWith(const QString& what, int error)
{
    throw DiagnosticsFileError((what + QStringLiteral(": ") + errnoText(error)).toStdString());
}

// Closes a descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same number twice, and by then it could belong to another open file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QStringList listFolderEntries(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (dir == nullptr) {
        failWith(QStringLiteral("cannot list %1").arg(folder), errno);
    }
    QStringList names;
    // readdir returns null both at the end and on an error, and errno alone tells them apart. It
    // is therefore zeroed before each call, here and at the end of the loop body.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            names << QFile::decodeName(name);
        }
        errno = 0;
    }
    // Saved before closedir, which may overwrite errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        failWith(QStringLiteral("cannot list %1").arg(folder), readError);
    }
    return names;
}

LogEntryFacts inspectLogEntry(const QString& path)
{
    struct stat facts {};
    // lstat describes a link itself, so a symbolic link is reported as not regular whatever it
    // points to.
    if (::lstat(QFile::encodeName(path).constData(), &facts) != 0) {
        failWith(path, errno);
    }
    LogEntryFacts result;
    result.regularFile = S_ISREG(facts.st_mode);
    result.length = static_cast<qint64>(facts.st_size);
    // Seconds and nanoseconds join into milliseconds: 1 s and 500000000 ns give 1000 + 500 = 1500.
    // A time before 1970 leaves modifiedMs unset.
    const qint64 ms = static_cast<qint64>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000;
    if (facts.st_mtim.tv_sec >= 0) {
        result.modifiedMs = ms;
    }
    return result;
}

QByteArray readLogPrefix(const QString& path, qint64 maxBytes, qint64 offset)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO without a writer from
    // blocking it.
    const FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        failWith(path, errno);
    }
    struct stat facts {};
    // Asks the open descriptor, not the path, so the answer holds for the very file being read
    // even if the path was replaced meanwhile.
    if (::fstat(fd.get(), &facts) != 0) {
        failWith(path, errno);
    }
    if (!S_ISREG(facts.st_mode)) {
        throw DiagnosticsFileError(QStringLiteral("%1: not a regular file").arg(path).toStdString());
    }
    QByteArray bytes;
    const qint64 limit = std::max<qint64>(0, maxBytes);
    bytes.resize(static_cast<qsizetype>(limit));
    qint64 done = 0;
    // pread may return less than asked. With a limit of 100 and 60 bytes read, the next round asks
    // for 40 at offset + 60.
    while (done < limit) {
        const ssize_t got = ::pread(fd.get(), bytes.data() + done, static_cast<size_t>(limit - done),
                                    static_cast<off_t>(std::max<qint64>(0, offset) + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWith(path, errno);
        }
        if (got == 0) {
            break; // the file became shorter since it was measured
        }
        done += got;
    }
    // Drops the part of the buffer that was not filled.
    bytes.truncate(static_cast<qsizetype>(done));
    return bytes;
}

} // namespace norvale::settings
