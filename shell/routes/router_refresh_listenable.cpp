/*
 * Calls notifyListeners() when the signed-in, onboarded or consent flag changes. The new value is
 * ignored, since the redirect reads all three again; the members hold the subscriptions.
 */
#include "shell/routes/router_refresh_listenable.h"

#include "shell/session/auth_flags.h"

namespace norvale::shell {

RouterRefreshListenable::RouterRefreshListenable(platform::ProviderContainer& container, QObject* parent)
    : platform::RefreshListenable(parent)
{
    const auto notify = [this](const std::optional<bool>&) { notifyListeners(); };
    m_authed = container.watch(authedProvider, notify);
    m_onboarded = container.watch(onboardedProvider, notify);
    m_consent = container.watch(consentAcceptedProvider, notify);
}

} // namespace norvale::shell
