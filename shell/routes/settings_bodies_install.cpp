/*
 * Registers a builder for the account section's body with the settings module, so that the section
 * shows a sign-out button. The install function hands over a function pointer; the widgets are
 * built when the factory is called.
 */
#include "shell/routes/settings_bodies_install.h"

#include "platform/async/detach.h"
#include "settings/settings_section_bodies.h"
#include "shell/signout/logout.h"
#include "shell/ui/app_buttons.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::shell {

namespace {

// The account section until its own body lands: the sign-out row only.
QWidget* accountSectionStopGap(const settings::SettingsSectionView&, QWidget* parent)
{
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("settings-account-body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    AppButtonLook look;
    look.destructive = true;
    QPushButton* logoutRow =
        createAppButton(AppButtonStyle::outlined, QStringLiteral("退出登录"), body, look);
    logoutRow->setObjectName(QStringLiteral("settings-logout"));
    QObject::connect(logoutRow, &QPushButton::clicked, logoutRow, [logoutRow] {
        // The sign-out runs detached and may outlast the button; the QPointer then reads null
        // instead of dangling.
        platform::detach(QStringLiteral("auth"), logout(QPointer<QWidget>(logoutRow)));
    });
    column->addWidget(logoutRow, 0, Qt::AlignLeft);
    return body;
}

} // namespace

void installSettingsSectionBodies()
{
    // Repeated calls do nothing, so a factory set for this section after the first call is not
    // overwritten by a later one.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    settings::setSettingsSectionBodyFactory(settings::SettingsBody::account, &accountSectionStopGap);
}

} // namespace norvale::shell
