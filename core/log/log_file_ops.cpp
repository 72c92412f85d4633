/*
 * Supplies the real operations behind LogFileOps and bundles them in one table that lives for the
 * whole process. Opening runs in stages: the folder, a probe of the file, then the writer, and the
 * first stage that fails ends it with a null sink and a text. Measuring also hands its failures
 * back as text, so a caller must look at the failure before it trusts the length.
 */
#include "core/log/log_file_ops.h"

#include "core/log/file_log_sink.h"
#include "core/log/logger.h"
#include "core/utils/native_files.h"
#include "core/utils/private_files.h"
#include "platform/async/clock.h"
#include "platform/async/uncaught.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace norvale::core {

OpenedLogSink openFileLogSink(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateFolders(folder)) {
        return {nullptr, QStringLiteral("cannot create folder %1").arg(folder)};
    }
    {
        // Creates the file and proves it can be opened before the writer takes over.
        QFile probe(path);
        // Append keeps what earlier runs wrote, where WriteOnly alone would empty the file. The
        // probe closes at the end of this block, before the writer starts on the same path.
        if (!openPrivateFile(probe, QIODevice::WriteOnly | QIODevice::Append)) {
            return {nullptr, probe.errorString()};
        }
    }
    try {
        return {FileLogSink::start(path), {}};
    } catch (...) {
        return {nullptr, platform::describeException(std::current_exception())};
    }
}

FileLength measureFile(const QString& path)
{
    namespace fs = std::filesystem;
    const fs::path file = nativeFsPath(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return {}; // reported through `error` as well, but a missing file is no failure
    }
    if (error) {
        return {false, 0, QString::fromStdString(error.message())};
    }
    // The file can vanish between the two calls; the result then says it exists but carries a
    // failure, so `bytes` is 0 without the file being empty.
    const auto bytes = fs::file_size(file, error);
    if (error) {
        return {true, 0, QString::fromStdString(error.message())};
    }
    return {true, static_cast<qint64>(bytes), std::nullopt};
}

qint64 currentMicros()
{
    platform::Clock& clock = platform::appClock();
    if (dynamic_cast<platform::RealClock*>(&clock) != nullptr) {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
    // A replaced clock is read in whole milliseconds, so 1250 ms becomes 1'250'000 and the last
    // three digits are zero.
    return clock.now().toMSecsSinceEpoch() * 1000;
}

const LogFileOps& defaultLogFileOps()
{
    static const LogFileOps ops{
        .readEnv = readProcessEnv,
        .openLogSink = openFileLogSink,
        .claimLogFile = takeLogFileClaim,
        .secureLogFolder = [](const QString& base) { makeNorvaleFolder(base, QStringLiteral("logs")); },
        .fileLength = measureFile,
        .logWarn = [](const QString& tag, const QString& message) { logWarn(tag, message); },
        .nowMicros = currentMicros,
        .drainTimeoutMs = 10'000,
    };
    return ops;
}

} // namespace norvale::core
