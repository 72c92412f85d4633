#include "app/root/app_root.h"

#include "app/exit/close_gatekeeper.h"
#include "app/root/desktop_shell_host.h"
#include "app/root/start_screens.h"
#include "app/routes/app_routes.h"
#include "app/signout/logout.h"
#include "app/update/update_check.h"
#include "core/bridge/core_errors.h"
#include "kit/app_host.h"
#include "kit/app_theme.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "platform/router/start_focus.h"
#include "platform/state/provider_container.h"
#include "shell/auth/auth_state.h"
#include "shell/bootstrap/bootstrap.h"
#include "shell/session/auth_flags.h"

#include <QVBoxLayout>

namespace norvale::app {

namespace {

void promptUpdate()
{
    promptUpdateOnce([] {
        std::shared_ptr<CloseGatekeeper> gatekeeper = platform::providers().read(closeGatekeeperProvider);
        platform::detach(QStringLiteral("update.exit"), gatekeeper->forceExit(QStringLiteral("强更退出")));
    });
}

bool isAlreadyRunning(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiError& apiError) {
        return apiError.code() == QLatin1String("ALREADY_RUNNING");
    } catch (...) {
        return false;
    }
}

} // namespace

AppRoot::AppRoot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-root"));
    kit::applyAppTheme(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    installAppRouter();
    platform::ProviderContainer& container = platform::providers();
    m_bootstrapWatch = container.watch(shell::bootstrapProvider, [this](const auto&) { rebuild(); });
    m_authInitWatch = container.watch(shell::authInitProvider, [](const auto&) {});
    m_authedWatch = container.watch(shell::authedProvider, [this](const auto&) { rebuild(); });
    m_onboardedWatch = container.watch(shell::onboardedProvider, [this](const auto&) { rebuild(); });
    m_consentWatch = container.watch(shell::consentAcceptedProvider, [this](const auto&) { rebuild(); });
    m_authState = shell::listenToAuthState(container);
    m_settingsOnLogin = container.watch(shell::settingsOnLoginProvider, [](bool) {});
    m_logoutCleanup = container.watch(logoutCleanupProvider, [](bool) {});
    m_updateWatch = container.watch(updateCheckProvider, [](const auto&) { promptUpdate(); });
    rebuild();
}

AppRoot::~AppRoot() = default;

void AppRoot::rebuild()
{
    const platform::AsyncValue<void> bootstrap = platform::providers().read(shell::bootstrapProvider);
    if (bootstrap.hasError()) {
        const std::exception_ptr error = bootstrap.error();
        if (isAlreadyRunning(error)) {
            if (m_screen != Screen::alreadyRunning) {
                showScreen(Screen::alreadyRunning, new AlreadyRunningScreen(this));
            }
        } else if (bootstrap.isLoading() && m_screen == Screen::startupFailure) {
            // A retry is running: the failure stays until it settles.
        } else if (m_screen != Screen::startupFailure ||
                   static_cast<StartupFailureScreen*>(m_current.data())->error() != error) {
            showScreen(Screen::startupFailure,
                       new StartupFailureScreen(
                           error, [] { platform::providers().invalidate(shell::bootstrapProvider); }, this));
        }
        return;
    }
    platform::ProviderContainer& container = platform::providers();
    // All three: the router's first redirect decides by them, and onboarding picks its step by them.
    const bool flagsKnown = container.read(shell::authedProvider).has_value() &&
                            container.read(shell::onboardedProvider).has_value() &&
                            container.read(shell::consentAcceptedProvider).has_value();
    if (bootstrap.isLoading() || !bootstrap.hasValue() || !flagsKnown) {
        if (m_screen != Screen::splash) {
            showScreen(Screen::splash, new SplashScreen(this));
        }
        return;
    }
    if (m_screen != Screen::application) {
        showScreen(Screen::application, buildApplication());
    }
}

void AppRoot::showScreen(Screen screen, QWidget* widget)
{
    if (m_current) {
        // The old screen may be inside its own click handler: it goes on the next loop turn, its
        // timers now.
        m_layout->removeWidget(m_current);
        m_current->hide();
        qDeleteAll(m_current->findChildren<platform::AppTimer*>());
        m_current->deleteLater();
    }
    m_screen = screen;
    m_current = widget;
    m_layout->addWidget(widget);
    widget->show();
    // The screen takes the focus itself; left alone, the window would give it to its first Tab stop,
    // the title bar's minimise button, which the next Enter or Space would press.
    if (screen == Screen::application) {
        platform::providers().read(platform::routerProvider)->focusTopPage(true);
    } else if (!platform::focusStartField(widget)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
    // The prompt waits for a page to show it on; it looks again once this screen is up.
    QMetaObject::invokeMethod(
        this, [] { promptUpdate(); }, Qt::QueuedConnection);
}

QWidget* AppRoot::buildApplication()
{
    kit::registerAppHost(window());
    QWidget* pages = platform::providers().read(platform::routerProvider)->view();
    return new ShortcutLayer(pages, this);
}

} // namespace norvale::app
