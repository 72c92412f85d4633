/*
 * Walks the user through writing an encrypted backup: a password typed twice, a place to save, the
 * progress, then the resulting path. Methods change a few state fields (step, error text, saved
 * path, progress view) and then call refresh(), which writes that state into the widgets, so the
 * widgets must exist first and the state must be set before the call. A click on 导出 goes through
 * startExport() to the detached exportBackupWithDialog(), which awaits the save picker, enters the
 * running step and hands the export stream to listenTo(). showDone() moves to the last page;
 * fail() returns to the password page with an error line.
 */
#include "settings/backup/backup_export_dialog.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/dialog_card.h"
#include "kit/keyboard_focus.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "settings/backup/backup_dialog_parts.h"
#include "settings/backup/backup_service.h"
#include "shell/storage/app_storage.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

// The restore dialog uses the same tag, so log lines of both directions stand together.
const QString kTag = QStringLiteral("migration");

} // namespace

BackupExportDialog* BackupExportDialog::open(QWidget* context)
{
    // The constructor is private, so callers get a dialog through here, already opened and with
    // the cursor in the password.
    auto* dialog = new BackupExportDialog(context);
    dialog->openOver(context, QStringLiteral("导出备份"), QStringLiteral("backup-export-dialog"));
    dialog->m_password->setFocus();
    return dialog;
}

BackupExportDialog::BackupExportDialog(QWidget* context)
    : BackupDialog(context, BackupDirection::exportBackup)
{
    // refresh() dereferences the inputs, labels and bar that build() creates, so build() must come
    // first. Called from the constructor, refresh() resolves to this class's own version.
    build();
    refresh();
}

void BackupExportDialog::build()
{
    const kit::AppColors& colors = kit::appColorsOf(this);

    // password
    QVBoxLayout* passwordColumn = nullptr;
    // Pages are added in the order of Step (password, running, done), because refresh() passes the
    // step to showStep() as a plain number. A new step needs its page and its title at the same
    // position.
    QWidget* passwordPage = addPage(&passwordColumn);
    passwordColumn->addWidget(createBackupLine(
        QStringLiteral("备份包含全部会议、转写、纪要、热词库与录音（明文数据经密码加密）。"), passwordPage));
    auto* passwordRow = new QHBoxLayout();
    m_password = createBackupPasswordInput(QStringLiteral("export-pw1"),
                                           QStringLiteral("备份密码（至少 8 位）"), passwordPage);
    m_eye = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("显示"), passwordPage);
    m_eye->setObjectName(QStringLiteral("export-pw-visibility"));
    // The stretch of 1 gives the input the spare width and leaves the eye button at its own size.
    passwordRow->addWidget(framedBackupInput(m_password), 1);
    passwordRow->addWidget(m_eye);
    passwordColumn->addLayout(passwordRow);
    m_confirm =
        createBackupPasswordInput(QStringLiteral("export-pw2"), QStringLiteral("确认密码"), passwordPage);
    passwordColumn->addWidget(framedBackupInput(m_confirm));
    m_mismatch =
        createBackupLine(QStringLiteral("两次输入不一致"), passwordPage, QStringLiteral("export-mismatch"));
    m_mismatch->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColor(colors.dangerText)));
    passwordColumn->addWidget(m_mismatch);
    // Created empty; refresh() hides it as long as m_errorText is empty.
    m_error = createBackupLine(QString(), passwordPage, QStringLiteral("export-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColor(colors.dangerText)));
    passwordColumn->addWidget(m_error);
    passwordColumn->addWidget(createBackupLine(
        QStringLiteral("请牢记密码：密码丢失则备份无法恢复，且不上传任何云端。"), passwordPage));
    passwordColumn->addStretch(1);
    auto* cancel = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("取消"), passwordPage);
    cancel->setObjectName(QStringLiteral("export-cancel"));
    m_start = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("导出"), passwordPage);
    m_start->setObjectName(QStringLiteral("export-start"));
    passwordColumn->addLayout(backupButtonRow({cancel, m_start}));

    // running
    QVBoxLayout* runningColumn = nullptr;
    QWidget* runningPage = addPage(&runningColumn);
    m_bar = createBackupProgressBar(runningPage);
    m_bar->setObjectName(QStringLiteral("export-progress"));
    runningColumn->addWidget(m_bar);
    m_stage = createBackupLine(QString(), runningPage, QStringLiteral("export-stage"));
    runningColumn->addWidget(m_stage);
    runningColumn->addWidget(createBackupLine(QStringLiteral("导出中请勿关闭应用或开始会议"), runningPage));

    // done
    QVBoxLayout* doneColumn = nullptr;
    QWidget* donePage = addPage(&doneColumn);
    doneColumn->addWidget(new kit::AppIconView(kit::AppIcon::checkCircle, 40, colors.success, donePage), 0,
                          Qt::AlignHCenter);
    doneColumn->addWidget(createBackupLine(QStringLiteral("备份文件已保存"), donePage));
    m_savedPathLabel = createBackupLine(QString(), donePage, QStringLiteral("export-saved-path"));
    doneColumn->addWidget(m_savedPathLabel);
    doneColumn->addWidget(createBackupWarningBox(
        QStringLiteral("备份文件含全部数据的密码加密副本，请妥善保管：\n"
                       "· 勿放入网盘/云同步目录（OneDrive、iCloud、坚果云等），避免随账号泄露\n"
                       "· 备份文件与密码分开保管，两者同失或密码遗忘均无法恢复\n"
                       "· 换设备传输建议 U 盘或局域网直连"),
        donePage));
    auto* finish = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("完成"), donePage);
    finish->setObjectName(QStringLiteral("export-close"));
    doneColumn->addLayout(backupButtonRow({finish}));

    // The confirmation follows the password directly; the eye button comes after both.
    setTabOrder(m_password, m_confirm);
    setTabOrder(m_confirm, m_eye);
    // Each edit of either field runs refresh(), which keeps the mismatch line and the 导出 button in
    // step with what is typed.
    connect(m_password, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_confirm, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_eye, &QPushButton::clicked, this, [this] {
        m_obscured = !m_obscured;
        refresh();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(finish, &QPushButton::clicked, this, [this] { close(); });
    connect(m_start, &QPushButton::clicked, this, [this] { startExport(); });
    // Ctrl+Enter is tied to 导出 from both fields, while a plain Enter in the first one moves on to
    // the confirmation.
    kit::pressOnCtrlEnter(m_start, {m_password, m_confirm});
    // Enter goes on, as in the other forms: from the password to its confirmation, then 导出.
    connect(m_password, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(Qt::TabFocusReason); });
    // isVisibleTo(this) asks whether the button's page is the one shown, apart from whether the
    // dialog itself is on screen. Going through click() keeps a single way into startExport().
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] {
        if (m_start->isEnabled() && m_start->isVisibleTo(this)) {
            m_start->click();
        }
    });
}

