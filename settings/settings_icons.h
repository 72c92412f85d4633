#pragma once

#include "kit/app_icons.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

namespace norvale::settings {

// The icons of the settings pages, drawn in code on a 24-unit grid.
enum class SettingsIcon {
    sliders,      // three tracks with a knob each
    folderCopy,   // two folders, one behind the other
    shield,       // a shield outline
    feedback,     // a speech bubble with an exclamation mark
    info,         // a ring with an "i"
    network,      // a globe
    audioFile,    // a page with a note
    download,     // an arrow down onto a tray
    remove,       // a bin
    autoDelete,   // a bin with a small clock
    back,         // an arrow pointing left
    chevronRight, // an angle pointing right
};

void paintSettingsIcon(QPainter& painter, const QRectF& rect, SettingsIcon icon, const QColor& color);
QIcon settingsIcon(SettingsIcon icon, const QColor& color, int size);

// A fixed-size widget that shows one icon.
class SettingsIconView : public shell::PaintedIconView {
    Q_OBJECT
public:
    SettingsIconView(SettingsIcon icon, int size, const QColor& color, QWidget* parent = nullptr);

    SettingsIcon icon() const { return m_icon; }

private:
    SettingsIcon m_icon;
};

} // namespace norvale::settings
