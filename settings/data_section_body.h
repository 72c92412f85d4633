#pragma once

#include "platform/async/stream.h"

#include <QWidget>

namespace norvale::settings {

class SettingsSwitchRow;

// The card "录音本地备份": the backup switch (settings-recording-enabled), usable once the settings
// have loaded, and the row to recordings management (settings-recording-management).
class RecordingBackupCard : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBackupCard(QWidget* parent = nullptr);

private:
    void refresh();

    SettingsSwitchRow* m_switch = nullptr;
    platform::Subscription m_viewWatch;
    platform::Subscription m_loadWatch;
};

// The body of the data section: the recording backup card and the device migration card.
QWidget* buildDataSectionBody(QWidget* parent);

} // namespace norvale::settings