// Brings all widgets in line with the fields and the typed text. It changes none of the dialog's
// state fields, so it can be called again after any change.
void BackupExportDialog::refresh()
{
    showStep(static_cast<int>(m_step),
             {QStringLiteral("导出备份"), QStringLiteral("正在导出…"), QStringLiteral("导出完成")});
    setPasswordsObscured({m_password, m_confirm}, m_obscured);
    // The button names what a click will do, not the present state: 显示 while the text is hidden.
    m_eye->setText(m_obscured ? QStringLiteral("显示") : QStringLiteral("隐藏"));
    const QString password = m_password->text();
    const QString confirmation = m_confirm->text();
    // An empty confirmation is not reported as a mismatch, so the line does not appear before the
    // user reaches that field. With "abcdefgh" and an empty confirmation there is no warning, yet
    // 导出 stays disabled because the two differ.
    m_mismatch->setVisible(!confirmation.isEmpty() && confirmation != password);
    m_error->setVisible(!m_errorText.isEmpty());
    m_error->setText(m_errorText);
    m_start->setEnabled(isExportPasswordValid(password, confirmation));
    showBackupProgress(m_bar, m_view.progress);
    m_stage->setText(m_view.stageText);
    // Converted for display alone; m_savedPath keeps the form the picker gave. On Windows
    // "D:/b/x.qsb" is shown with backslashes.
    m_savedPathLabel->setText(QDir::toNativeSeparators(m_savedPath));
}

void BackupExportDialog::startExport()
{
    // The same rule that enables the button is tested again, so the flow does not begin with a
    // short or unconfirmed password, however the click came about.
    if (!isExportPasswordValid(m_password->text(), m_confirm->text())) {
        return;
    }
    // The flow outlives this call, so it gets a QPointer, which turns null if the dialog is
    // deleted while the save picker is open.
    platform::detach(kTag, exportBackupWithDialog(QPointer<BackupExportDialog>(this)));
}

// Leaving the running step also makes isRunning() false. m_savedPath was set when the export
// began, so refresh() has the path to show.
void BackupExportDialog::showDone()
{
    m_step = Step::done;
    refresh();
}

// Goes back to the password page with both inputs as they were, so the user can press 导出 again
// without retyping. The error stays until the next run clears it.
void BackupExportDialog::fail(const QString& errorText)
{
    m_step = Step::password;
    m_errorText = errorText;
    refresh();
}

QCoro::Task<void> exportBackupWithDialog(QPointer<BackupExportDialog> dialog)
{
    // The date is taken in local time, so the name matches the user's calendar. At UTC+8, 20:00
    // UTC on 1 March 2025 is already 2 March and gives quastel-backup-20250302.qsb.
    const QString suggested = backupFileName(platform::appClock().now().toLocalTime().date());
    std::optional<QString> path;
    try {
        const BackupSavePathFunction pick = backupSavePathPicker();
        auto picking = pick(suggested);
        path = co_await picking;
    } catch (...) {
        // The details go to the log; the dialog shows a general text in their place.
        core::logWarn(kTag,
                      QStringLiteral("save dialog failed: ") + core::describeError(std::current_exception()));
        if (dialog && !dialog->m_closed) {
            dialog->fail(QStringLiteral("导出失败，请重试"));
        }
        co_return;
    }
    // Everything may have changed during the wait: the dialog deleted or closed, or the picker
    // cancelled, which leaves path empty. The step is tested too, because it stays at password
    // while the picker is open; if two flows were started, the one that returns second finds
    // running and stops.
    if (!dialog || dialog->m_closed || !path || dialog->m_step != BackupExportDialog::Step::password) {
        co_return;
    }
    // From here to the end nothing is awaited, so the checks above still hold for each use of the
    // dialog.
    dialog->m_step = BackupExportDialog::Step::running;
    dialog->m_savedPath = *path;
    dialog->m_errorText.clear();
    // A fresh view puts back 准备中…, an indeterminate bar and doneSeen = false, so that a retry does
    // not start from where the failed run stopped.
    dialog->m_view = BackupProgressView{};
    dialog->refresh();

    const shell::AccountsFile accounts =
        platform::providers().read(shell::appStorageProvider)->loadAccounts();
    const QString accountLabel = shell::labelOfCurrentAccount(accounts, QString());
    try {
        const std::shared_ptr<BackupService> service = platform::providers().read(backupServiceProvider);
        dialog->listenTo(service->exportBackup(*path, dialog->m_password->text(), accountLabel));
    } catch (...) {
        dialog->onError(std::current_exception());
    }
}

} // namespace norvale::settings
