#pragma once

class QMainWindow;

namespace norvale::app {

// The test-mode environment variable: when set, a start that cannot reach the native core returns
// its exit code at once instead of showing the reason in a window.
inline constexpr auto kTestModeVariable = "NORVALE_TEST_MODE";

// Installs the handlers of uncaught errors: the uncaught-error hook (detached tasks, streams
// without an error listener) as ZONE_ERROR, Qt's own critical and fatal reports as FRAMEWORK_ERROR
// (the previous message handler still prints them), and the crash writer's usage event. Once per
// process; later calls do nothing.
void installUncaughtErrorHandlers();

// Starts the application in the host's `window`: the handlers above, Qt's own texts in Chinese,
// the native-core bindings (once), the window's title bar style and sizes through windowManager(),
// then the app root.
// Returns 0 when the application runs (or shows why it could not start; closing that window ends
// the event loop with exit code 1), and 1 when the start failed at once in test mode.
int startApplication(QMainWindow* window);

} // namespace norvale::app
