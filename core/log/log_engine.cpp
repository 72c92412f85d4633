#include "core/log/log_engine.h"

#include "core/utils/native_files.h"
#include "core/utils/private_files.h"
#include "platform/async/uncaught.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace norvale::core {

namespace {

// A file of 10 MiB or more is rotated before the next line.
constexpr qint64 kRotateAtBytes = 10LL * 1024 * 1024;
// Consecutive failed size probes, or rotations that left the file too large, before the file is
// given up.
constexpr int kFailureLimit = 3;
const QString kOwnTag = QStringLiteral("qs_logger");

std::filesystem::path nativePath(const QString& path)
{
    return nativeFsPath(path);
}

// What is at a path, the path itself and not what a link there points to. Anything that is not a
// regular file (a link, a device, a pipe, a folder), or that cannot be told, is never renamed or
// removed.
enum class PathKind { missing, regular, other };

PathKind pathKind(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_type type = entryStatus(path, error).type();
    if (type == std::filesystem::file_type::not_found) {
        return PathKind::missing; // the standard library reports "no such file" as an error too
    }
    if (error) {
        return PathKind::other;
    }
    return type == std::filesystem::file_type::regular ? PathKind::regular : PathKind::other;
}

QString pad(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// A duration as hours, two-digit minutes, two-digit seconds and a six-digit fraction: 0:00:10.000000.
QString durationText(qint64 ms)
{
    const qint64 micros = ms * 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(micros / 3'600'000'000LL)
        .arg(pad(micros / 60'000'000 % 60, 2), pad(micros / 1'000'000 % 60, 2), pad(micros % 1'000'000, 6));
}

void writeMarkerFile(const QString& path, const QByteArray& text)
{
    QFile marker(path);
    if (!openPrivateFile(marker, QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    marker.write(text);
    marker.flush();
}

// Runs `work` on the UI thread: at once when called there (or when there is no application yet),
// else queued onto the UI thread's event loop.
void runOnUiThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void writeToStandardError(const ConsoleRecord& record)
{
    // One pass over the pattern: a "%1" inside the tag or the message stays as it is.
    QString text = QStringLiteral("#%1 %2 [%3] (%4) %5\n")
                       .arg(QString::number(record.sequence), QString::number(record.timeMs), record.tag,
                            QString::number(record.level), indentContinuationLines(record.message));
    if (record.error) {
        text += QStringLiteral("    error: ") + indentContinuationLines(*record.error) + QLatin1Char('\n');
    }
    std::fputs(text.toUtf8().constData(), stderr);
}

} // namespace

LogEngine::LogEngine(LogFileOps ops, ConsoleWriter console)
    : m_ops(std::move(ops)), m_console(console ? std::move(console) : ConsoleWriter(writeToStandardError))
{
}

bool LogEngine::drainForExit(int timeoutMs)
{
    std::shared_ptr<LogSink> sink;
    QString path;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sink || m_rotating) {
            return false;
        }
        sink = std::exchange(m_sink, nullptr);
        path = m_path;
    }
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> finished = closed->get_future();
    sink->close([closed](const std::optional<QString>&) { closed->set_value(); });
    const bool drained = finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    std::shared_ptr<LogSink> reopened;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sink) {
            try {
                reopened = m_ops.openLogSink(path).sink;
            } catch (...) {
                reopened = nullptr;
            }
            m_sink = reopened;
        }
    }
    if (reopened) {
        watchSink(path, reopened);
    }
    return drained;
}

void LogEngine::logLine(const QString& tag, const QString& message, QsLogLevel level,
                        const std::optional<QString>& error)
{
    std::lock_guard lock(m_mutex);
    if (consoleLevelOf(level) < consoleLevelOf(minLevel())) {
        return;
    }
    consoleLog(tag, message, consoleLevelOf(level), error);
    try {
        const bool fileOn = ensureFileSink();
        checkLogRotation();
        if (!fileOn || !m_sink) {
            return;
        }
        const QString stamp = timestamp();
        // A line break in the text continues the record on an indented line: only the logger
        // itself starts a line with a time stamp.
        QString text = QLatin1Char('[') + stamp + QStringLiteral("] [") + qsLogLevelName(level).toUpper() +
                       QStringLiteral("] ") + tag + QStringLiteral(": ") + indentContinuationLines(message) +
                       QLatin1Char('\n');
        if (error) {
            text += QLatin1Char('[') + stamp + QStringLiteral("]   error: ") +
                    indentContinuationLines(*error) + QLatin1Char('\n');
        }
        m_sink->write(text.toUtf8());
    } catch (...) {
        // A failing log file never reaches the caller.
    }
}

