#pragma once

class QString;
class QWidget;

namespace norvale::kit {

// Tells a screen reader at once about a line that has just appeared (an error under a form, a snack
// bar): an alert event from `line`, whose text (or accessible name) is what it reads out.
void announceAlert(QWidget* line);

// Tells a screen reader `text` without moving the keyboard focus (a new line of the live
// transcript): the window's announcer, a notification it reads when it shows, shows it.
void announceNotification(QWidget* context, const QString& text);

} // namespace norvale::kit
