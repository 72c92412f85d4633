// Desktop notifications on Windows: the tray icon's balloon (QSystemTrayIcon::showMessage), which
// the system shows as its own notification under the program's icon.
#include "platform/desktop/tray_backend.h"

#include <stdexcept>

namespace norvale::platform {

namespace {

constexpr int kBalloonTimeoutMs = 60000;

class BalloonDesktopNotifier final : public DesktopNotifier {
public:
    // The balloon names the program through its tray icon: nothing to register.
    void setup(const QString&) override {}

    void show(const QString&, const QString& title, const QString& body) override
    {
        if (!trayBackend().showMessage(title, body, kBalloonTimeoutMs)) {
            throw std::runtime_error("tray balloons are not available");
        }
    }

    // A balloon closes after its own time-out or when the user dismisses it.
    void close(const QString&) override {}
};

} // namespace

DesktopNotifier& systemDesktopNotifier()
{
    static BalloonDesktopNotifier real;
    return real;
}

} // namespace norvale::platform
