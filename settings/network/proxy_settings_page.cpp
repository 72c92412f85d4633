/*
 * Lays out a fixed app bar above a scroll area that holds the proxy form, with the stretch factor
 * giving the scroll area all the height the bar leaves.
 */
#include "settings/network/proxy_settings_page.h"

#include "kit/app_theme.h"
#include "settings/settings_app_bar.h"
#include "shared/network/proxy_settings_panel.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::settings {

ProxySettingsPage::ProxySettingsPage(QWidget* parent) : QWidget(parent), m_panel(nullptr)
{
    setObjectName(QStringLiteral("page-proxy-settings"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        createSettingsAppBar(QStringLiteral("网络代理"), QStringLiteral("proxy-settings-back"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the list follow the viewport's width. In a 1000 px viewport the margins leave 952 px,
    // of which the panel takes at most 720.
    scroll->setWidgetResizable(true);
    kit::applySlimScrollBar(scroll);
    auto* list = new QWidget(scroll);
    auto* padded = new QVBoxLayout(list);
    padded->setContentsMargins(24, 16, 24, 24);
    m_panel = new shared::ProxySettingsPanel(list);
    m_panel->setMaximumWidth(720);
    padded->addWidget(m_panel);
    // Takes up spare height below the panel, so a short form stays at the top.
    padded->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

} // namespace norvale::settings
