#pragma once

// The signed-in flag in step with the core, and what follows its changes.
//
//     m_authState = listenToAuthState(providers());      // the app root: a stream item false signs out
//     m_settingsOnLogin = providers().watch(settingsOnLoginProvider, [](bool) {});
//     providers().read(resetUserScopeProvider)();        // the sign-in form, after a new sign-in
//     co_await refreshOnboardedAfterLogin(providers());  // then the flags, authed last
//
// authStateProvider forwards the core's authentication stream once the bootstrap has completed;
// the reaction providers each keep a listener on authedProvider for as long as they live.

#include "core/records/account_records.h"
#include "core/services/shared_event_stream.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvale::shell {

// The core's authentication stream, kept open while the provider lives; an item with authed false
// is logged as a warning (tag auth) first.
QCoro::Task<core::SharedEventStream<core::AuthState>> runAuthState(platform::Ref ref);

inline const platform::FutureProvider<core::SharedEventStream<core::AuthState>> authStateProvider{
    QStringLiteral("authStateProvider"), &runAuthState};

// The app root's reaction to the stream: every data item with authed false sets authedProvider to
// false; items with authed true, loading and errors change nothing. Follows the provider when it is
// rebuilt (a stream the core ended).
platform::Subscription listenToAuthState(platform::ProviderContainer& container);

// Calls `react(before, now)` on every change of authedProvider while `ref`'s instance lives.
void reactToAuthed(platform::Ref ref,
                   std::function<void(std::optional<bool> before, std::optional<bool> now)> react);

// When the flag turns true from any other value: reads onboarded and consent_version, each setting
// its flag as it completes, independently. Watched by the router's provider.
bool startPostLoginFlags(platform::Ref ref);
inline const platform::Provider<bool> postLoginFlagsProvider{QStringLiteral("postLoginFlagsProvider"),
                                                             &startPostLoginFlags};

// Whenever the flag turns true: reads settingsControllerProvider, so the user's settings load.
// Watched by the app root.
bool startSettingsOnLogin(platform::Ref ref);
inline const platform::Provider<bool> settingsOnLoginProvider{QStringLiteral("settingsOnLoginProvider"),
                                                              &startSettingsOnLogin};

// Discards every user-scoped provider: the live meeting, the meetings list, the review and answer
// state, the settings and the drafts.
void invalidateUserScope(platform::ProviderContainer& container);

// The account-switch reset: invalidateUserScope, then the settings controller made anew (and so
// loaded). Run by the sign-in form after a successful sign-in.
void resetUserScope(platform::ProviderContainer& container);
inline const platform::Provider<std::function<void()>> resetUserScopeProvider{
    QStringLiteral("resetUserScopeProvider"), [](platform::Ref ref) -> std::function<void()> {
        platform::ProviderContainer* container = &ref.container();
        return [container] { resetUserScope(*container); };
    }};

// After a successful sign-in (tag auth): reads onboarded and consent_version again and sets their
// flags (a failed read counts as no), then sets authedProvider to true in every case.
QCoro::Task<void> refreshOnboardedAfterLogin(platform::ProviderContainer* container);

} // namespace norvale::shell
