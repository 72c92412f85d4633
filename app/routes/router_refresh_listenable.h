#pragma once

#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

namespace norvale::app {

// Notifies the router whenever one of the three sign-in flags changes, so that it evaluates the
// redirect again on the page shown.
class RouterRefreshListenable final : public platform::RefreshListenable {
    Q_OBJECT
public:
    explicit RouterRefreshListenable(platform::ProviderContainer& container, QObject* parent = nullptr);

private:
    platform::Subscription m_authed;
    platform::Subscription m_onboarded;
    platform::Subscription m_consent;
};

} // namespace norvale::app
