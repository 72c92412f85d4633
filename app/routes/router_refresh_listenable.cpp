/*
 * Forwards a change of any of the three sign-in flags as one kind of notification; the new value
 * is dropped, because the redirect reads all flags afresh.
 */
#include "app/routes/router_refresh_listenable.h"

#include "shell/session/auth_flags.h"

namespace norvale::app {

RouterRefreshListenable::RouterRefreshListenable(platform::ProviderContainer& container, QObject* parent)
    : platform::RefreshListenable(parent)
{
    const auto notify = [this](const std::optional<bool>&) { notifyListeners(); };
    m_authed = container.watch(shell::authedProvider, notify);
    m_onboarded = container.watch(shell::onboardedProvider, notify);
    m_consent = container.watch(shell::consentAcceptedProvider, notify);
}

} // namespace norvale::app
