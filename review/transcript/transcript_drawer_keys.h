#pragma once

// The page keys of the main-pane transcript drawer: Ctrl+F (or Meta+F) opens the find bar, Ctrl+Z
// (or Meta+Z) undoes when no text field has the focus, Escape closes the find bar. An Escape the
// drawer does not take goes to `onEscape`, the page's own handling.

#include <functional>

class QWidget;

namespace norvale::review {

class TranscriptDrawer;

void installTranscriptDrawerKeys(QWidget* page, TranscriptDrawer* drawer,
                                 std::function<void()> onEscape = {});

} // namespace norvale::review
