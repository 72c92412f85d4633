/*
 * Builds a diagnostics zip in memory and can save it to a file. The clock and the secrets are read
 * on the calling thread; a pool thread then selects logs within the budget, reads and redacts
 * them, and zips them between the system description and the manifest. The finished package, or
 * the exception that stopped it, is posted back to the application's thread, where the waiting
 * task goes on. A log that cannot be measured or read costs only that log and is named in the
 * excluded list, while a failed folder listing ends the whole build.
 */
#include "settings/diagnostics/diagnostics_service.h"

#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "core/utils/app_data_dir.h"
#include "core/utils/format.h"
#include "core/utils/whole_file.h"
#include "platform/async/completer.h"
#include "shared/docx/docx_package.h"
#include "shell/auth/consent.h"
#include "shell/storage/app_storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <memory>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("diagnostics");

QString appVersion()
{
    return QString::fromLatin1(core::kAppVersion);
}

// Local time in ISO 8601 with milliseconds and no zone (Qt keeps no microseconds).
QString isoLocal(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

DiagnosticsSystemFacts currentSystemFacts()
{
    DiagnosticsSystemFacts facts;
#if defined(Q_OS_WIN)
    facts.operatingSystem = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    facts.operatingSystem = QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    facts.operatingSystem = QStringLiteral("linux");
#else
    // The branches above are fixed when the program is compiled; this one asks the running system.
    facts.operatingSystem = QSysInfo::kernelType();
#endif
    facts.osVersion = operatingSystemVersionText();
    facts.processorCount = QThread::idealThreadCount();
    facts.localeName = QLocale::system().name();
    // The trailing space is part of the label: systemInfoText() puts "版本：" straight after it.
    facts.runtimeLabel = QStringLiteral("Qt ");
    // qVersion() gives the version of the Qt library loaded at run time, which may differ from the
    // one compiled against.
    facts.runtimeVersion = QString::fromLatin1(qVersion());
    return facts;
}

QString operatingSystemVersionText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() +
           QStringLiteral(")");
}

bool matchesLogFileWhitelist(const QString& baseName)
{
    // The whole name has to match: "client.log.4" passes, "client.log.5" and "my-client.log" do
    // not. The application's log name is escaped because a bare dot in it would match any
    // character. Being static, the pattern is built on the first call only.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(%1|client\\.log|crash\\.log|trace\\.log)(\\.[1-4])?")
            .arg(QRegularExpression::escape(QString::fromLatin1(core::kAppLogFileName)))));
    return pattern.match(baseName).hasMatch();
}

DiagnosticsService::DiagnosticsService(Options options) : m_options(std::move(options)) {}

QString DiagnosticsService::defaultLogsDir()
{
    QString base = core::appDataDir();
    if (base.isEmpty()) {
        base = QDir::currentPath();
    }
    return base + QStringLiteral("/Norvale/logs");
}

