/*
 * Builds the header row of a standalone settings page, with a back button and a heading that takes
 * the remaining width. It keeps no state: the button asks the router for the current situation at
 * each click.
 */
#include "settings/settings_app_bar.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "platform/router/router_provider.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace norvale::settings {

QWidget* createSettingsAppBar(const QString& title, const QString& backKey, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("settings-app-bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 24, 8);
    row->setSpacing(8);
    kit::AppButtonLook look;
    look.horizontalPadding = 8;
    look.foreground = theme.scheme.onSurface;
    // The button has no text, only an icon, so the tooltip and accessible name below are what tell
    // users and screen readers its purpose.
    QPushButton* back = kit::createAppButton(kit::AppButtonStyle::text, QString(), bar, look);
    back->setObjectName(backKey);
    back->setToolTip(QStringLiteral("返回"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setIcon(kit::appIcon(kit::AppIcon::arrowBack, theme.scheme.onSurface, 22));
    back->setIconSize(QSize(22, 22));
    QObject::connect(back, &QPushButton::clicked, back, [] {
        auto router = platform::providers().read(platform::routerProvider);
        // canPop() is false when the page was opened directly, with no page beneath it; the fixed
        // location then gives the button somewhere to go.
        if (router->canPop()) {
            router->pop();
        } else {
            router->go(shell::locations::settingsGeneral);
        }
    });
    row->addWidget(back);
    QLabel* heading =
        kit::createPlainLabel(title, theme.font(18, QFont::DemiBold), theme.scheme.onSurface, bar);
    heading->setObjectName(QStringLiteral("settings-app-bar-title"));
    row->addWidget(heading, 1);
    return bar;
}

} // namespace norvale::settings
