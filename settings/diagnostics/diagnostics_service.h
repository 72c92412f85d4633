#pragma once

// The diagnostics package: a zip built in memory with a short system description, the whitelisted
// log files within a budget, and a manifest of what is inside and what was left out.
//
//     auto service = providers().read(diagnosticsExportServiceProvider);
//     const int logs = co_await service->writeDiagnosticsZip(path);
//
// Building reads the log folder and zips off the UI thread; the task completes on the UI thread.
// The copies of the logs have each user id and masked phone number of the accounts file replaced
// by kDiagnosticsRedactionMark, and the manifest counts the bytes stored.

#include "platform/state/provider_container.h"
#include "settings/diagnostics/diagnostics_files.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::settings {

// Log content a package holds at most: 20 MiB.
inline constexpr qint64 kDiagnosticsLogBudget = 20971520;
inline constexpr auto kDiagnosticsRedactionMark = "[已隐去]";

// What the package says of the computer it was made on.
struct DiagnosticsSystemFacts {
    // "windows" on Windows, "linux", "macos", else the kernel's name.
    QString operatingSystem;
    QString osVersion;
    int processorCount = 0;
    QString localeName;
    QString runtimeLabel;
    QString runtimeVersion;

    bool operator==(const DiagnosticsSystemFacts&) const = default;
};
DiagnosticsSystemFacts currentSystemFacts();
// The operating system's version text (also the feedback's footer).
QString operatingSystemVersionText();

// Whether a base name is one of the logs a package may hold: app.log, client.log, crash.log or
// trace.log, alone or with one of the suffixes .1 to .4 (case-sensitive).
bool matchesLogFileWhitelist(const QString& baseName);

struct CollectedLogFile {
    QString path;
    QString baseName;
    qint64 length = 0;
    // Where the part taken begins: 0, or for a log larger than the whole budget the start of its
    // newest `length` bytes (then cut at the first line start in it).
    qint64 offset = 0;

    bool operator==(const CollectedLogFile&) const = default;
};

struct CollectedLogs {
    QList<CollectedLogFile> files; // newest first, within the budget
    QStringList excluded;          // in the order they arose
};

struct IncludedLog {
    QString baseName;
    qint64 bytes = 0; // as stored in the package

    bool operator==(const IncludedLog&) const = default;
};

struct DiagnosticsPackage {
    QByteArray zipBytes;
    QList<IncludedLog> includedLogs;
    QStringList excluded;
    int logCount = 0;
};

class DiagnosticsService {
public:
    struct Options {
        QString logsDir = defaultLogsDir();
        // The current local time.
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
        std::function<DiagnosticsSystemFacts()> systemFacts = &currentSystemFacts;
        FolderLister listFolder = &listFolderEntries;
        // Texts no log copy may keep, read when a package is built (on the calling thread).
        std::function<QStringList()> secrets = [] { return QStringList(); };
        QString supportMailbox;
    };

    explicit DiagnosticsService(Options options);

    // The logger's folder: the application data folder (the working directory without one) +
    // "/Norvale/logs".
    static QString defaultLogsDir();

    const QString& logsDir() const { return m_options.logsDir; }

    // Blocking; any thread. Throws DiagnosticsFileError when the folder cannot be listed.
    CollectedLogs collectLogFiles() const;
    // The whole package for the time `now` with these secrets removed; blocking, any thread.
    DiagnosticsPackage assemblePackage(const QDateTime& now, const QStringList& secrets) const;

    // The package, assembled on a worker thread; completes on the calling (UI) thread.
    QCoro::Task<DiagnosticsPackage> buildDiagnosticsPackage() const;
    // Builds the package and saves it to `path` (replacing a file there only once it is complete).
    // Returns the number of logs; throws DiagnosticsFileError when the file cannot be written.
    QCoro::Task<int> writeDiagnosticsZip(QString path) const;

    // "quastel-diagnostics-YYYYMMDD-HHMMSS.zip" of the current local time.
    QString diagnosticsFileName() const;
    QString systemInfoText(const QDateTime& now) const;
    QString diagnosticsManifest(const QList<IncludedLog>& included, const QStringList& excluded,
                                const QDateTime& now) const;

private:
    Options m_options;
};

// The confirmation text the feedback form shows before uploading `package`.
QString diagnosticsPreviewText(const DiagnosticsPackage& package);

// The service as the application builds it: the logger's folder, the system clock, the accounts
// file's user ids and masked phones as secrets, the support mailbox.
std::shared_ptr<const DiagnosticsService> makeAppDiagnosticsService(platform::Ref ref);

// The feedback form's service and the export's service.
inline const platform::Provider<std::shared_ptr<const DiagnosticsService>> diagnosticsServiceProvider{
    QStringLiteral("diagnosticsServiceProvider"), &makeAppDiagnosticsService};
inline const platform::Provider<std::shared_ptr<const DiagnosticsService>> diagnosticsExportServiceProvider{
    QStringLiteral("diagnosticsExportServiceProvider"), &makeAppDiagnosticsService};

} // namespace norvale::settings
