#pragma once

// Password backups through the native core: export and restore are streams of progress frames
// (their failures arrive as stream errors), the preview is a guarded request.

#include "core/api/api_port.h"
#include "core/errors/result.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::settings {

class BackupService {
public:
    explicit BackupService(std::shared_ptr<core::ApiPort> port) : m_port(std::move(port)) {}

    platform::Stream<core::BackupProgress>
    exportBackup(const QString& destinationPath, const QString& password, const QString& accountLabel) const;
    platform::Stream<core::BackupProgress> restoreBackup(const QString& filePath,
                                                         const QString& password) const;
    // Through guardApi under the tag "backup", operation "preview".
    QCoro::Task<core::Result<core::BackupPreview>> previewBackup(QString filePath, QString password) const;

private:
    std::shared_ptr<core::ApiPort> m_port;
};

std::shared_ptr<BackupService> makeBackupService(platform::Ref ref);
inline const platform::Provider<std::shared_ptr<BackupService>> backupServiceProvider{
    QStringLiteral("backupServiceProvider"), &makeBackupService};

// From a suggested name to the chosen path, or none when cancelled.
using BackupSavePathFunction = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;
// None: the platform's save dialog for .qsb titled "选择备份文件保存位置".
inline const platform::StateProvider<std::shared_ptr<const BackupSavePathFunction>>
    pickBackupSavePathProvider = platform::stateProvider<std::shared_ptr<const BackupSavePathFunction>>(
        QStringLiteral("pickBackupSavePathProvider"), nullptr);
BackupSavePathFunction backupSavePathPicker();

// The chosen backup file, or none. None held: the platform's open dialog titled "选择备份文件" for .qsb.
using BackupFilePickFunction = std::function<QCoro::Task<std::optional<QString>>()>;
inline const platform::StateProvider<std::shared_ptr<const BackupFilePickFunction>> pickBackupFileProvider =
    platform::stateProvider<std::shared_ptr<const BackupFilePickFunction>>(
        QStringLiteral("pickBackupFileProvider"), nullptr);
BackupFilePickFunction backupFilePicker();

// The platform's open dialog for one existing file with one of `extensions`, on the application's
// window (appHost()), without a nested loop.
QCoro::Task<std::optional<QString>> openSingleFileDialog(QString title, QStringList extensions);

} // namespace norvale::settings
