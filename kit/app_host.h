#pragma once

#include <QPointer>
#include <QWidget>

namespace norvale::kit {

// The top-level widget that shows snackbars and dialogs for code that has no widget of its own at
// hand (a controller, a tray action, a timer). The app root registers its window once it shows the
// routed application; until then, and after that window is gone, appHost() is null and such
// snackbars and dialogs are dropped with a log line.
void registerAppHost(QWidget* host);

// The registered host, or null when none is registered or it was destroyed.
QPointer<QWidget> appHost();

} // namespace norvale::kit