void LogEngine::consoleLog(const QString& tag, const QString& message, int level,
                           const std::optional<QString>& error)
{
    std::lock_guard lock(m_mutex);
    m_console(ConsoleRecord{tag, message, level, m_ops.nowMicros() / 1000, m_sequence++, error});
}

QsLogLevel LogEngine::minLevel()
{
    if (!m_minLevel) {
        m_minLevel = parseMinLogLevel(m_ops.readEnv(QStringLiteral("QS_LOG_LEVEL")));
    }
    return *m_minLevel;
}

LogEngine::LogFileLocation LogEngine::logFileLocation() const
{
    if (std::optional<QString> file = m_ops.readEnv(QStringLiteral("QS_LOG_FILE"))) {
        return {*file, {}}; // set but empty: no log file
    }
    const QString base = appDataDirFrom(m_ops.readEnv);
    if (base.isEmpty()) {
        return {};
    }
    return {base + QStringLiteral("/Norvale/logs/") + QLatin1String(kAppLogFileName), base};
}

LogFileClaim LogEngine::claimLogFile(const QString& path) const
{
    if (!m_ops.claimLogFile) {
        return std::make_shared<int>(0);
    }
    try {
        return m_ops.claimLogFile(path);
    } catch (...) {
        return nullptr;
    }
}

bool LogEngine::ensureFileSink()
{
    if (m_ops.readEnv(QStringLiteral("NORVALE_TEST_MODE"))) {
        return false;
    }
    if (m_attempted) {
        return m_sink != nullptr;
    }
    m_attempted = true;
    const LogFileLocation location = logFileLocation();
    const QString& path = location.path;
    if (path.isEmpty()) {
        return false;
    }
    if (!location.norvaleBase.isEmpty()) {
        // Our own folder and file: a link planted there is never written, rotated or marked
        // through (QS_LOG_FILE may name a link on purpose, and that one is written).
        QString misplaced = misplacedNorvaleFolder(location.norvaleBase, QStringLiteral("logs"));
        std::error_code error;
        if (misplaced.isEmpty() &&
            entryStatus(nativePath(path), error).type() == std::filesystem::file_type::symlink) {
            misplaced = path;
        }
        if (!misplaced.isEmpty()) {
            m_ops.logWarn(kOwnTag, QStringLiteral("日志位置是链接或不是文件夹，拒绝使用，本会话仅控制台: ") +
                                       misplaced);
            return false;
        }
    }
    try {
        if (!location.norvaleBase.isEmpty() && m_ops.secureLogFolder) {
            m_ops.secureLogFolder(location.norvaleBase); // a failure shows at the open below
        }
        // Only a regular file (or none yet) is rotated, and only by the copy of the program that
        // holds its claim: a link, a device or a pipe is written as it is, and a second copy
        // shares the file of the one that runs already and never renames or removes it.
        const PathKind kind = pathKind(nativePath(path));
        m_claim = kind == PathKind::other ? nullptr : claimLogFile(path);
        m_rotates = m_claim != nullptr;
        const bool secondCopy = kind != PathKind::other && !m_claim;
        if (m_rotates && kind == PathKind::regular) {
            rotateLogFiles(path); // each run starts a new file
        }
        OpenedLogSink opened = m_ops.openLogSink(path);
        if (!opened.sink) {
            disableFileLogging(path, withCause(QStringLiteral("初始化打开失败"), failureOf(opened)),
                               MarkerWrite::now);
            return false;
        }
        m_path = path;
        m_sink = opened.sink;
        m_sink->write((QLatin1Char('[') + timestamp() +
                       QStringLiteral("] [INFO] qs_logger: 日志落盘已启用 file=") + path + QLatin1Char('\n'))
                          .toUtf8());
        if (!secondCopy) {
            QFile::remove(path + QStringLiteral(".degraded")); // the running copy's is its own
        }
        // Watched last: a failure told at once then leaves its marker in place.
        watchSink(path, m_sink);
    } catch (...) {
        m_sink.reset();
        disableFileLogging(
            path, QStringLiteral("初始化异常: ") + platform::describeException(std::current_exception()),
            MarkerWrite::now);
    }
    return m_sink != nullptr;
}

std::optional<QString> LogEngine::failureOf(const OpenedLogSink& opened)
{
    if (opened.failure.isEmpty()) {
        return std::nullopt;
    }
    return opened.failure;
}

