// The fake port's data-care operations: backup and restore, recordings, account, privacy and
// feedback.
#include "support/fake_api_port.h"

namespace norvale::test {

// Backup and restore

platform::Stream<core::BackupProgress> FakeApiPort::exportBackup(const QString& password,
                                                                 const QString& destinationPath,
                                                                 const QString& accountLabel)
{
    // All three arguments are QString, so a swapped pair would still compile; this order is the
    // one that the call record and the script's arguments carry.
    return openStream<core::BackupProgress>(core::core_functions::exportBackup, password, destinationPath,
                                            accountLabel);
}

QCoro::Task<core::BackupPreview> FakeApiPort::previewBackup(const QString& filePath, const QString& password)
{
    // With no script and strict mode off, the reply is BackupPreview{} whatever the password, so a
    // test of a wrong password scripts the failure itself.
    return invoke<core::BackupPreview>(core::core_functions::previewBackup, filePath, password);
}

platform::Stream<core::BackupProgress> FakeApiPort::restoreBackup(const QString& filePath,
                                                                  const QString& password)
{
    // Has the item type of exportBackup but not its script: scripts are kept by function id, and
    // this one is typed for two strings instead of three.
    return openStream<core::BackupProgress>(core::core_functions::restoreBackup, filePath, password);
}

// Recordings

QCoro::Task<QList<core::RecordingFile>> FakeApiPort::listRecordings()
{
    return invoke<QList<core::RecordingFile>>(core::core_functions::listRecordings);
}

QCoro::Task<void> FakeApiPort::exportRecording(const QString& meetingId, const QString& destinationPath)
{
    return invoke<void>(core::core_functions::exportRecording, meetingId, destinationPath);
}

QCoro::Task<void> FakeApiPort::deleteRecording(const QString& meetingId)
{
    return invoke<void>(core::core_functions::deleteRecording, meetingId);
}

QCoro::Task<quint32> FakeApiPort::deleteRecordingsBefore(qint32 days)
{
    // Passing days on as qint32 keeps the script type equal to the one on() derives from the
    // declaration. The default reply is 0, whatever days is.
    return invoke<quint32>(core::core_functions::deleteRecordingsBefore, days);
}

// Account, privacy and feedback

QCoro::Task<void> FakeApiPort::setCloudFeaturesEnabled(bool enabled)
{
    // Nothing is switched in the port. A test that reads the setting back scripts that operation
    // as well.
    return invoke<void>(core::core_functions::setCloudFeaturesEnabled, enabled);
}

QCoro::Task<void> FakeApiPort::setStatsEnabled(bool enabled)
{
    return invoke<void>(core::core_functions::setStatsEnabled, enabled);
}

QCoro::Task<void> FakeApiPort::resetAnonId()
{
    return invoke<void>(core::core_functions::resetAnonId);
}

QCoro::Task<void> FakeApiPort::deleteAccount()
{
    // on() runs this body once to learn its function, so it does nothing besides invoke(), which
    // neither records nor answers while probing.
    return invoke<void>(core::core_functions::deleteAccount);
}

platform::Stream<core::FeedbackProgress>
FakeApiPort::uploadFeedback(const QString& category, const QString& content,
                            const std::optional<QString>& contact,
                            const std::optional<QString>& diagnosticsPath, const QStringList& screenshotPaths)
{
    // The optionals go on whole: unwrapping contact would give a script type other than the one
    // on() uses, and on() probes with both optionals empty.
    return openStream<core::FeedbackProgress>(core::core_functions::uploadFeedback, category, content,
                                              contact, diagnosticsPath, screenshotPaths);
}

} // namespace norvale::test
