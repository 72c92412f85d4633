#pragma once

// The device migration page (/settings/migration): export a password backup, or restore one.

#include <QWidget>

namespace norvale::settings {

class DeviceMigrationPage : public QWidget {
    Q_OBJECT
public:
    explicit DeviceMigrationPage(QWidget* parent = nullptr);
};

} // namespace norvale::settings
