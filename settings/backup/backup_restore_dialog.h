#pragma once

// The restore dialog of device migration: a backup file and its password, a preview of what it
// holds, the restore's progress, and the request to restart. One stream subscription at most,
// dropped when the dialog closes or starts again.

#include "core/records/native_records.h"
#include "settings/backup/backup_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace norvale::settings {

class BackupRestoreDialog : public BackupDialog {
    Q_OBJECT
public:
    enum class Step { pick, preview, running, done };

    static BackupRestoreDialog* open(QWidget* context);

    Step step() const { return m_step; }
    bool isChecking() const { return m_checking; }

private:
    explicit BackupRestoreDialog(QWidget* context);
    void build();
    void refresh() override;
    bool isRunning() const override { return m_step == Step::running; }
    void showDone() override;
    void fail(const QString& errorText) override;
    void startRestore();

    friend QCoro::Task<void> pickBackupFile(QPointer<BackupRestoreDialog> dialog);
    friend QCoro::Task<void> checkBackup(QPointer<BackupRestoreDialog> dialog);

    Step m_step = Step::pick;
    std::optional<QString> m_pickedPath;
    bool m_obscured = true;
    bool m_checking = false;
    QString m_errorText;
    std::optional<core::BackupPreview> m_preview;

    QWidget* m_context = nullptr;
    QPushButton* m_pickButton = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_eye = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_rows[5] = {};
    QProgressBar* m_bar = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_summary = nullptr;
};

// The account line of a preview: its label, or its id when the label is empty.
QString backupAccountText(const core::BackupPreview& preview);
// "v<version> (schema <n>)".
QString backupVersionText(const core::BackupPreview& preview);

QCoro::Task<void> pickBackupFile(QPointer<BackupRestoreDialog> dialog);
QCoro::Task<void> checkBackup(QPointer<BackupRestoreDialog> dialog);

} // namespace norvale::settings
