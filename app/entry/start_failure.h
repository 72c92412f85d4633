#pragma once

// The page a start that cannot reach the native core shows in the host's window: why, in Chinese
// words, and where the details went; ending it ends the program with exit code 1.

#include <QString>

#include <exception>

class QMainWindow;

namespace norvale::app {

// The exit code of a start that failed.
inline constexpr int kStartFailedExitCode = 1;

// What the page says of `error`: the library it could not use (its path with the system's
// separators) and why, in Chinese; no loader words, no stack (those go to crash.log).
QString startFailureReason(std::exception_ptr error);

// Fills `window` with the page: the reason above, the folder of crash.log, and "退出". The button
// and every close of the window end the event loop with kStartFailedExitCode.
void showStartFailure(QMainWindow* window, std::exception_ptr error);

} // namespace norvale::app
