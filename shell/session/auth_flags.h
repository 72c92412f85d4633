#pragma once

// The three flags the application decides its pages by, each unknown (none) until start-up has
// read it, and the start-up read itself.
//
//     const std::optional<bool> authed = providers().read(authedProvider);
//     providers().notifier(onboardedProvider).set(true);   // listeners hear only real changes
//
// authInitProvider runs once the bootstrap has completed (again after each new bootstrap run): it
// asks the core for a stored session, then reads the onboarding and consent configuration.

#include "core/records/account_records.h"
#include "core/services/config_service.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvale::shell {

// The consent version the user must have agreed to, for the policies and for sensitive data.
inline const QString kConsentVersion = QStringLiteral("1.9");

// A session exists.
inline const platform::StateProvider<std::optional<bool>> authedProvider =
    platform::stateProvider<std::optional<bool>>(QStringLiteral("authedProvider"), std::nullopt);
// Configuration "onboarded" is "true".
inline const platform::StateProvider<std::optional<bool>> onboardedProvider =
    platform::stateProvider<std::optional<bool>>(QStringLiteral("onboardedProvider"), std::nullopt);
// Configuration "consent_version" is the current consent version.
inline const platform::StateProvider<std::optional<bool>> consentAcceptedProvider =
    platform::stateProvider<std::optional<bool>>(QStringLiteral("consentAcceptedProvider"), std::nullopt);

// Whether configuration "onboarded" reads "true"; a failed read is false (the guarded call has
// logged it).
QCoro::Task<bool> readOnboarded(std::shared_ptr<core::ConfigService> config);
// Whether configuration "consent_version" reads the current consent version; a failed read is false.
QCoro::Task<bool> readConsentAccepted(std::shared_ptr<core::ConfigService> config);

// The body of authInitProvider (log tag authInit): awaits the bootstrap, loads the stored session
// and sets the three flags in order. A failed session load fails the provider and leaves the flags
// unknown.
QCoro::Task<std::optional<core::AuthSession>> runAuthInit(platform::Ref ref);

inline const platform::FutureProvider<std::optional<core::AuthSession>> authInitProvider{
    QStringLiteral("authInitProvider"), &runAuthInit};

} // namespace norvale::shell
