#pragma once

// The X screen a program under wine draws on, as the test reads it: wine gives each top-level
// window of a Windows program an X window named by its title, and the pixels on the screen are
// what the user sees. Only meaningful inside wine_test.sh's screen (DISPLAY set by xvfb-run).

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

namespace norvale::e2e {

struct XWindow {
    QString id;      // "0x600001"
    QString name;    // the title; empty for a window without one
    QString program; // the X class: the Windows program's file name, lower case
    QRect rect;      // on the screen
    bool viewable = false;
};

// The top-level X windows, from the top of the stacking order down, with whether each is shown.
QList<XWindow> xWindows();
// The first shown window named `name`; an empty id when none is.
XWindow shownXWindow(const QString& name);

// Asks `holds` every 200 ms until it is true or `timeoutMs` have gone; whether it came true. What
// is on the X screen changes without the test's event loop.
bool pollUntil(const std::function<bool()>& holds, int timeoutMs = 30000);

// Waits for a shown window named `name` (a dialog by its title); whether one came.
bool waitForShownXWindow(const QString& name, int timeoutMs = 30000);

// The whole screen as it is now; a null image when it cannot be read.
QImage grabXScreen();
// Saves the whole screen as windows-x-<name>.png beside the driver's screens, once it has settled.
void saveXScreen(const QString& name);

// Brings the window with that id above the others, as a user's click on it would.
bool xRaise(const QString& id);

// A button press and release of the pointer at `at` on the screen (1 left, 3 right).
bool xClick(QPoint at, int button);

} // namespace norvale::e2e