// Works in two passes: first it measures each whitelisted entry, then it spends the budget on them
// from the newest to the oldest. No log content is read here, so a file may still change before
// assemblePackage() opens it.
CollectedLogs DiagnosticsService::collectLogFiles() const
{
    CollectedLogs result;
    const QString& dir = m_options.logsDir;
    // A missing folder is not an error: the package is still built, with this note in place of
    // logs.
    if (!QFileInfo(dir).isDir()) {
        result.excluded << QStringLiteral("logs 目录不存在");
        return result;
    }

    // An empty length means the look at the entry failed, and lengthError then says why. A
    // modifiedMs of 0 stands for an unknown time and sorts the log behind those with a later one.
    struct Candidate {
        QString path;
        QString baseName;
        std::optional<qint64> length;
        QString lengthError;
        qint64 modifiedMs = 0;
    };
    QList<Candidate> candidates;
    // A listing that fails is not caught here: the whole package fails with it.
    const QStringList names = m_options.listFolder(dir);
    for (const QString& name : names) {
        // Names off the whitelist are dropped without a trace in the excluded list.
        if (!matchesLogFileWhitelist(name)) {
            continue;
        }
        Candidate candidate;
        candidate.path = dir + QLatin1Char('/') + name;
        candidate.baseName = name;
        try {
            const LogEntryFacts facts = inspectLogEntry(candidate.path);
            if (!facts.regularFile) {
                continue; // a link, a folder or anything else that is not a plain file
            }
            candidate.length = facts.length;
            if (facts.modifiedMs) {
                candidate.modifiedMs = *facts.modifiedMs;
            } else {
                core::logWarn(kTag, QStringLiteral("mtime probe failed: %1: no time").arg(candidate.path));
            }
        } catch (const std::exception& error) {
            // The entry is kept without a length, so that the second pass can report it as
            // excluded.
            candidate.lengthError = QString::fromUtf8(error.what());
            core::logWarn(
                kTag,
                QStringLiteral("mtime probe failed: %1: %2").arg(candidate.path, candidate.lengthError));
        }
        candidates << candidate;
    }
    // Newest first, so that recent logs get the budget before old ones. Logs with equal times keep
    // the order of the listing.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modifiedMs > b.modifiedMs; });

    // With logs of 15, 8 and 4 MiB from newest to oldest, the first leaves 5 MiB, the second does
    // not fit and is excluded, and the third still goes in, leaving 1 MiB. One log that does not
    // fit does not end the loop.
    qint64 remaining = kDiagnosticsLogBudget;
    for (const Candidate& candidate : candidates) {
        // Without a length the log cannot be charged to the budget, so it is left out.
        if (!candidate.length) {
            result.excluded << candidate.baseName + QStringLiteral("（大小探测失败）");
            core::logWarn(
                kTag, QStringLiteral("size probe failed: %1: %2").arg(candidate.path, candidate.lengthError));
            continue;
        }
        // A 30 MiB log met after 5 MiB were taken gets the remaining 15 MiB, from offset 15 MiB
        // on. The log is larger than the whole budget, so the offset is above 0 here;
        // assemblePackage() takes offset 0 to mean a log read from its start.
        if (*candidate.length > kDiagnosticsLogBudget && remaining > 0) {
            // Too big for any package: its newest lines, as far as the budget goes, rather than
            // nothing of it.
            result.files << CollectedLogFile{.path = candidate.path,
                                             .baseName = candidate.baseName,
                                             .length = remaining,
                                             .offset = *candidate.length - remaining};
            remaining = 0;
            continue;
        }
        // Also catches an oversized log once the budget is used up. An empty log passes even with
        // 0 bytes remaining.
        if (*candidate.length > remaining) {
            result.excluded << candidate.baseName + QStringLiteral("（超出包内日志总预算）");
            continue;
        }
        remaining -= *candidate.length;
        result.files << CollectedLogFile{
            .path = candidate.path, .baseName = candidate.baseName, .length = *candidate.length};
    }
    return result;
}

// The order matters: the system description comes first, then the logs, and the manifest last,
// because reading the logs still adds to both lists it prints.
DiagnosticsPackage DiagnosticsService::assemblePackage(const QDateTime& now, const QStringList& secrets) const
{
    const CollectedLogs collected = collectLogFiles();
    DiagnosticsPackage package;
    package.excluded = collected.excluded;

    shared::DocxPackage zip;
    zip.parts << shared::DocxPackagePart{.name = QStringLiteral("system-info.txt"),
                                         .bytes = systemInfoText(now).toUtf8()};
    const QByteArray mark(kDiagnosticsRedactionMark);
    for (const CollectedLogFile& file : collected.files) {
        QByteArray bytes;
        // A log may vanish or be replaced after it was measured; the catch below then excludes
        // that log alone and the loop goes on.
        try {
            // Never more than was measured for the budget, however much the log has grown since.
            if (file.offset == 0) {
                bytes = readLogPrefix(file.path, file.length);
            } else {
                // The byte before the part tells whether it begins a line.
                bytes = readLogPrefix(file.path, file.length + 1, file.offset - 1);
                // For length 4 and offset 6, five bytes are read from offset 5. If they are
                // "\nabcd", the part began a line and "abcd" is kept whole; if they are "ab\ncd",
                // the broken first line goes and "cd" stays. With no line break at all, the part
                // lies inside one long line and nothing is kept.
                const qsizetype lineStart = bytes.indexOf('\n');
                bytes = lineStart < 0 ? QByteArray() : bytes.mid(lineStart + 1);
            }
        } catch (const std::exception& error) {
            const QString reason = QString::fromUtf8(error.what());
            package.excluded << file.baseName + QStringLiteral("（读取失败：") + reason +
                                    QStringLiteral("）");
            core::logWarn(kTag, QStringLiteral("log read failed: %1: %2").arg(file.path, reason));
            continue;
        }
        // A cut log is named in the excluded list even when part of it is packed. The size given
        // there is counted before redaction, so it can differ from the stored size in
        // includedLogs.
        if (file.offset > 0) {
            if (bytes.isEmpty()) {
                package.excluded << file.baseName + QStringLiteral("（超出包内日志总预算）");
                continue;
            }
            package.excluded << file.baseName + QStringLiteral("（超出包内日志总预算，仅收入最新的 %1 字节）")
                                                    .arg(bytes.size());
        }
        // Comes before the size is recorded, since a mark is rarely as long as the text it
        // replaces and the manifest counts stored bytes.
        bytes = redactSecrets(std::move(bytes), secrets, mark);
        package.includedLogs << IncludedLog{.baseName = file.baseName, .bytes = bytes.size()};
        // Moves the bytes out, so their size has to be recorded before this step.
        zip.parts << shared::DocxPackagePart{.name = QStringLiteral("logs/") + file.baseName,
                                             .bytes = std::move(bytes)};
    }
    zip.parts << shared::DocxPackagePart{
        .name = QStringLiteral("manifest.txt"),
        .bytes = diagnosticsManifest(package.includedLogs, package.excluded, now).toUtf8()};
    package.zipBytes = shared::zipDocxPackage(zip);
    package.logCount = static_cast<int>(package.includedLogs.size());
    return package;
}

