#pragma once

#include <QRadioButton>

namespace norvale::settings {

// One choice of a settings radio group: the whole row is the target, not only the dot and its label.
class SettingsRadioRow : public QRadioButton {
    Q_OBJECT
public:
    explicit SettingsRadioRow(const QString& text, QWidget* parent = nullptr);

protected:
    bool hitButton(const QPoint& pos) const override;
};

} // namespace norvale::settings
