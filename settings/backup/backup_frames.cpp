/*
 * Holds the backup dialogs' rules as plain functions without widgets or shared state: password
 * checks, the suggested file name, the step from one progress view to the next, and the text for a
 * stream error. The caller keeps the view and passes it in again with each frame, so whatever a
 * frame does not touch carries over.
 */
#include "settings/backup/backup_frames.h"

#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"

#include <algorithm>

namespace norvale::settings {

bool isBackupPasswordLongEnough(const QString& password)
{
    // size() counts UTF-16 units, not visible characters: four emoji of two units each already
    // reach 8.
    return password.size() >= kBackupPasswordMinLength;
}

bool isExportPasswordValid(const QString& password, const QString& confirmation)
{
    return isBackupPasswordLongEnough(password) && confirmation == password;
}

QString backupFileName(const QDate& localDate)
{
    // Month and day are zero-padded, so 5 March 2025 gives 20250305 and names sort by date. Two
    // backups of one day get the same suggestion.
    return QStringLiteral("quastel-backup-") + localDate.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".qsb");
}

BackupProgressView applyBackupFrame(BackupProgressView view, const core::BackupProgress& frame,
                                    BackupDirection direction)
{
    // Restore frames carry the "import_" stage names. A stage that does not belong to the
    // direction falls to the last branch, which shows the frame's detail as it is.
    const bool exporting = direction == BackupDirection::exportBackup;
    const QString byteStage = exporting ? QStringLiteral("db") : QStringLiteral("import_db");
    const QString fileStage = exporting ? QStringLiteral("recording") : QStringLiteral("import_recording");
    const QString counts = QString::number(frame.done) + QLatin1Char('/') + QString::number(frame.total);
    if (exporting && frame.stage == QStringLiteral("snapshot")) {
        view.stageText = QStringLiteral("生成数据库快照…");
    } else if (frame.stage == byteStage) {
        view.stageText = (exporting ? QStringLiteral("打包数据库（") : QStringLiteral("恢复数据库（")) +
                         counts + QStringLiteral(" 字节）");
    } else if (frame.stage == fileStage) {
        view.stageText = (exporting ? QStringLiteral("打包") : QStringLiteral("恢复")) + frame.detail;
    } else if (frame.stage == QStringLiteral("done")) {
        view.stageText = frame.detail.isEmpty() ? QStringLiteral("完成") : frame.detail;
    } else {
        view.stageText = frame.detail;
    }

    // Database bytes alone move the bar before the end: 512 of 2048 gives 0.25. Recording frames
    // change the text and leave the bar where it was. A total of 0 is skipped to avoid dividing by
    // it, and the clamp holds 2100 of 2048 at 1.0.
    if (frame.stage == byteStage && frame.total > 0) {
        view.progress =
            std::clamp(static_cast<double>(frame.done) / static_cast<double>(frame.total), 0.0, 1.0);
    } else if (frame.stage == QStringLiteral("done")) {
        view.doneSeen = true;
        view.progress = 1.0;
    }
    return view;
}

QString backupStreamErrorText(std::exception_ptr error, BackupDirection direction)
{
    // Rethrowing is how the stored exception's type is found; error must not be null. Other types
    // fall through to the general text below.
    try {
        std::rethrow_exception(error);
    } catch (const core::CoreStreamError& streamError) {
        return streamError.message();
    } catch (const core::ApiError& apiError) {
        return core::errorMessageFor(core::QsException::fromApiError(apiError));
    } catch (...) {
    }
    return direction == BackupDirection::exportBackup ? QStringLiteral("导出失败，请重试")
                                                      : QStringLiteral("导入失败，请重试");
}

} // namespace norvale::settings