void LogEngine::watchSink(const QString& path, const std::shared_ptr<LogSink>& sink)
{
    std::weak_ptr<LogEngine> weakSelf = weak_from_this();
    std::weak_ptr<LogSink> weakSink = sink;
    sink->watch([weakSelf, weakSink, path](QString failure) {
        auto self = weakSelf.lock();
        auto failed = weakSink.lock();
        if (self && failed) {
            self->onSinkFailed(failed, path, failure);
        }
    });
}

void LogEngine::onSinkFailed(const std::shared_ptr<LogSink>& failed, const QString& path,
                             const QString& failure)
{
    std::lock_guard lock(m_mutex);
    if (m_sink != failed) {
        return; // an old sink, already replaced or given up
    }
    m_sink.reset();
    disableFileLogging(path, QStringLiteral("文件 sink 异步失败: ") + failure, MarkerWrite::now);
}

void LogEngine::checkLogRotation()
{
    if (m_path.isEmpty() || !m_sink || m_rotating || !m_rotates) {
        return;
    }
    const FileLength probe = measureLogFile();
    if (probe.failure) {
        if (++m_probeFailures < kFailureLimit) {
            return;
        }
        takeSinkAway();
        disableFileLogging(m_path, withCause(QStringLiteral("尺寸探测连续 3 次失败"), probe.failure),
                           MarkerWrite::now);
        return;
    }
    m_probeFailures = 0;
    if (!probe.exists || probe.bytes < kRotateAtBytes) {
        m_rotationFailures = 0;
        return;
    }
    startRotation();
}

void LogEngine::startRotation()
{
    m_rotating = true;
    std::shared_ptr<LogSink> old = std::exchange(m_sink, nullptr);
    const quint64 generation = ++m_generation;
    std::weak_ptr<LogEngine> weakSelf = weak_from_this();
    runOnUiThread([weakSelf, generation] {
        if (auto self = weakSelf.lock()) {
            self->armRotationTimer(generation);
        }
    });
    old->close([weakSelf, generation](std::optional<QString> failure) {
        runOnUiThread([weakSelf, generation, failure] {
            if (auto self = weakSelf.lock()) {
                self->onRotateClosed(generation, failure);
            }
        });
    });
}

void LogEngine::armRotationTimer(quint64 generation)
{
    std::lock_guard lock(m_mutex);
    if (generation != m_generation || !m_rotating || QCoreApplication::instance() == nullptr) {
        return; // already closed, or no event loop to time it
    }
    std::weak_ptr<LogEngine> weakSelf = weak_from_this();
    m_timerGeneration = generation;
    m_rotationTimer = platform::appClock().startTimer(m_ops.drainTimeoutMs, [weakSelf, generation] {
        if (auto self = weakSelf.lock()) {
            self->onRotateCloseTimeout(generation);
        }
    });
}

void LogEngine::onRotateClosed(quint64 generation, const std::optional<QString>& closeFailure)
{
    std::lock_guard lock(m_mutex);
    if (closeFailure) {
        onRotateCloseError(generation, *closeFailure);
    } else {
        try {
            reopenAfterRotate(generation);
        } catch (...) {
            onRotateCloseError(generation, platform::describeException(std::current_exception()));
        }
    }
    onRotateCloseDone(generation);
}

void LogEngine::reopenAfterRotate(quint64 generation)
{
    if (generation != m_generation) {
        return;
    }
    rotateLogFiles(m_path);
    const OpenedLogSink opened = openLogFile();
    if (!opened.sink) {
        disableFileLogging(m_path, withCause(QStringLiteral("轮转后重开失败"), failureOf(opened)),
                           MarkerWrite::now);
        return;
    }
    m_sink = opened.sink;
    watchSink(m_path, m_sink);
    checkRotationOutcome(std::nullopt);
}

void LogEngine::onRotateCloseError(quint64 generation, const QString& failure)
{
    if (generation != m_generation) {
        return;
    }
    const OpenedLogSink opened = openLogFile();
    if (!opened.sink) {
        disableFileLogging(m_path, withCause(QStringLiteral("轮转自愈重开失败"), failureOf(opened)),
                           MarkerWrite::now);
        return;
    }
    m_sink = opened.sink;
    watchSink(m_path, m_sink);
    checkRotationOutcome(failure);
    m_ops.logWarn(kOwnTag, QStringLiteral("轮转 close 失败已自愈重开: ") + failure);
}

