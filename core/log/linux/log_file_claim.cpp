// The log file's claim on Linux: flock on path + ".lock", opened without following a link.
#include "core/log/log_file_ops.h"
#include "core/utils/private_files.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvale::core {

LogFileClaim takeLogFileClaim(const QString& path)
{
    if (!makePrivateFolders(QFileInfo(path).absolutePath())) {
        return nullptr;
    }
    const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return nullptr;
    }
    // The kernel lets the lock go with the process, however it ends: no stale claim is left.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    ::fchmod(fd, 0600);
    return std::shared_ptr<int>(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
}

} // namespace norvale::core
