#pragma once

// The restore dialog of device migration: a backup file and its password, a preview of what it
// holds, the restore's progress, and the request to restart. One stream subscription at most,
// dropped when the dialog closes or starts again.

#include "core/records/native_records.h"
#include "platform/async/stream.h"
#include "settings/backup/backup_frames.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace norvale::shell {
class BusyIndicator;
class DialogCard;
class ModalOverlay;
} // namespace norvale::shell

namespace norvale::settings {

class BackupRestoreDialog : public QWidget {
    Q_OBJECT
public:
    enum class Step { pick, preview, running, done };

    static BackupRestoreDialog* open(QWidget* context);

    Step step() const { return m_step; }
    bool isChecking() const { return m_checking; }
    bool isClosed() const { return m_closed; }
    void close();

private:
    explicit BackupRestoreDialog(QWidget* context);
    void build();
    void refresh();
    void startRestore();
    void onFrame(const core::BackupProgress& frame);
    void onError(std::exception_ptr error);
    void onEnd();
    void backToPick(const QString& errorText);

    friend QCoro::Task<void> pickBackupFile(QPointer<BackupRestoreDialog> dialog);
    friend QCoro::Task<void> checkBackup(QPointer<BackupRestoreDialog> dialog);

    Step m_step = Step::pick;
    std::optional<QString> m_pickedPath;
    bool m_obscured = true;
    bool m_checking = false;
    bool m_closed = false;
    QString m_errorText;
    std::optional<core::BackupPreview> m_preview;
    BackupProgressView m_view;

    QWidget* m_context = nullptr;
    shell::DialogCard* m_card = nullptr;
    QPointer<shell::ModalOverlay> m_overlay;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_pickButton = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_eye = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_rows[5] = {};
    QProgressBar* m_bar = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_summary = nullptr;
    platform::Subscription m_subscription; // last: it goes first
};

// The account line of a preview: its label, or its id when the label is empty.
QString backupAccountText(const core::BackupPreview& preview);
// "v<version> (schema <n>)".
QString backupVersionText(const core::BackupPreview& preview);

QCoro::Task<void> pickBackupFile(QPointer<BackupRestoreDialog> dialog);
QCoro::Task<void> checkBackup(QPointer<BackupRestoreDialog> dialog);

} // namespace norvale::settings
