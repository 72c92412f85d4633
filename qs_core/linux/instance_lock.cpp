/*
 * Keeps out a second process that uses the same folder by holding an exclusive flock on a file in
 * it. acquireInstanceLock picks the folder, has it created and checked, then opens and locks the
 * file; a step that fails ends the attempt with its reason in the error text.
 */
#include "qs_core/instance_lock.h"

#include "qs_core/owner_only.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace norvale::qs_core {

namespace {

std::string instanceDirectory(bool& isDefault)
{
    if (const char* dir = std::getenv(kInstanceDirVariable); dir != nullptr && *dir != '\0') {
        isDefault = false;
        return dir;
    }
    isDefault = true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/norvale";
    }
    return "/tmp/norvale-" + std::to_string(getuid());
}

// Makes the folder (owner-only) and checks that it is a real folder of this user, so that nobody
// can plant a link or a folder of theirs in a shared place such as /tmp.
bool prepareDirectory(const std::string& dir, bool isDefault, std::string& error)
{
    if (isDefault) {
        // A folder that is already there is accepted here, since the checks below decide whether
        // it may be used.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + dir + ": " + std::strerror(errno);
            return false;
        }
    } else if (!makeOwnerOnlyFolders(dir, error)) {
        return false;
    }
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link fails the folder test below even when it
    // points to a folder.
    if (lstat(dir.c_str(), &info) != 0) {
        error = "cannot use " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        error = dir + " is not a folder owned by this user";
        return false;
    }
    return true;
}

} // namespace

InstanceLockResult acquireInstanceLock(std::string& error)
{
    static std::mutex mutex;
    static int lockFd = -1;
    std::lock_guard guard(mutex);
    if (lockFd >= 0) {
        return InstanceLockResult::acquired;
    }
    bool isDefault = false;
    const std::string dir = instanceDirectory(isDefault);
    if (!prepareDirectory(dir, isDefault, error)) {
        return InstanceLockResult::failed;
    }
    const std::string path = dir + "/qs_core.lock";
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the
    // lock; O_NOFOLLOW makes the open fail on a symbolic link.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return InstanceLockResult::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may change errno.
        const int reason = errno;
        close(fd);
        if (reason == EWOULDBLOCK) {
            return InstanceLockResult::alreadyRunning;
        }
        error = "cannot lock " + path + ": " + std::strerror(reason);
        return InstanceLockResult::failed;
    }
    // The holder's process id, for people looking at the file.
    const std::string pid = std::to_string(getpid()) + "\n";
    // Emptied only with the lock held, so a refused process does not wipe the holder's id. The
    // lock does not depend on the write.
    if (ftruncate(fd, 0) == 0) {
        (void)!write(fd, pid.data(), pid.size());
    }
    // The descriptor must stay open: closing it would release the lock.
    lockFd = fd;
    return InstanceLockResult::acquired;
}

} // namespace norvale::qs_core
