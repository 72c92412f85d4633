/*
 * Runs password backups and picks the files for them. The service forwards to the native port;
 * only the preview goes through guardApi, so its caller awaits a Result while export and restore
 * hand back a stream. The pickers return the function held in a provider when there is one, else a
 * dialog coroutine from here, and both dialogs answer with a path or none.
 */
#include "settings/backup/backup_service.h"

#include "core/api/api_providers.h"
#include "core/errors/guard_api.h"
#include "core/utils/file_dialog.h"
#include "core/utils/save_file_dialog.h"
#include "kit/app_host.h"

#include <QFileDialog>

namespace norvale::settings {

namespace {

QCoro::Task<std::optional<QString>> saveBackupDialog(QString suggestedName)
{
    auto dialog =
        core::saveFileDialog({QStringLiteral("qsb")}, QStringLiteral("选择备份文件保存位置"), suggestedName);
    std::optional<QString> path = co_await dialog;
    co_return path;
}

QCoro::Task<std::optional<QString>> openBackupDialog()
{
    auto dialog = openSingleFileDialog(QStringLiteral("选择备份文件"), {QStringLiteral("qsb")});
    std::optional<QString> path = co_await dialog;
    co_return path;
}

} // namespace

// The port takes the password before the path. Both are QString, so a swapped pair would still
// compile.
platform::Stream<core::BackupProgress> BackupService::exportBackup(const QString& destinationPath,
                                                                   const QString& password,
                                                                   const QString& accountLabel) const
{
    return m_port->exportBackup(password, destinationPath, accountLabel);
}

platform::Stream<core::BackupProgress> BackupService::restoreBackup(const QString& filePath,
                                                                    const QString& password) const
{
    return m_port->restoreBackup(filePath, password);
}

QCoro::Task<core::Result<core::BackupPreview>> BackupService::previewBackup(QString filePath,
                                                                            QString password) const
{
    // The lambda below holds its own copies of the port and both strings, so the request does not
    // depend on this service while it is pending.
    auto port = m_port;
    auto guarded =
        core::guardApi(QStringLiteral("backup"), QStringLiteral("preview"),
                       [port, filePath, password]() { return port->previewBackup(filePath, password); });
    core::Result<core::BackupPreview> result = co_await guarded;
    co_return result;
}

std::shared_ptr<BackupService> makeBackupService(platform::Ref ref)
{
    return core::serviceOverPort<BackupService>(ref);
}

BackupSavePathFunction backupSavePathPicker()
{
    const auto held = platform::providers().read(pickBackupSavePathProvider);
    // Tests the pointer first and then the function in it: a null pointer and an empty
    // std::function both lead to the built-in dialog. The provider is read on each call, so a
    // replacement counts from the next call on.
    return held && *held ? *held : BackupSavePathFunction(&saveBackupDialog);
}

BackupFilePickFunction backupFilePicker()
{
    const auto held = platform::providers().read(pickBackupFileProvider);
    return held && *held ? *held : BackupFilePickFunction(&openBackupDialog);
}

QCoro::Task<std::optional<QString>> openSingleFileDialog(QString title, QStringList extensions)
{
    // On the application's window: modal to it and centred on it.
    auto* dialog = core::newFileDialog(kit::appHost(), title, core::fileKindOf(extensions));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    // "qsb" alone gives "(*.qsb)"; two extensions a and b would give "(*.a *.b)".
    dialog->setNameFilter(QStringLiteral("(") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    const QStringList chosen = co_await core::chosenFiles(dialog);
    // An empty list and an empty first name both count as no choice.
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

} // namespace norvale::settings
