#pragma once

class QWidget;

namespace norvale::kit {

// Tells a screen reader at once about a line that has just appeared (an error under a form, a snack
// bar): an alert event from `line`, whose text (or accessible name) is what it reads out.
void announceAlert(QWidget* line);

} // namespace norvale::kit
