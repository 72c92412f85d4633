/*
 * Takes a user from a backup file and its password through a preview to overwriting the account's
 * local data. pickBackupFile() stores the path, checkBackup() reads the preview and lets the
 * dialog reach the preview step if the backup belongs to the signed-in account, and startRestore()
 * runs from that step alone and hands the restore stream to listenTo(). As state changes,
 * refresh() writes it into the widgets, so fields are set first and refresh() follows. A failure
 * at any point after the preview leads through fail() back to the first page. Both coroutines hold
 * the dialog by QPointer and test it again after their wait.
 */
#include "settings/backup/backup_restore_dialog.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/utils/format.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "kit/widgets/busy_indicator.h"
#include "kit/widgets/form_field_decoration.h"
#include "platform/async/detach.h"
#include "settings/backup/backup_dialog_parts.h"
#include "settings/backup/backup_service.h"
#include "shell/storage/app_storage.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvale::settings {

namespace {

const QString kTag = QStringLiteral("migration");

// Whether the backup was made of the account signed in now (user ids compared without regard to
// the case of their letters).
bool isOfSignedInAccount(const core::BackupPreview& preview)
{
    // The accounts are loaded anew for each check, so the answer reflects the account stored at
    // that moment.
    const shell::AccountsFile accounts =
        platform::providers().read(shell::appStorageProvider)->loadAccounts();
    // With no current account, or a backup without an account id, the answer is false and the
    // restore is refused. Ids "AB12" and "ab12" count as the same account.
    return accounts.current && !preview.accountId.isEmpty() &&
           accounts.current->compare(preview.accountId, Qt::CaseInsensitive) == 0;
}

} // namespace

QString backupAccountText(const core::BackupPreview& preview)
{
    return preview.accountLabel.isEmpty() ? preview.accountId : preview.accountLabel;
}

QString backupVersionText(const core::BackupPreview& preview)
{
    // Version "1.2" with schema 7 reads "v1.2 (schema 7)".
    return QStringLiteral("v") + preview.backupVersion + QStringLiteral(" (schema ") +
           QString::number(preview.schemaVersion) + QLatin1Char(')');
}

BackupRestoreDialog* BackupRestoreDialog::open(QWidget* context)
{
    auto* dialog = new BackupRestoreDialog(context);
    // Remembered for the message after 完成, which is shown over this widget once the dialog has
    // been closed.
    dialog->m_context = context;
    dialog->openOver(context, QStringLiteral("从备份恢复"), QStringLiteral("backup-restore-dialog"));
    dialog->refresh();
    return dialog;
}

BackupRestoreDialog::BackupRestoreDialog(QWidget* context)
    : BackupDialog(context, BackupDirection::restoreBackup)
{
    // refresh() uses the widgets build() creates, the five preview rows included, so the order
    // matters.
    build();
    refresh();
}