QCoro::Task<DiagnosticsPackage> DiagnosticsService::buildDiagnosticsPackage() const
{
    // Taken once, so that the system description and the manifest show the same time.
    const QDateTime now = m_options.clock();
    // An empty std::function would throw when called, so it is treated as having no secrets.
    const QStringList secrets = m_options.secrets ? m_options.secrets() : QStringList();
    // The worker uses its own copy of the service, so this object may go away while the package is
    // being built. The folder lister and the system facts function are called on the worker and
    // must be fit for that thread.
    auto self = std::make_shared<const DiagnosticsService>(*this);
    platform::Completer<DiagnosticsPackage> done;
    QThreadPool::globalInstance()->start([self, now, secrets, done]() mutable {
        std::shared_ptr<DiagnosticsPackage> package;
        std::exception_ptr failure;
        try {
            package = std::make_shared<DiagnosticsPackage>(self->assemblePackage(now, secrets));
        } catch (...) {
            // An exception must not leave the pool's function, so it is carried to the waiting
            // task instead.
            failure = std::current_exception();
        }
        // Queued on qApp, so the completer is settled on the application's thread and not on the
        // worker.
        QMetaObject::invokeMethod(
            qApp,
            [done, package, failure]() mutable {
                // The package pointer is null after a failure, so the failure has to be tested
                // first.
                if (failure) {
                    done.fail(failure);
                } else {
                    done.complete(std::move(*package));
                }
            },
            Qt::QueuedConnection);
    });
    DiagnosticsPackage package = co_await done.wait();
    co_return package;
}

QCoro::Task<int> DiagnosticsService::writeDiagnosticsZip(QString path) const
{
    // An exception from building passes through before the path is touched; only a failed write is
    // turned into DiagnosticsFileError below.
    auto building = buildDiagnosticsPackage();
    const DiagnosticsPackage package = co_await building;
    // It holds the logs: owner-only as they are, whatever the umask.
    if (const std::optional<core::WholeFileFailure> failed =
            core::writeWholeFile(path, package.zipBytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw DiagnosticsFileError(failed->describe(path).toStdString());
    }
    core::logInfo(kTag, QStringLiteral("diagnostic package exported: %1 logs").arg(package.logCount));
    co_return package.logCount;
}

QString DiagnosticsService::diagnosticsFileName() const
{
    // Reads the clock anew, so the name can differ by a little from the time inside the package.
    // At 09:07:02 it ends in "-090702.zip"; the time has no colons, which Windows does not allow
    // in file names.
    return QStringLiteral("quastel-diagnostics-") +
           m_options.clock().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".zip");
}

QString DiagnosticsService::systemInfoText(const QDateTime& now) const
{
    const DiagnosticsSystemFacts facts = m_options.systemFacts();
    QString text;
    text += QStringLiteral("Norvale 诊断信息\n");
    // The local time carries no zone; the epoch milliseconds beside it fix the moment whatever the
    // zone.
    text += QStringLiteral("生成时间：") + isoLocal(now) + QStringLiteral("（epoch 毫秒：") +
            QString::number(now.toMSecsSinceEpoch()) + QStringLiteral("）\n");
    text += QStringLiteral("应用版本：") + appVersion() + QLatin1Char('\n');
    text += QStringLiteral("运行模式：release\n");
    text += QStringLiteral("操作系统：") + facts.operatingSystem + QLatin1Char('\n');
    text += QStringLiteral("系统版本：") + facts.osVersion + QLatin1Char('\n');
    text += QStringLiteral("处理器核数：") + QString::number(facts.processorCount) + QLatin1Char('\n');
    text += QStringLiteral("系统区域：") + facts.localeName + QLatin1Char('\n');
    text += facts.runtimeLabel + QStringLiteral("版本：") + facts.runtimeVersion + QLatin1Char('\n');
    return text;
}

