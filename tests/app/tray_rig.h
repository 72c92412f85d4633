/*
 * Gives a test a tray controller whose surroundings are all recorded or driven by hand. While a
 * rig lives, its fakes stand in the process-wide slots for the tray, the notifier and the window,
 * and its destructor puts the earlier ones back. A test normally calls init() first, then emits
 * signals or moves the clock, and reads the counters and the fakes' call lists. Hard exits go to a
 * static list shared by all rigs, which each new rig empties.
 */
#pragma once

// A tray controller over fakes: the tray backend, the notifier, the window, virtual time (wall
// clock at 2026-01-05 09:00 UTC) and the fake port behind the configuration.

#include "app/tray/tray_controller.h"
#include "core/services/config_service.h"
#include "platform/async/clock.h"
#include "platform/desktop/tray_backend.h"
#include "platform/desktop/window_manager.h"
#include "support/fake_api_port.h"
#include "support/harness.h"

#include <memory>

namespace norvale::test {

class TrayRig {
public:
    // The fakes are in place before the controller is made, so it cannot pick up the earlier
    // backends.
    TrayRig()
    {
        m_previousTray = platform::setTrayBackend(&tray);
        m_previousNotifier = platform::setDesktopNotifier(&notifier);
        m_previousWindow = platform::setWindowManager(&window);
        controller =
            std::make_shared<app::TrayController>(std::make_shared<core::ConfigService>(port.port()));
        controller->setHardExit(&TrayRig::recordHardExit);
        hardExits().clear();
    }
    ~TrayRig()
    {
        // The controller goes while the fakes are still installed, so its cleanup cannot touch the
        // restored backends.
        controller.reset();
        platform::setWindowManager(m_previousWindow);
        platform::setDesktopNotifier(m_previousNotifier);
        platform::setTrayBackend(m_previousTray);
    }

    void init()
    {
        // The exit callback comes first and the show callback second; swapping them would swap the
        // two counters.
        controller->initTray([this] { ++exits; }, [this] { ++shows; });
    }
    qint64 epochNowMs() { return clock->now().toMSecsSinceEpoch(); }

    static QStringList& hardExits()
    {
        static QStringList reasons;
        return reasons;
    }
    static QCoro::Task<void> recordHardExit(QString reason)
    {
        hardExits() << reason;
        co_return;
    }

    // Members are built in this order, and the port needs the providers, so `providers` has to
    // stay ahead of it.
    platform::ScopedProviders providers;
    ScopedFakePort port{providers.get()};
    platform::ScopedFakeClock clock;
    platform::FakeTrayBackend tray;
    platform::FakeDesktopNotifier notifier;
    platform::FakeWindowManager window;
    std::shared_ptr<app::TrayController> controller;
    int exits = 0;
    int shows = 0;

private:
    platform::TrayBackend* m_previousTray = nullptr;
    platform::DesktopNotifier* m_previousNotifier = nullptr;
    platform::WindowManager* m_previousWindow = nullptr;
};

// Runs `task` to its end on the event loop.
template <typename T> void runTask(QCoro::Task<T> task)
{
    bool done = false;
    // The task and the flag are passed as parameters, which the coroutine frame keeps, instead of
    // being captured. The inner task's result is dropped.
    auto wrapped = [](QCoro::Task<T> inner, bool* flag) -> QCoro::Task<void> {
        co_await std::move(inner);
        *flag = true;
    };
    QCoro::Task<void> running = wrapped(std::move(task), &done);
    (void)running;
    runUntil([&] { return done; });
}

} // namespace norvale::test