void BackupRestoreDialog::build()
{
    const kit::AppColors& colors = kit::appColorsOf(this);

    // pick
    QVBoxLayout* pickColumn = nullptr;
    // As in Step, the pages follow the order pick, preview, running, done; refresh() passes the
    // step's number to showStep(), so a page added elsewhere would shift the ones after it.
    QWidget* pickPage = addPage(&pickColumn);
    // Made without a caption: refresh() gives it either the prompt or the chosen path.
    m_pickButton = kit::createAppButton(kit::AppButtonStyle::outlined, QString(), pickPage);
    m_pickButton->setObjectName(QStringLiteral("import-pick-file"));
    pickColumn->addWidget(m_pickButton);
    auto* passwordRow = new QHBoxLayout();
    m_password = createBackupPasswordInput(QStringLiteral("import-pw"), QStringLiteral("备份密码"), pickPage);
    m_eye = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("显示"), pickPage);
    m_eye->setObjectName(QStringLiteral("import-pw-visibility"));
    passwordRow->addWidget(framedBackupInput(m_password), 1);
    passwordRow->addWidget(m_eye);
    pickColumn->addLayout(passwordRow);
    m_error = createBackupLine(QString(), pickPage, QStringLiteral("import-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColor(colors.dangerText)));
    pickColumn->addWidget(m_error);
    pickColumn->addWidget(createBackupLine(
        QStringLiteral("需已登录备份所属的同一账号；恢复将覆盖本机该账号当前数据。"), pickPage));
    pickColumn->addStretch(1);
    auto* cancel = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("取消"), pickPage);
    cancel->setObjectName(QStringLiteral("import-cancel"));
    m_check = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("下一步"), pickPage);
    m_check->setObjectName(QStringLiteral("import-check"));
    pickColumn->addLayout(backupButtonRow({cancel, m_check}));

    // preview
    QVBoxLayout* previewColumn = nullptr;
    QWidget* previewPage = addPage(&previewColumn);
    auto* grid = new QGridLayout();
    grid->setColumnMinimumWidth(0, 80);
    grid->setColumnStretch(1, 1);
    // The captions, the object names below and m_rows share one index, and refresh() fills the
    // rows by the same numbers: 0 account, 1 time, 2 meetings, 3 recordings, 4 version. A row
    // added or moved has to change in all four places, along with the loop's bound and the array's
    // size.
    const QString labels[] = {QStringLiteral("备份账号"), QStringLiteral("备份时间"),
                              QStringLiteral("会议数"), QStringLiteral("录音数"), QStringLiteral("备份版本")};
    const QString keys[] = {QStringLiteral("import-preview-account"), QStringLiteral("import-preview-time"),
                            QStringLiteral("import-preview-meetings"),
                            QStringLiteral("import-preview-recordings"),
                            QStringLiteral("import-preview-version")};
    for (int row = 0; row < 5; ++row) {
        QLabel* label = createBackupLine(labels[row], previewPage);
        label->setFixedWidth(80);
        grid->addWidget(label, row, 0);
        m_rows[row] = createBackupLine(QString(), previewPage, keys[row]);
        grid->addWidget(m_rows[row], row, 1);
    }
    previewColumn->addLayout(grid);
    previewColumn->addWidget(
        createBackupWarningBox(QStringLiteral("将覆盖本机当前账号的全部数据（含本机新产生的会议），此操作不可"
                                              "撤销。登录状态不随备份迁移，恢复后需重新登录。"),
                               previewPage));
    auto* back = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("上一步"), previewPage);
    back->setObjectName(QStringLiteral("import-back"));
    // Kept as a member because checkBackup() puts the focus on this button when the preview
    // appears.
    m_back = back;
    // Gives the confirming button the kit's destructive look, to set it apart from the ordinary
    // filled buttons of the other pages.
    kit::AppButtonLook destructive;
    destructive.destructive = true;
    auto* confirm = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("覆盖并恢复"),
                                         previewPage, destructive);
    confirm->setObjectName(QStringLiteral("import-confirm"));
    previewColumn->addLayout(backupButtonRow({back, confirm}));

    // running
    QVBoxLayout* runningColumn = nullptr;
    QWidget* runningPage = addPage(&runningColumn);
    m_bar = createBackupProgressBar(runningPage);
    m_bar->setObjectName(QStringLiteral("import-progress"));
    runningColumn->addWidget(m_bar);
    m_stage = createBackupLine(QString(), runningPage, QStringLiteral("import-stage"));
    runningColumn->addWidget(m_stage);
    runningColumn->addWidget(
        createBackupLine(QStringLiteral("恢复中请勿关闭应用；失败时本机数据不受影响"), runningPage));

    // done
    QVBoxLayout* doneColumn = nullptr;
    QWidget* donePage = addPage(&doneColumn);
    doneColumn->addWidget(new kit::AppIconView(kit::AppIcon::checkCircle, 40, colors.success, donePage), 0,
                          Qt::AlignHCenter);
    m_summary = createBackupLine(QString(), donePage, QStringLiteral("import-summary"));
    doneColumn->addWidget(m_summary);
    doneColumn->addWidget(createBackupLine(QStringLiteral("重启应用后生效，需重新登录"), donePage));
    auto* finish = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("完成"), donePage);
    finish->setObjectName(QStringLiteral("import-close"));
    doneColumn->addLayout(backupButtonRow({finish}));

    // The password's length decides whether 下一步 is enabled, so each edit has to run refresh().
    connect(m_password, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_eye, &QPushButton::clicked, this, [this] {
        m_obscured = !m_obscured;
        refresh();
    });
    connect(m_pickButton, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, pickBackupFile(QPointer<BackupRestoreDialog>(this))); });
    // Repeats the conditions that enable the button. checkBackup() relies on them: a path has been
    // picked, the password is long enough, and no other check is under way.
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_pickedPath && isBackupPasswordLongEnough(m_password->text()) && !m_checking) {
            platform::detach(kTag, checkBackup(QPointer<BackupRestoreDialog>(this)));
        }
    });
    // Enter in the password goes on to the preview, as 下一步 does.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (m_check->isEnabled() && m_check->isVisibleTo(this)) {
            m_check->click();
        }
    });
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    // Path, password and the old preview are kept, so 下一步 can be pressed again at once. The next
    // accepted check replaces the preview.
    connect(back, &QPushButton::clicked, this, [this] {
        m_step = Step::pick;
        refresh();
    });
    connect(confirm, &QPushButton::clicked, this, [this] { startRestore(); });
    connect(finish, &QPushButton::clicked, this, [this] {
        // Copied to a local before close(), so nothing is read from the dialog afterwards. The
        // QPointer turns null if the widget is destroyed during close(), and then no message is
        // shown.
        const QPointer<QWidget> context(m_context);
        close();
        if (context) {
            kit::showAppSuccess(context, QStringLiteral("恢复完成，请重启应用并重新登录"));
        }
    });
}

