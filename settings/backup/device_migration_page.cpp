/*
 * Builds the device migration page once, in its constructor: an app bar that stays in place, and
 * below it a scrolling column with an export tile, a restore tile and a note. The page keeps no
 * state of its own; a tile's action opens the matching dialog and passes it the page.
 */
#include "settings/backup/device_migration_page.h"

#include "kit/app_theme.h"
#include "settings/account/section_pieces.h"
#include "settings/backup/backup_export_dialog.h"
#include "settings/backup/backup_restore_dialog.h"
#include "settings/settings_app_bar.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::settings {

DeviceMigrationPage::DeviceMigrationPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-device-migration"));
    setAutoFillBackground(true);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    // No margins here, so the app bar and the scroll area reach the page's edges; the padding
    // belongs to the column inside.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        createSettingsAppBar(QStringLiteral("设备迁移"), QStringLiteral("settings-app-bar-back"), this));

    auto* scroll = new QScrollArea(this);
    // Lets the content follow the viewport's width, which the wrapped note needs to fold in a
    // narrow window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kit::applySlimScrollBar(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);

    column->addWidget(createMigrationTile(
        QStringLiteral("migration-export"), kit::AppIcon::upload, colors.infoText, colors.infoBackground,
        QStringLiteral("导出备份"),
        QStringLiteral(
            "将全部会议数据与录音打包为加密备份文件（.qsb），\n用于换设备或灾备。密码是备份文件的唯一防线。"),
        [this] { BackupExportDialog::open(this); }, content));
    column->addWidget(createMigrationTile(
        QStringLiteral("migration-import"), kit::AppIcon::download, colors.successText,
        colors.successBackground, QStringLiteral("从备份恢复"),
        QStringLiteral("在新设备导入备份（需已登录同一账号）。\n导入将覆盖本机当前账号数据，操作前请确认。"),
        [this] { BackupRestoreDialog::open(this); }, content));
    QLabel* note =
        kit::createPlainLabel(QStringLiteral("备份文件包含全部数据的明文（密码加密保护），请妥善保管；\n密"
                                             "钥与密码不上传云端，丢失密码无法恢复备份。"),
                              theme.font(12), colors.secondaryText, content);
    note->setAlignment(Qt::AlignHCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    // Takes up spare height so that the tiles stay at the top of a tall window.
    column->addStretch(1);
    // Done once the column is filled: the scroll area takes ownership of the content and sizes it
    // by its layout.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

} // namespace norvale::settings
