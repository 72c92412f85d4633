#pragma once

// The about section: product and version, the support mailbox, the legal documents and the
// diagnostics package. Also the data section's device migration card.

#include <QWidget>

namespace norvale::settings {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
};

// The bodies for the settings shell.
QWidget* buildAboutSectionBody(QWidget* parent);
// The data section's card "设备迁移" (the recordings card comes from the shell's side).
QWidget* buildDataMigrationCard(QWidget* parent);

} // namespace norvale::settings
