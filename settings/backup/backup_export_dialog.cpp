#include "settings/backup/backup_export_dialog.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "settings/backup/backup_dialog_parts.h"
#include "settings/backup/backup_service.h"
#include "shell/storage/app_storage.h"
#include "shell/ui/app_buttons.h"
#include "shell/ui/app_icons.h"
#include "shell/ui/app_theme.h"
#include "shell/ui/dialog_card.h"
#include "shell/ui/modal_overlay.h"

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

QString describe(std::exception_ptr error)
{
    return core::describeError(error);
}

} // namespace

BackupExportDialog* BackupExportDialog::open(QWidget* context)
{
    auto* dialog = new BackupExportDialog(context);
    dialog->m_overlay = openBackupDialog(context, QStringLiteral("导出备份"), dialog, &dialog->m_card);
    dialog->m_card->setObjectName(QStringLiteral("backup-export-dialog"));
    dialog->m_password->setFocus();
    return dialog;
}

BackupExportDialog::BackupExportDialog(QWidget* context) : QWidget(context)
{
    build();
    refresh();
}

void BackupExportDialog::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);
    const shell::AppColors& colors = shell::appColorsOf(this);

    // password
    auto* passwordPage = new QWidget(m_pages);
    auto* passwordColumn = new QVBoxLayout(passwordPage);
    passwordColumn->setContentsMargins(0, 0, 0, 0);
    passwordColumn->setSpacing(10);
    passwordColumn->addWidget(createBackupLine(
        QStringLiteral("备份包含全部会议、转写、纪要、热词库与录音（明文数据经密码加密）。"), passwordPage));
    auto* passwordRow = new QHBoxLayout();
    m_password = createBackupPasswordInput(QStringLiteral("export-pw1"),
                                           QStringLiteral("备份密码（至少 8 位）"), passwordPage);
    m_eye = shell::createAppButton(shell::AppButtonStyle::text, QStringLiteral("显示"), passwordPage);
    m_eye->setObjectName(QStringLiteral("export-pw-visibility"));
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_eye);
    passwordColumn->addLayout(passwordRow);
    m_confirm =
        createBackupPasswordInput(QStringLiteral("export-pw2"), QStringLiteral("确认密码"), passwordPage);
    passwordColumn->addWidget(m_confirm);
    m_mismatch =
        createBackupLine(QStringLiteral("两次输入不一致"), passwordPage, QStringLiteral("export-mismatch"));
    m_mismatch->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(colors.dangerText)));
    passwordColumn->addWidget(m_mismatch);
    m_error = createBackupLine(QString(), passwordPage, QStringLiteral("export-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(colors.dangerText)));
    passwordColumn->addWidget(m_error);
    passwordColumn->addWidget(createBackupLine(
        QStringLiteral("请牢记密码：密码丢失则备份无法恢复，且不上传任何云端。"), passwordPage));
    auto* passwordButtons = new QHBoxLayout();
    passwordButtons->addStretch(1);
    auto* cancel = shell::createAppButton(shell::AppButtonStyle::text, QStringLiteral("取消"), passwordPage);
    cancel->setObjectName(QStringLiteral("export-cancel"));
    m_start = shell::createAppButton(shell::AppButtonStyle::filled, QStringLiteral("导出"), passwordPage);
    m_start->setObjectName(QStringLiteral("export-start"));
    passwordButtons->addWidget(cancel);
    passwordButtons->addWidget(m_start);
    passwordColumn->addLayout(passwordButtons);
    m_pages->addWidget(passwordPage);

    // running
    auto* runningPage = new QWidget(m_pages);
    auto* runningColumn = new QVBoxLayout(runningPage);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    runningColumn->setSpacing(10);
    m_bar = createBackupProgressBar(runningPage);
    m_bar->setObjectName(QStringLiteral("export-progress"));
    runningColumn->addWidget(m_bar);
    m_stage = createBackupLine(QString(), runningPage, QStringLiteral("export-stage"));
    runningColumn->addWidget(m_stage);
    runningColumn->addWidget(createBackupLine(QStringLiteral("导出中请勿关闭应用或开始会议"), runningPage));
    m_pages->addWidget(runningPage);

    // done
    auto* donePage = new QWidget(m_pages);
    auto* doneColumn = new QVBoxLayout(donePage);
    doneColumn->setContentsMargins(0, 0, 0, 0);
    doneColumn->setSpacing(10);
    doneColumn->addWidget(new shell::AppIconView(shell::AppIcon::checkCircle, 40, colors.success, donePage),
                          0, Qt::AlignHCenter);
    doneColumn->addWidget(createBackupLine(QStringLiteral("备份文件已保存"), donePage));
    m_savedPathLabel = createBackupLine(QString(), donePage, QStringLiteral("export-saved-path"));
    doneColumn->addWidget(m_savedPathLabel);
    doneColumn->addWidget(createBackupWarningBox(
        QStringLiteral("备份文件含全部数据的密码加密副本，请妥善保管：\n"
                       "· 勿放入网盘/云同步目录（OneDrive、iCloud、坚果云等），避免随账号泄露\n"
                       "· 备份文件与密码分开保管，两者同失或密码遗忘均无法恢复\n"
                       "· 换设备传输建议 U 盘或局域网直连"),
        donePage));
    auto* doneButtons = new QHBoxLayout();
    doneButtons->addStretch(1);
    auto* finish = shell::createAppButton(shell::AppButtonStyle::filled, QStringLiteral("完成"), donePage);
    finish->setObjectName(QStringLiteral("export-close"));
    doneButtons->addWidget(finish);
    doneColumn->addLayout(doneButtons);
    m_pages->addWidget(donePage);

    // The confirmation follows the password directly; the eye button comes after both.
    setTabOrder(m_password, m_confirm);
    setTabOrder(m_confirm, m_eye);
    connect(m_password, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_confirm, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_eye, &QPushButton::clicked, this, [this] {
        m_obscured = !m_obscured;
        refresh();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(finish, &QPushButton::clicked, this, [this] { close(); });
    connect(m_start, &QPushButton::clicked, this, [this] { startExport(); });
}

void BackupExportDialog::refresh()
{
    static const QString titles[] = {QStringLiteral("导出备份"), QStringLiteral("正在导出…"),
                                     QStringLiteral("导出完成")};
    m_pages->setCurrentIndex(static_cast<int>(m_step));
    if (m_card != nullptr) {
        m_card->titleLabel()->setText(titles[static_cast<int>(m_step)]);
    }
    setPasswordsObscured({m_password, m_confirm}, m_obscured);
    m_eye->setText(m_obscured ? QStringLiteral("显示") : QStringLiteral("隐藏"));
    const QString password = m_password->text();
    const QString confirmation = m_confirm->text();
    m_mismatch->setVisible(!confirmation.isEmpty() && confirmation != password);
    m_error->setVisible(!m_errorText.isEmpty());
    m_error->setText(m_errorText);
    m_start->setEnabled(isExportPasswordValid(password, confirmation));
    showBackupProgress(m_bar, m_view.progress);
    m_stage->setText(m_view.stageText);
    m_savedPathLabel->setText(m_savedPath);
}

void BackupExportDialog::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_subscription.cancel();
    if (m_overlay) {
        m_overlay->dismiss();
    }
}

void BackupExportDialog::startExport()
{
    if (!isExportPasswordValid(m_password->text(), m_confirm->text())) {
        return;
    }
    platform::detach(kTag, exportBackupWithDialog(QPointer<BackupExportDialog>(this)));
}

void BackupExportDialog::listenTo(platform::Stream<core::BackupProgress> stream)
{
    m_subscription.cancel();
    m_subscription = stream.listen([this](const core::BackupProgress& frame) { onFrame(frame); },
                                   [this](std::exception_ptr error) { onError(error); }, [this] { onEnd(); });
}

void BackupExportDialog::onFrame(const core::BackupProgress& frame)
{
    if (m_closed) {
        return;
    }
    m_view = applyBackupFrame(m_view, frame, BackupDirection::exportBackup);
    refresh();
}

void BackupExportDialog::onError(std::exception_ptr error)
{
    core::logWarn(kTag, QStringLiteral("导出流失败: ") + describe(error));
    if (m_closed) {
        return;
    }
    m_subscription.cancel();
    backToPassword(backupStreamErrorText(error, BackupDirection::exportBackup));
}

void BackupExportDialog::onEnd()
{
    if (m_closed || m_step != Step::running) {
        return;
    }
    if (m_view.doneSeen) {
        m_step = Step::done;
        refresh();
        return;
    }
    core::logWarn(kTag, QStringLiteral("导出流无成功信号结束（未收到 done 帧），按失败处理"));
    backToPassword(QStringLiteral("导出未完成，请重试"));
}

void BackupExportDialog::backToPassword(const QString& errorText)
{
    m_step = Step::password;
    m_errorText = errorText;
    refresh();
}

QCoro::Task<void> exportBackupWithDialog(QPointer<BackupExportDialog> dialog)
{
    const QString suggested = backupFileName(platform::appClock().now().toLocalTime().date());
    std::optional<QString> path;
    try {
        const BackupSavePathFunction pick = backupSavePathPicker();
        auto picking = pick(suggested);
        path = co_await picking;
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("save dialog failed: ") + describe(std::current_exception()));
        if (dialog && !dialog->m_closed) {
            dialog->backToPassword(QStringLiteral("导出失败，请重试"));
        }
        co_return;
    }
    if (!dialog || dialog->m_closed || !path || dialog->m_step != BackupExportDialog::Step::password) {
        co_return;
    }
    dialog->m_step = BackupExportDialog::Step::running;
    dialog->m_savedPath = *path;
    dialog->m_errorText.clear();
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