void LogEngine::onRotateCloseDone(quint64 generation)
{
    if (m_timerGeneration == generation) {
        m_rotationTimer.reset();
    }
    if (generation == m_generation) {
        m_rotating = false;
    }
}

void LogEngine::onRotateCloseTimeout(quint64 generation)
{
    std::lock_guard lock(m_mutex);
    if (generation != m_generation || !m_rotating) {
        return;
    }
    ++m_generation; // the late close is ignored
    m_rotating = false;
    disableFileLogging(m_path,
                       QStringLiteral("轮转 close 超时（") + durationText(m_ops.drainTimeoutMs) +
                           QStringLiteral(" 内 drain 未完成）"),
                       MarkerWrite::inBackground);
}

void LogEngine::checkRotationOutcome(const std::optional<QString>& failure)
{
    const FileLength measured = measureLogFile();
    if (measured.failure) {
        return; // ignored here
    }
    if (!measured.exists || measured.bytes < kRotateAtBytes) {
        m_rotationFailures = 0;
        return;
    }
    if (++m_rotationFailures < kFailureLimit) {
        return;
    }
    takeSinkAway();
    disableFileLogging(m_path, withCause(QStringLiteral("连续 3 次轮转失败"), failure), MarkerWrite::now);
}

FileLength LogEngine::measureLogFile() const
{
    try {
        return m_ops.fileLength(m_path);
    } catch (...) {
        return {false, 0, platform::describeException(std::current_exception())};
    }
}

OpenedLogSink LogEngine::openLogFile() const
{
    try {
        return m_ops.openLogSink(m_path);
    } catch (...) {
        return {nullptr, platform::describeException(std::current_exception())};
    }
}

void LogEngine::takeSinkAway()
{
    if (std::shared_ptr<LogSink> sink = std::exchange(m_sink, nullptr)) {
        try {
            sink->close({});
        } catch (...) {
        }
    }
}

void LogEngine::disableFileLogging(const QString& path, const QString& reason, MarkerWrite write)
{
    m_sink.reset();
    const QByteArray text =
        (QLatin1Char('[') + timestamp() + QStringLiteral("] 文件落盘已禁用（本会话仅控制台）: ") + reason +
         QLatin1Char('\n'))
            .toUtf8();
    const QString markerPath = path + QStringLiteral(".degraded");
    if (write == MarkerWrite::now) {
        writeMarkerFile(markerPath, text);
    } else {
        // The disk may be what hangs: write from a thread of its own and never wait for it.
        try {
            std::thread(writeMarkerFile, markerPath, text).detach();
        } catch (...) {
        }
    }
    m_ops.logWarn(kOwnTag, QStringLiteral("日志文件落盘已禁用（本会话仅控制台）: ") + reason +
                               QStringLiteral(" file=") + path);
}

QString beijingTimestampAt(qint64 epochMicros)
{
    qint64 ms = epochMicros / 1000;
    qint64 micros = epochMicros % 1000;
    if (micros < 0) {
        micros += 1000;
        --ms;
    }
    const QDateTime shifted = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).addSecs(8 * 3600);
    const QDate date = shifted.date();
    const QTime time = shifted.time();
    QString text =
        QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
            .arg(pad(date.year(), 4), pad(date.month(), 2), pad(date.day(), 2), pad(time.hour(), 2),
                 pad(time.minute(), 2), pad(time.second(), 2), pad(time.msec(), 3));
    if (micros != 0) {
        text += pad(micros, 3);
    }
    return text + QStringLiteral("+08:00");
}

void rotateLogFiles(const QString& path)
{
    namespace fs = std::filesystem;
    const fs::path live = nativePath(path);
    if (pathKind(live) == PathKind::other) {
        return; // not a file of ours: neither it nor the copies beside it move
    }
    std::error_code error;
    for (int n = 4; n >= 1; --n) {
        const fs::path copy = nativePath(path + QLatin1Char('.') + QString::number(n));
        const PathKind kind = pathKind(copy);
        if (kind == PathKind::other) {
            return;
        }
        if (kind == PathKind::missing) {
            continue;
        }
        if (n == 4) {
            removeEntry(copy, error);
        } else {
            moveReplacing(copy, nativePath(path + QLatin1Char('.') + QString::number(n + 1)), error);
        }
        if (error) {
            return;
        }
    }
    if (pathKind(live) == PathKind::regular) {
        moveReplacing(live, nativePath(path + QStringLiteral(".1")), error);
    }
}

} // namespace norvale::core
