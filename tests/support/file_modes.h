#pragma once

// File rights as the system keeps them, a umask set for one test, and a folder nobody can write.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace norvale::test {

// The permission bits of what is at `path` itself (a link is not followed), or -1 when nothing is.
inline int fileMode(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 07777);
}

// Sets the process's umask for one test and puts the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

// Makes the folder at `path` immutable for one test: nothing can be made in it, removed from it or
// changed about it, not even by the superuser (whose writes the permission bits do not stop, and
// who alone may set the flag). made() is false where the flag cannot be set (no privilege, a file
// system without it); the flag goes with the object.
class ScopedUnwritableFolder {
public:
    explicit ScopedUnwritableFolder(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_made = flag(true);
    }
    ~ScopedUnwritableFolder()
    {
        if (m_made) {
            flag(false);
        }
    }
    ScopedUnwritableFolder(const ScopedUnwritableFolder&) = delete;
    ScopedUnwritableFolder& operator=(const ScopedUnwritableFolder&) = delete;

    bool made() const { return m_made; }

private:
    bool flag(bool on) const
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_made = false;
};

} // namespace norvale::test
