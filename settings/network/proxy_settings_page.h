#pragma once

#include <QWidget>

namespace norvale::shared {
class ProxySettingsPanel;
} // namespace norvale::shared

namespace norvale::settings {

// /settings/network (key page-proxy-settings): the bar "网络代理" with its back button
// (proxy-settings-back) over the proxy form, padded and scrolling.
class ProxySettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit ProxySettingsPage(QWidget* parent = nullptr);

    shared::ProxySettingsPanel* panel() const { return m_panel; }

private:
    shared::ProxySettingsPanel* m_panel;
};

} // namespace norvale::settings
