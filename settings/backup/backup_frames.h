#pragma once

// The pure rules of the backup dialogs: password validity, the suggested file name, how a progress
// frame changes the stage text and the bar, and what a stream error says.

#include "core/records/native_records.h"

#include <QDate>
#include <QString>

#include <exception>

namespace norvale::settings {

// At least 8 UTF-16 code units, never trimmed.
inline constexpr int kBackupPasswordMinLength = 8;
bool isBackupPasswordLongEnough(const QString& password);
// Long enough, and the confirmation equal to it exactly.
bool isExportPasswordValid(const QString& password, const QString& confirmation);

// "quastel-backup-YYYYMMDD.qsb".
QString backupFileName(const QDate& localDate);

// Where a dialog's progress stands.
struct BackupProgressView {
    QString stageText = QStringLiteral("准备中…");
    double progress = 0; // 0 shows an indeterminate bar
    bool doneSeen = false;

    bool operator==(const BackupProgressView&) const = default;
};

enum class BackupDirection { exportBackup, restoreBackup };

// `view` after one frame of the export or restore stream; progress stays within 0..1.
BackupProgressView applyBackupFrame(BackupProgressView view, const core::BackupProgress& frame,
                                    BackupDirection direction);

// The error line after a stream error: a core stream error's own message, an ApiError's user
// message, else the direction's generic text.
QString backupStreamErrorText(std::exception_ptr error, BackupDirection direction);

} // namespace norvale::settings
