#pragma once

// Small pieces the two backup dialogs share: a password input, the progress bar, the warning box,
// and opening a dialog body in the kit's overlay that a click beside it does not close.

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace norvale::kit {
class DialogCard;
class ModalOverlay;
} // namespace norvale::kit

namespace norvale::settings {

// A password input: hidden as "•", no prediction, marked sensitive; its text is taken as typed.
QLineEdit* createBackupPasswordInput(const QString& key, const QString& label, QWidget* parent);
// The input in the kit's field look, for the layout in its place.
QWidget* framedBackupInput(QLineEdit* input);
// Shows or hides the text of each input.
void setPasswordsObscured(std::initializer_list<QLineEdit*> inputs, bool obscured);

// A bar that is indeterminate at 0 and otherwise shows `progress` (0..1).
QProgressBar* createBackupProgressBar(QWidget* parent);
void showBackupProgress(QProgressBar* bar, double progress);

// A tinted box with a warning text.
QFrame* createBackupWarningBox(const QString& text, QWidget* parent);

// A label for one line of dialog text (plain text, wrapped).
QLabel* createBackupLine(const QString& text, QWidget* parent, const QString& key = QString());

// Puts `body` in a dialog card titled `title` inside a modal overlay over the window of `context`
// and opens it. A click beside the card and Escape are ignored. Returns the overlay.
kit::ModalOverlay* openBackupDialog(QWidget* context, const QString& title, QWidget* body,
                                    kit::DialogCard** cardOut);

} // namespace norvale::settings
