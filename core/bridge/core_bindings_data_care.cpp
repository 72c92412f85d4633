/*
 * Forwards backup, recording, account and feedback requests to the native core without checking or
 * changing their arguments. Requests with one answer go through call, which encodes and dispatches
 * before it returns, so the referenced arguments need to live only until then; the reply settles
 * the task later. Requests that report progress go through openStream, which opens an event sink
 * first and returns its stream without waiting for the set-up reply. Both need initialised
 * bindings and a handle that has not been released, otherwise they throw instead of returning.
 */
#include "core/bridge/core_bindings.h"

// The bindings of the backup, recording, account and feedback functions: the handle first, then the arguments
// in wire order.

namespace norvale::core {

// ---- Backup and restore ----

platform::Stream<BackupProgress> CoreBindings::exportBackup(const QuastelApi& api, const QString& password,
                                                            const QString& destinationPath,
                                                            const QString& accountLabel)
{
    // SetupResult is left at void, so a successful set-up reply is judged by its action byte
    // alone. The three texts share one type, so a swapped pair would still compile and reach the
    // core in the wrong places.
    return openStream<BackupProgress>(core_functions::exportBackup, api, password, destinationPath,
                                      accountLabel, kEventSink);
}

QCoro::Task<BackupPreview> CoreBindings::previewBackup(const QuastelApi& api, const QString& filePath,
                                                       const QString& password)
{
    return call<BackupPreview>(core_functions::previewBackup, api, filePath, password);
}

platform::Stream<BackupProgress> CoreBindings::restoreBackup(const QuastelApi& api, const QString& filePath,
                                                             const QString& password)
{
    // RestoreResult is the type of the set-up reply. It is decoded, so a reply that cannot be read
    // counts as a failed set-up, and then dropped by watchSetup; the caller sees only
    // BackupProgress items.
    return openStream<BackupProgress, RestoreResult>(core_functions::restoreBackup, api, filePath, password,
                                                     kEventSink);
}

// ---- Recordings ----

QCoro::Task<QList<RecordingFile>> CoreBindings::listRecordings(const QuastelApi& api)
{
    return call<QList<RecordingFile>>(core_functions::listRecordings, api);
}

QCoro::Task<void> CoreBindings::exportRecording(const QuastelApi& api, const QString& meetingId,
                                                const QString& destinationPath)
{
    return call<void>(core_functions::exportRecording, api, meetingId, destinationPath);
}

QCoro::Task<void> CoreBindings::deleteRecording(const QuastelApi& api, const QString& meetingId)
{
    return call<void>(core_functions::deleteRecording, api, meetingId);
}

QCoro::Task<quint32> CoreBindings::deleteRecordingsBefore(const QuastelApi& api, qint32 days)
{
    // The value is passed on as given, zero and negative numbers included.
    return call<quint32>(core_functions::deleteRecordingsBefore, api, days);
}

// ---- Account, privacy and feedback ----

QCoro::Task<void> CoreBindings::setCloudFeaturesEnabled(const QuastelApi& api, bool enabled)
{
    return call<void>(core_functions::setCloudFeaturesEnabled, api, enabled);
}

QCoro::Task<void> CoreBindings::setStatsEnabled(const QuastelApi& api, bool enabled)
{
    return call<void>(core_functions::setStatsEnabled, api, enabled);
}

QCoro::Task<void> CoreBindings::resetAnonId(const QuastelApi& api)
{
    return call<void>(core_functions::resetAnonId, api);
}

QCoro::Task<void> CoreBindings::deleteAccount(const QuastelApi& api)
{
    return call<void>(core_functions::deleteAccount, api);
}

platform::Stream<FeedbackProgress> CoreBindings::uploadFeedback(const QuastelApi& api,
                                                                const QString& category,
                                                                const QString& content,
                                                                const std::optional<QString>& contact,
                                                                const std::optional<QString>& diagnosticsPath,
                                                                const QStringList& screenshotPaths)
{
    // Both optionals reach the encoder as they are, so an absent contact is not turned into an
    // empty text here.
    return openStream<FeedbackProgress>(core_functions::uploadFeedback, api, category, content, contact,
                                        diagnosticsPath, screenshotPaths, kEventSink);
}

} // namespace norvale::core
