#pragma once

class QWidget;

namespace norvale::platform {

// Marks `field` as where the focus goes when the page holding it opens (a form's first field).
void markStartFocus(QWidget* field);

// Moves the focus to the marked field inside `page` that can take it now; false when there is none.
// The router does this when it shows a page; a page that changes its content in place, too.
bool focusStartField(QWidget* page);

// Where the keyboard focus is in `widget`'s window, whether or not the window is the active one.
QWidget* focusInWindowOf(const QWidget* widget);

} // namespace norvale::platform