// Writes the whole state into the widgets of all pages, hidden ones included, so callers need not
// know which page shows what.
void BackupRestoreDialog::refresh()
{
    showStep(static_cast<int>(m_step), {QStringLiteral("从备份恢复"), QStringLiteral("确认恢复"),
                                        QStringLiteral("正在恢复…"), QStringLiteral("恢复完成")});
    m_pickButton->setText(m_pickedPath ? QDir::toNativeSeparators(*m_pickedPath)
                                       : QStringLiteral("选择备份文件（.qsb）"));
    setPasswordsObscured({m_password}, m_obscured);
    m_eye->setText(m_obscured ? QStringLiteral("显示") : QStringLiteral("隐藏"));
    m_error->setVisible(!m_errorText.isEmpty());
    m_error->setText(m_errorText);
    // A running check disables the button, which keeps a second checkBackup() from starting beside
    // the first.
    m_check->setEnabled(m_pickedPath.has_value() && isBackupPasswordLongEnough(m_password->text()) &&
                        !m_checking);
    kit::showButtonBusy(m_check, m_checking, QStringLiteral("下一步"));
    // Until a check has succeeded there is no preview and the rows stay empty. They are on a page
    // that is not reached before m_preview is set.
    if (m_preview) {
        m_rows[0]->setText(backupAccountText(*m_preview));
        m_rows[1]->setText(core::formatDateTime(m_preview->createdAt));
        m_rows[2]->setText(QString::number(m_preview->meetingCount));
        m_rows[3]->setText(QString::number(m_preview->recordingCount));
        m_rows[4]->setText(backupVersionText(*m_preview));
    }
    showBackupProgress(m_bar, m_view.progress);
    m_stage->setText(m_view.stageText);
    // The count comes from the preview, not from the restore stream: a backup previewed with 12
    // meetings ends with 已恢复 12 个会议. Without a preview it would read 0.
    m_summary->setText(QStringLiteral("已恢复 ") + QString::number(m_preview ? m_preview->meetingCount : 0) +
                       QStringLiteral(" 个会议"));
}

