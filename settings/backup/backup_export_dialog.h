#pragma once

// The export dialog of device migration: password twice, then the save place, then the export's
// progress, then where the backup went. It holds one stream subscription, dropped when it closes or
// starts again.
//
//     BackupExportDialog::open(page);

#include "settings/backup/backup_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace norvale::settings {

class BackupExportDialog : public BackupDialog {
    Q_OBJECT
public:
    enum class Step { password, running, done };

    // Opens the dialog over the window of `context`; it closes itself.
    static BackupExportDialog* open(QWidget* context);

    Step step() const { return m_step; }

private:
    explicit BackupExportDialog(QWidget* context);
    void build();
    void refresh() override;
    bool isRunning() const override { return m_step == Step::running; }
    void showDone() override;
    void fail(const QString& errorText) override;
    void startExport();

    friend QCoro::Task<void> exportBackupWithDialog(QPointer<BackupExportDialog> dialog);

    Step m_step = Step::password;
    bool m_obscured = true;
    QString m_errorText;
    QString m_savedPath;

    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLabel* m_mismatch = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_eye = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_savedPathLabel = nullptr;
};

// The "导出" button's flow.
QCoro::Task<void> exportBackupWithDialog(QPointer<BackupExportDialog> dialog);

} // namespace norvale::settings
