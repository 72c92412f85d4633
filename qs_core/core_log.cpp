/*
 * Appends timestamped lines to one file and rotates it through numbered copies, both when it is
 * opened and when it has grown to the limit. One mutex guards the path, descriptor and size; the
 * functions ending in Locked expect it to be held already. A negative descriptor means the log is
 * off, and writes then return without doing anything.
 */
#include "qs_core/core_log.h"

#include "qs_core/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>

namespace norvale::qs_core {

namespace {

namespace fs = std::filesystem;

// "2025-03-05T10:00:00.123+08:00"
std::string beijingTime()
{
    using namespace std::chrono;
    // The clock is moved eight hours ahead and then formatted as UTC, so the result doesn't depend
    // on the machine's time zone: 02:00 UTC prints as 10:00+08:00.
    const auto now = system_clock::now() + hours(8);
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d+08:00", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return text;
}

// `client.log.<n>`, beside the log.
fs::path copyOf(const fs::path& path, int n)
{
    fs::path copy = path;
    copy += "." + std::to_string(n);
    return copy;
}

void shiftCopies(const fs::path& path)
{
    std::error_code ec;
    for (int i = CoreLog::kCopies - 1; i >= 1; --i) {
        const fs::path from = copyOf(path, i);
        if (fs::exists(from, ec)) {
            fs::rename(from, copyOf(path, i + 1), ec);
        }
    }
    if (fs::exists(path, ec)) {
        fs::rename(path, copyOf(path, 1), ec);
    }
}

} // namespace

CoreLog& CoreLog::instance()
{
    static auto* log = new CoreLog;
    return *log;
}

std::optional<fs::path> logsFolderFor(const std::string& databasePath)
{
    // Normalised first, so ".." parts can't mislead the parent steps. For
    // /x/Norvale/data/a/quastel.db this gives /x/Norvale/data, and the result is /x/Norvale/logs.
    const fs::path data =
        fs::absolute(files::pathFromUtf8(databasePath)).lexically_normal().parent_path().parent_path();
    if (data.filename() != "data") {
        return std::nullopt;
    }
    return data.parent_path() / "logs";
}

void CoreLog::open(const fs::path& logsFolder)
{
    std::lock_guard lock(m_mutex);
    const fs::path path = logsFolder / kFileName;
    // Opening the same log again must not shift the copies, or each repeat would push an old one
    // out.
    if (m_fd >= 0 && path == m_path) {
        return;
    }
    closeLocked();
    m_path = path;
    if (!files::makePrivateFolder(logsFolder)) {
        std::fprintf(stderr, "qs_core: the logs folder is a link or cannot be made; client.log stays off\n");
        return;
    }
    shiftCopies(m_path);
    openLocked();
    if (m_fd >= 0) {
        // Written directly because info() would lock m_mutex again, which this thread already
        // holds.
        const std::string line =
            beijingTime() + " INFO core log opened (pid " + std::to_string(getpid()) + ")\n";
        if (files::writeAll(m_fd,
                            std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()))) {
            m_size += line.size();
        }
    }
}

bool CoreLog::isOpen()
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0;
}

void CoreLog::openLocked()
{
    // O_NOFOLLOW makes the open fail if client.log is itself a symbolic link; mode 0600 applies
    // only when the file is created.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    m_size = 0;
    struct stat info {};
    if (m_fd >= 0 && ::fstat(m_fd, &info) == 0) {
        // Starts from the real size, as the file may still hold earlier lines if its rename
        // failed.
        m_size = static_cast<std::uint64_t>(info.st_size);
    }
}

void CoreLog::closeLocked()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    m_size = 0;
}

void CoreLog::write(const char* level, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        return;
    }
    // Checked before writing, so the line that crosses the limit stays whole in the current file
    // and the next one triggers the rotation.
    if (m_size >= kRotateBytes) {
        closeLocked();
        shiftCopies(m_path);
        openLocked();
        if (m_fd < 0) {
            return;
        }
    }
    const std::string line = beijingTime() + " " + level + " " + text + "\n";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    if (!files::writeAll(m_fd, std::span(bytes, line.size()))) {
        std::fprintf(stderr, "qs_core: client.log cannot be written; it stays off for this run\n");
        // Leaves the descriptor at -1, so later writes return early until open() is called again.
        closeLocked();
        return;
    }
    m_size += line.size();
}

void CoreLog::call(std::int32_t functionId, const char* name, const std::string& outcome, double ms)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f", ms);
    info(std::string("call ") + name + " (" + std::to_string(functionId) + ") " + outcome + " " + duration +
         " ms");
}

} // namespace norvale::qs_core