void BackupRestoreDialog::startRestore()
{
    // The preview step is set in checkBackup() alone, after the account was matched, so this test
    // keeps a restore from starting without that match. It also stops a second click, which finds
    // the step already at running.
    if (!m_pickedPath || m_step != Step::preview) {
        return;
    }
    m_step = Step::running;
    // Clears what an earlier failed restore left behind, so the bar is indeterminate again and
    // doneSeen is false.
    m_view = BackupProgressView{};
    m_errorText.clear();
    refresh();
    try {
        const std::shared_ptr<BackupService> service = platform::providers().read(backupServiceProvider);
        listenTo(service->restoreBackup(*m_pickedPath, m_password->text()));
    } catch (...) {
        // The step has already changed to running, so a failure to get the service or start the
        // stream must be reported here, or the dialog would stay on its progress page.
        onError(std::current_exception());
    }
}

void BackupRestoreDialog::showDone()
{
    m_step = Step::done;
    refresh();
}

// Returns to the pick page, not to the preview, so a retry passes the password and account checks
// again. The path and password stay filled in.
void BackupRestoreDialog::fail(const QString& errorText)
{
    m_step = Step::pick;
    m_errorText = errorText;
    refresh();
}

// Lets the user choose the file and stores its path. Nothing is opened or checked here; that waits
// for 下一步.
QCoro::Task<void> pickBackupFile(QPointer<BackupRestoreDialog> dialog)
{
    std::optional<QString> chosen;
    try {
        const BackupFilePickFunction pick = backupFilePicker();
        auto picking = pick();
        chosen = co_await picking;
    } catch (...) {
        // A failed picker is only logged: the dialog stays as it was, with any earlier choice in
        // place.
        core::logWarn(kTag,
                      QStringLiteral("open dialog failed: ") + core::describeError(std::current_exception()));
        co_return;
    }
    // The picker may return after the dialog was closed or deleted. A cancelled one gives no path,
    // and the file chosen before is then kept.
    if (!dialog || dialog->m_closed || !chosen) {
        co_return;
    }
    dialog->m_pickedPath = *chosen;
    dialog->refresh();
}

QCoro::Task<void> checkBackup(QPointer<BackupRestoreDialog> dialog)
{
    // No null check is needed yet: the click handler passes a live dialog, and a QCoro task runs
    // at once up to its first suspension. Setting the flag before the wait is what blocks a second
    // check.
    dialog->m_checking = true;
    dialog->m_errorText.clear();
    dialog->refresh();
    // Path and password are copied into the coroutine, so the request does not depend on the
    // dialog's fields while it waits. The shared pointer keeps the service alive for the same
    // time.
    const QString path = dialog->m_pickedPath.value_or(QString());
    const QString password = dialog->m_password->text();
    const std::shared_ptr<BackupService> service = platform::providers().read(backupServiceProvider);
    auto previewing = service->previewBackup(path, password);
    const core::Result<core::BackupPreview> result = co_await previewing;
    if (!dialog || dialog->m_closed) {
        co_return;
    }
    // Cleared before the result is examined, so the refresh() below ends the busy look in each of
    // the three outcomes.
    dialog->m_checking = false;
    if (result.isOk() && !isOfSignedInAccount(result.value())) {
        // Restoring it would put another account's meetings into this one: refused before anything
        // is written.
        core::logWarn(kTag, QStringLiteral("备份属于另一个账号，拒绝恢复"));
        dialog->m_errorText = QStringLiteral("需已登录备份所属的同一账号");
    } else if (result.isOk()) {
        // The preview and the step are set together, so the preview page has its data when
        // refresh() shows it. In the other two outcomes the step stays at pick and the error line
        // appears there.
        dialog->m_preview = result.value();
        dialog->m_step = BackupRestoreDialog::Step::preview;
    } else {
        dialog->m_errorText = core::errorMessageFor(result.error());
    }
    dialog->refresh();
    // Must follow refresh(), which brings up the preview page: a button on a page still hidden
    // could not take the focus.
    if (dialog->m_step == BackupRestoreDialog::Step::preview) {
        // "覆盖并恢复" overwrites the account's data: no bare Enter takes it, the focus starts on
        // the way back.
        dialog->m_back->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace norvale::settings
