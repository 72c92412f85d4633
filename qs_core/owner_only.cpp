#include "qs_core/owner_only.h"

#include "qs_core/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace norvale::qs_core {

bool makeOwnerOnlyFolders(const std::string& dir, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::absolute(files::pathFromUtf8(dir), ec).lexically_normal();
    if (ec) {
        error = "cannot use " + dir + ": " + ec.message();
        return false;
    }
    // From the root on: a drive ("C:") is no folder to look at or make on its own.
    fs::path current = target.root_path();
    for (const fs::path& part : target.relative_path()) {
        current /= part;
        if (part.empty() || fs::is_directory(current, ec)) {
            continue;
        }
        if (mkdir(current.c_str(), 0700) != 0) {
            if (errno == EEXIST && fs::is_directory(current, ec)) {
                continue;
            }
            error = "cannot create " + files::utf8Of(current) + ": " + std::strerror(errno);
            return false;
        }
        // The umask only ever takes rights away; setting them makes the mode exact.
        chmod(current.c_str(), 0700);
    }
    if (!fs::is_directory(target, ec)) {
        error = dir + " is not a folder";
        return false;
    }
    return true;
}

void makeOwnerOnlyFile(const std::string& path)
{
    const int fd = open(files::pathFromUtf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0777) != 0600) {
        fchmod(fd, 0600);
    }
    close(fd);
}

} // namespace norvale::qs_core
