#pragma once

// The app root over the start-up rig: a fake window, virtual time, a recorded process exit and the
// fake port behind the sign-in flags' start-up read (no stored session, nothing configured, unless
// scripted).

#include "app/exit/hard_exit.h"
#include "app/root/app_root.h"
#include "bootstrap_test_support.h"
#include "platform/async/clock.h"
#include "platform/desktop/window_manager.h"
#include "support/fake_api_port.h"
#include "support/harness.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace norvale::test {

class AppRootRig : public StartupRig {
public:
    explicit AppRootRig(std::optional<QString> gateway = std::nullopt) : StartupRig(std::move(gateway))
    {
        m_previousWindow = platform::setWindowManager(&window);
        app::setProcessExit([this](int code) { exitCodes << code; });
    }
    ~AppRootRig()
    {
        root.reset();
        // Whatever the pages and their notifiers still wait for is answered or dropped while the loop
        // runs, so no caller is left suspended when the port goes.
        EXPECT_TRUE(port->drain()) << "calls kept coming to the fake port";
        // A held hard exit ends here, while the recorded exit still stands in for the process's.
        core.failAllHeld();
        app::setProcessExit({});
        platform::setWindowManager(m_previousWindow);
    }

    // Builds and shows the root (which starts the bootstrap).
    app::AppRoot& start(int width = 1200, int height = 720)
    {
        root = std::make_unique<app::AppRoot>();
        root->resize(width, height);
        root->show();
        drainEvents();
        return *root;
    }

    template <typename T = QWidget> T* find(const QString& key) { return findByKey<T>(root.get(), key); }
    bool shows(const QString& key)
    {
        QWidget* widget = find(key);
        return widget != nullptr && widget->isVisibleTo(root.get());
    }

    platform::ScopedFakeClock clock;
    platform::FakeWindowManager window;
    ScopedFakePort port{providers.get()};
    QList<int> exitCodes;
    std::unique_ptr<app::AppRoot> root;

private:
    platform::WindowManager* m_previousWindow = nullptr;
};

} // namespace norvale::test
