/*
 * Stretches the radio button across its column and accepts presses over its full rectangle,
 * including the blank space after the text.
 */
#include "settings/settings_radio_row.h"

namespace norvale::settings {

SettingsRadioRow::SettingsRadioRow(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

bool SettingsRadioRow::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace norvale::settings
