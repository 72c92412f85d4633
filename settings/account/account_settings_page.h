#pragma once

// The account and privacy section: the cloud and statistics switches, the reset of the anonymous
// id, sign-out and the way into account deletion. It keeps no state of its own.

#include "platform/async/stream.h"

#include <QWidget>

class QLabel;

namespace norvale::kit {
class AppSwitch;
} // namespace norvale::kit

namespace norvale::settings {

class AccountSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountSettingsPage(QWidget* parent = nullptr);

private:
    void refresh();

    QLabel* m_cloudCardSubtitle = nullptr;
    kit::AppSwitch* m_cloud = nullptr;
    QLabel* m_cloudSubtitle = nullptr;
    kit::AppSwitch* m_stats = nullptr;
    QLabel* m_statsSubtitle = nullptr;
    platform::Subscription m_viewSub;
    platform::Subscription m_loadSub;
    platform::Subscription m_meetingSub;
    platform::Subscription m_busySub;
};

// The body of the account section, for the settings shell.
QWidget* buildAccountSectionBody(QWidget* parent);

} // namespace norvale::settings
