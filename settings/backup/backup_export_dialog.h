#pragma once

// The export dialog of device migration: password twice, then the save place, then the export's
// progress, then where the backup went. It holds one stream subscription, dropped when it closes or
// starts again.
//
//     BackupExportDialog::open(page);

#include "platform/async/stream.h"
#include "settings/backup/backup_frames.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace norvale::shell {
class DialogCard;
class ModalOverlay;
} // namespace norvale::shell

namespace norvale::settings {

class BackupExportDialog : public QWidget {
    Q_OBJECT
public:
    enum class Step { password, running, done };

    // Opens the dialog over the window of `context`; it closes itself.
    static BackupExportDialog* open(QWidget* context);

    Step step() const { return m_step; }
    bool isClosed() const { return m_closed; }
    void close();

private:
    explicit BackupExportDialog(QWidget* context);
    void build();
    void refresh();
    void startExport();
    void listenTo(platform::Stream<core::BackupProgress> stream);
    void onFrame(const core::BackupProgress& frame);
    void onError(std::exception_ptr error);
    void onEnd();
    void backToPassword(const QString& errorText);

    friend QCoro::Task<void> exportBackupWithDialog(QPointer<BackupExportDialog> dialog);

    Step m_step = Step::password;
    bool m_obscured = true;
    bool m_closed = false;
    QString m_errorText;
    QString m_savedPath;
    BackupProgressView m_view;

    shell::DialogCard* m_card = nullptr;
    QPointer<shell::ModalOverlay> m_overlay;
    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLabel* m_mismatch = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_eye = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_stage = nullptr;
    QLabel* m_savedPathLabel = nullptr;
    platform::Subscription m_subscription; // last: it goes first
};

// The "导出" button's flow.
QCoro::Task<void> exportBackupWithDialog(QPointer<BackupExportDialog> dialog);

} // namespace norvale::settings