// Builds the manifest only from its arguments and the options, so both lists must be final when it
// is called. The last line ends with a line break too.
QString DiagnosticsService::diagnosticsManifest(const QList<IncludedLog>& included,
                                                const QStringList& excluded, const QDateTime& now) const
{
    QStringList lines;
    lines << QStringLiteral("Norvale 诊断包");
    lines << QStringLiteral("生成时间：") + isoLocal(now);
    lines << QStringLiteral("应用版本：") + appVersion();
    lines << QString();
    lines << QStringLiteral("== 内容 ==");
    lines << QStringLiteral("system-info.txt：应用版本与系统基本信息");
    lines << QStringLiteral("manifest.txt：本说明与文件清单");
    if (!included.isEmpty()) {
        // Sums the sizes after redaction and before compression: logs of 100 and 50 bytes are
        // shown as 2 files with 150 bytes.
        qint64 total = 0;
        for (const IncludedLog& log : included) {
            total += log.bytes;
        }
        lines << QStringLiteral("logs/：运行日志（白名单内文件，共 %1 个，%2 字节）")
                     .arg(included.size())
                     .arg(total);
        for (const IncludedLog& log : included) {
            lines << QStringLiteral("  - logs/") + log.baseName +
                         QStringLiteral("（%1 字节）").arg(log.bytes);
        }
    } else {
        lines << QStringLiteral("logs/：无（logs 目录不存在或无白名单内日志）");
    }
    // The line is left out when nothing was excluded; otherwise the reasons are joined in the
    // order they arose.
    if (!excluded.isEmpty()) {
        lines << QStringLiteral("未收入：") + excluded.join(QStringLiteral("、"));
    }
    lines << QString();
    lines << QStringLiteral("== 隐私说明 ==");
    lines << QStringLiteral("本包不含音频、转写文本、会议纪要、会议数据库、账号信息、密钥与崩溃转储。");
    lines << QStringLiteral(
        "日志按调用点纪律记录（默认不含对话正文），但可能包含本机文件路径（含 Windows 用户名）。");
    lines << QStringLiteral("如有顾虑，可解压自行核对每个文件后再发送。");
    lines << QString();
    lines << QStringLiteral("请将本 zip 作为附件发送至反馈邮箱：") + m_options.supportMailbox;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString diagnosticsPreviewText(const DiagnosticsPackage& package)
{
    // The total is that of the redacted logs, not the size of the zip, which is compressed and
    // holds two more texts.
    qint64 total = 0;
    for (const IncludedLog& log : package.includedLogs) {
        total += log.bytes;
    }
    QStringList lines;
    lines << QStringLiteral("将上传以下诊断内容用于问题排查：");
    lines << QStringLiteral("• 运行日志：%1 个文件（").arg(package.logCount) + core::formatByteSize(total) +
                 QStringLiteral("）");
    lines << QStringLiteral("• 版本与系统基本信息");
    if (!package.excluded.isEmpty()) {
        lines << QStringLiteral("未收入：") + package.excluded.join(QStringLiteral("、"));
    }
    lines << QString();
    lines << QStringLiteral(
        "不含音频、转写文本、会议数据库与账号信息；日志中可能包含本机文件路径（含 Windows 用户名）。");
    lines << QString();
    lines << QStringLiteral("诊断包不含崩溃转储（引擎崩溃类问题该通道拿不到现场）。");
    return lines.join(QLatin1Char('\n'));
}

std::shared_ptr<const DiagnosticsService> makeAppDiagnosticsService(platform::Ref ref)
{
    const std::shared_ptr<const shell::AppStorage> storage = ref.read(shell::appStorageProvider);
    DiagnosticsService::Options options;
    options.supportMailbox = shell::kSupportMailbox;
    // Runs for each package build, not when the service is made, so accounts added later are
    // covered. The lambda shares ownership of the storage and can outlive the provider's
    // reference.
    options.secrets = [storage] {
        QStringList secrets;
        for (const shell::AccountEntry& account : storage->loadAccounts().accounts) {
            // Either value may be empty; redactSecrets() skips such entries.
            secrets << account.userId << account.phoneMasked;
        }
        return secrets;
    };
    return std::make_shared<const DiagnosticsService>(std::move(options));
}

} // namespace norvale::settings
