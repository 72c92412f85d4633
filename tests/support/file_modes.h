#pragma once

// File rights as the system keeps them, and a umask set for one test.

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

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

} // namespace norvale::test
