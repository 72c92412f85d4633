/*
 * Records an error in two log files and reports its kind as a usage event. logCrash copies the
 * configured sink and environment under one mutex, sends the event, then writes crash.log and
 * trace.log under a second mutex. A failed write travels up as an exception and becomes one line
 * on standard error. Nothing thrown on the way leaves logCrash, so it can be called from handlers
 * that must not throw.
 */
#include "app/entry/crash_log.h"

#include "core/log/log_file_ops.h"
#include "core/log/logger.h"
#include "core/utils/app_data_dir.h"
#include "core/utils/private_files.h"
#include "platform/async/uncaught.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <mutex>
#include <utility>

namespace norvale::app {

namespace {

// Carries the path and the reason of a failed step up to logCrash, whose inner catch prints them
// on standard error.
class CrashWriteFailure : public std::runtime_error {
public:
    explicit CrashWriteFailure(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// Guards the two slots below. They are function statics, built on first use, so an error logged
// during another file's static initialization still finds them ready.
std::mutex& crashMutex()
{
    static std::mutex mutex;
    return mutex;
}

CrashEventSink& eventSinkSlot()
{
    static CrashEventSink sink;
    return sink;
}

CrashLogEnvironment& environmentSlot()
{
    static CrashLogEnvironment environment;
    return environment;
}

bool writeToStandardError(const QByteArray& line)
{
    // The flush is part of success: text left in a buffer would be lost if the process died next.
    // logCrash ignores the result, having no further place to write.
    return std::fputs(line.constData(), stderr) >= 0 && std::fflush(stderr) == 0;
}

void sendEvent(const CrashEventSink& sink, std::exception_ptr error)
{
    try {
        if (sink) {
            // The event carries the kind and not the error's text: a std::out_of_range is sent as
            // type "argument_error".
            sink(QString::fromLatin1(kUncaughtErrorEvent),
                 {{QStringLiteral("type"), errorKindName(errorKindOf(error))}});
        }
    } catch (...) {
        // The event is only a report; the files still get their entries.
    }
}

// Rotates `path` when it has reached the limit, then appends `entry` with one write and flushes it.
void appendEntry(const QString& path, const QByteArray& entry)
{
    const core::FileLength length = core::measureFile(path);
    // A file that does not exist yet is no failure: exists is then false, rotation is skipped and
    // the append below creates it.
    if (length.failure) {
        throw CrashWriteFailure(QStringLiteral("cannot measure %1: %2").arg(path, *length.failure));
    }
    // The size is checked before the new entry is added, so a file one byte under the limit still
    // takes the whole entry and is rotated by the next call.
    if (length.exists && length.bytes >= kCrashLogRotateBytes) {
        core::rotateLogFiles(path);
    }
    QFile file(path);
    if (!core::openPrivateFile(file, QIODevice::WriteOnly | QIODevice::Append)) {
        throw CrashWriteFailure(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    // A short write counts as a failure. The flush brings out errors that QFile's buffer would
    // otherwise hide until the file is closed, where nobody checks them.
    if (file.write(entry) != entry.size() || !file.flush()) {
        throw CrashWriteFailure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

void writeCrashFiles(const CrashLogEnvironment& environment, const QString& source, const QString& errorText,
                     const QString& stack, const QString& time)
{
    // An environment without its own appDataDir function uses the real data folder. An empty
    // result falls back to the current folder, both here and in crashLogFolder, so the two agree
    // on the place.
    const QString base = environment.appDataDir ? environment.appDataDir() : core::appDataDir();
    const QString folder = crashLogFolder(base);
    if (!core::makeNorvaleFolder(base.isEmpty() ? QDir::currentPath() : base, QStringLiteral("logs"))) {
        throw CrashWriteFailure(QStringLiteral("cannot create folder %1").arg(folder));
    }
    const QString crashEntry = time + QStringLiteral(" [") + source + QStringLiteral("] ") + errorText +
                               QLatin1Char('\n') + stack + QStringLiteral("\n\n");
    // crash.log comes first, with the stack; if it fails, the exception skips trace.log, which
    // gets the same error without the stack.
    appendEntry(folder + QDir::separator() + QStringLiteral("crash.log"), crashEntry.toUtf8());
    const QString traceEntry = QLatin1Char('[') + time + QStringLiteral("] CRASH [") + source +
                               QStringLiteral("]: ") + errorText + QLatin1Char('\n');
    appendEntry(folder + QDir::separator() + QStringLiteral("trace.log"), traceEntry.toUtf8());
}

} // namespace

ErrorKind errorKindOf(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the try.
    if (!error) {
        return ErrorKind::unknown;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::invalid_argument&) {
        // This type and the next three derive from std::logic_error, so they have to be caught
        // before it; placed after it, they would all come out as invalidState. A
        // std::runtime_error matches none of the standard types listed and ends as unknown.
        return ErrorKind::invalidArgument;
    } catch (const std::out_of_range&) {
        return ErrorKind::invalidArgument;
    } catch (const std::domain_error&) {
        return ErrorKind::invalidArgument;
    } catch (const std::length_error&) {
        return ErrorKind::invalidArgument;
    } catch (const std::logic_error&) {
        return ErrorKind::invalidState;
    } catch (const FrameworkError&) {
        return ErrorKind::framework;
    } catch (...) {
        return ErrorKind::unknown;
    }
}

QString errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::invalidState:
        return QStringLiteral("state_error");
    case ErrorKind::invalidArgument:
        return QStringLiteral("argument_error");
    case ErrorKind::framework:
        return QStringLiteral("framework_error");
    case ErrorKind::unknown:
        // There is no default label, so a compiler can warn when a new kind is left out.
        break;
    }
    return QStringLiteral("unknown");
}

CrashEventSink setCrashEventSink(CrashEventSink sink)
{
    std::lock_guard lock(crashMutex());
    // Handing back the previous sink lets the caller restore it. A logCrash that copied the old
    // sink before this call may still run it afterwards.
    return std::exchange(eventSinkSlot(), std::move(sink));
}

CrashLogEnvironment setCrashLogEnvironment(CrashLogEnvironment environment)
{
    std::lock_guard lock(crashMutex());
    return std::exchange(environmentSlot(), std::move(environment));
}

QString crashLogFolder(const QString& appDataDir)
{
    const QString base = appDataDir.isEmpty() ? QDir::currentPath() : appDataDir;
    // On Windows "C:/Users/a" becomes "C:\Users\a\Norvale\logs". app_start.cpp builds the signal
    // handler's path from this too, so native crashes land in the same crash.log.
    return QDir::toNativeSeparators(base + QStringLiteral("/Norvale/logs"));
}

void logCrash(const QString& source, std::exception_ptr error, const QString& stack) noexcept
{
    try {
        CrashEventSink sink;
        CrashLogEnvironment environment;
        {
            // The lock covers the copying and is released before the sink runs; a sink that called
            // setCrashEventSink would otherwise lock the same mutex twice.
            std::lock_guard lock(crashMutex());
            sink = eventSinkSlot();
            environment = environmentSlot();
        }
        sendEvent(sink, error);

        // One whole call at a time, so the entries of two errors never interleave.
        static std::mutex fileMutex;
        // Held across measuring, rotating and appending to both files, so no other thread can
        // rotate a file between another's size check and its write.
        std::lock_guard writing(fileMutex);
        try {
            // A line break in the error's text goes on indented: no text can pass for an entry.
            writeCrashFiles(environment, source,
                            core::indentContinuationLines(platform::describeException(error)), stack,
                            core::beijingTimestamp());
        } catch (...) {
            const QString line = QLatin1Char('[') + core::beijingTimestamp() +
                                 QStringLiteral("] _logCrash 写入失败 [") + source + QStringLiteral("]: ") +
                                 platform::describeException(std::current_exception()) + QLatin1Char('\n');
            if (environment.writeStandardError) {
                environment.writeStandardError(line.toUtf8());
            } else {
                writeToStandardError(line.toUtf8());
            }
        }
    } catch (...) {
        // Nowhere left to report to.
    }
}

} // namespace norvale::app
