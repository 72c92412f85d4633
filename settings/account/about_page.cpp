/*
 * Builds a settings page as a column of cards, all in the constructor, plus a separate card for
 * moving data to another device. The page keeps no state of its own: the tiles for documents and
 * migration push a settings location, and the diagnostics tile starts a detached task. Two free
 * functions hand the finished widgets to the caller's parent widget.
 */
#include "settings/account/about_page.h"

#include "core/usage/usage_events.h"
#include "kit/app_theme.h"
#include "platform/async/detach.h"
#include "settings/account/account_hooks.h"
#include "settings/account/section_pieces.h"
#include "settings/diagnostics/export_diagnostics.h"
#include "shell/auth/consent.h"
#include "shell/navigation/app_locations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace norvale::settings {

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-about-body"));
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* product = new QWidget(this);
    auto* productColumn = new QVBoxLayout(product);
    productColumn->setContentsMargins(16, 14, 16, 14);
    productColumn->setSpacing(6);
    // The version constant is read as Latin-1, so it must not hold characters outside that set.
    productColumn->addWidget(
        kit::createPlainLabel(QStringLiteral("Norvale v") + QString::fromLatin1(core::kAppVersion),
                              theme.font(16, QFont::DemiBold), colors.text, product));
    productColumn->addWidget(kit::createPlainLabel(QStringLiteral("隐私优先的智能会议助手"), theme.font(13),
                                                   colors.secondaryText, product));
    QLabel* mail = kit::createPlainLabel(QStringLiteral("反馈邮箱：") + shell::kSupportMailbox,
                                         theme.font(13), colors.secondaryText, product);
    mail->setObjectName(QStringLiteral("settings-about-mailbox"));
    // Lets the user select the address with the mouse and copy it into a mail program.
    mail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    productColumn->addWidget(mail);
    column->addWidget(createSectionCard(std::nullopt, std::nullopt, {product}, this));

    // These handlers capture nothing, so they do not depend on the page; each only names the
    // location to open.
    column->addWidget(
        createSectionCard(std::nullopt, std::nullopt,
                          {createSectionTile(
                               QStringLiteral("settings-terms"), kit::AppIcon::document,
                               QStringLiteral("服务条款"), QStringLiteral("服务使用约定与责任说明（V1.5）"),
                               [] { pushSettingsLocation(shell::locations::terms); }, this),
                           createSectionTile(
                               QStringLiteral("settings-privacy-policy"), kit::AppIcon::privacy,
                               QStringLiteral("隐私政策"), QStringLiteral("查看我们如何处理你的数据（V1.9）"),
                               [] { pushSettingsLocation(shell::locations::privacy); }, this)},
                          this));
    column->addWidget(createSectionCard(
        std::nullopt, std::nullopt,
        {createSectionTile(
            QStringLiteral("settings-diagnostics-export"), kit::AppIcon::bugReport,
            QStringLiteral("导出诊断包"),
            QStringLiteral("打包运行日志与系统信息，用于问题排查（不含音频/转写）"),
            [this] {
                // The export runs on after the click returns and may outlast the page. The
                // QPointer turns null when the page is destroyed, where a plain `this` would
                // dangle.
                platform::detach(QStringLiteral("diagnostics"), exportDiagnostics(QPointer<QWidget>(this)));
            },
            this)},
        this));
    // Takes up the spare height, so the cards keep their own height at the top instead of being
    // spread over the page.
    column->addStretch(1);
}

QWidget* buildAboutSectionBody(QWidget* parent)
{
    return new AboutPage(parent);
}

// Unlike the cards of the page above, this one has a title. Card and tile get the same `parent`,
// and the click handler captures nothing, so no page object has to exist behind it.
QWidget* buildDataMigrationCard(QWidget* parent)
{
    QWidget* card = createSectionCard(
        QStringLiteral("设备迁移"), std::nullopt,
        {createSectionTile(
            QStringLiteral("settings-device-migration"), kit::AppIcon::swapVert, QStringLiteral("设备迁移"),
            QStringLiteral("导出加密备份到新设备，或从备份恢复数据"),
            [] { pushSettingsLocation(shell::locations::settingsMigration); }, parent)},
        parent);
    card->setObjectName(QStringLiteral("settings-data-migration-card"));
    return card;
}

} // namespace norvale::settings
