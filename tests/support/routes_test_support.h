#pragma once

// The application's router in a themed window over the fake port: APPDATA in a temporary folder,
// virtual time, every log record, and the three sign-in flags set by the test.

#include "app/routes/app_routes.h"
#include "bootstrap_test_support.h"
#include "core/log/logger.h"
#include "platform/async/clock.h"
#include "platform/router/router_provider.h"
#include "shared/live/meeting_controller.h"
#include "shell/session/auth_flags.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace norvale::test {

class AppRouterRig {
public:
    AppRouterRig() : m_appData("APPDATA", m_dir.path()), m_logLevel("QS_LOG_LEVEL", QStringLiteral("debug"))
    {
        core::resetLogger(core::defaultLogFileOps(), [this](const core::ConsoleRecord& record) {
            logs << record.tag + QStringLiteral(": ") + record.message;
        });
        m_previousFactory = platform::setRouterFactory(&app::createAppRouter);
    }
    ~AppRouterRig()
    {
        window.reset();
        // Whatever the pages and their notifiers still wait for is answered or dropped while the loop
        // runs, so no caller is left suspended when the port goes.
        EXPECT_TRUE(port->drain()) << "calls kept coming to the fake port";
        platform::setRouterFactory(m_previousFactory);
        core::resetLogger();
    }

    void setFlags(std::optional<bool> authed, std::optional<bool> onboarded, std::optional<bool> consent)
    {
        providers->notifier(shell::authedProvider).set(authed);
        providers->notifier(shell::onboardedProvider).set(onboarded);
        providers->notifier(shell::consentAcceptedProvider).set(consent);
    }

    // Shows the router's view in a window (which opens the initial location).
    platform::Router& start(int width = 1200, int height = 760)
    {
        router = providers->read(platform::routerProvider);
        window = themedWindow(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        drainEvents();
        return *router;
    }

    template <typename T = QWidget> T* find(const QString& key) { return findByKey<T>(window.get(), key); }
    bool shows(const QString& key)
    {
        QWidget* widget = find(key);
        return widget != nullptr && widget->isVisibleTo(window.get()) && !platform::isRetiredPage(widget);
    }
    shared::MeetingController& meetings() { return providers->notifier(shared::meetingControllerProvider); }
    QString base() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_appData;
    ScopedEnv m_logLevel;
    platform::RouterFactory m_previousFactory;

public:
    platform::ScopedFakeClock clock;
    platform::ScopedProviders providers;
    ScopedFakePort port{providers.get()};
    QStringList logs;
    std::shared_ptr<platform::Router> router;
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
