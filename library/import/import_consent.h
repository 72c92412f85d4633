#pragma once

// The sensitive-data consent step the import runs before anything goes to the cloud. The import
// calls whatever gate is held here; the application installs the shell's consent gate in it. Until
// then a minimal gate stands in: the stored consent version "1.9" passes, otherwise the user is asked
// and the agreement is stored; a failure to read or store it fails closed.

#include "platform/state/provider_container.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace norvale::library {

enum class ConsentOutcome { granted, declined, failed };

// `context` is the page that asks; null when it is gone.
using ConsentGate = std::function<QCoro::Task<ConsentOutcome>(QPointer<QWidget> context)>;

QCoro::Task<ConsentOutcome> askSensitiveConsent(QPointer<QWidget> context);

inline const platform::StateProvider<std::shared_ptr<const ConsentGate>> importConsentGateProvider =
    platform::stateProvider<std::shared_ptr<const ConsentGate>>(
        QStringLiteral("importConsentGateProvider"),
        std::make_shared<const ConsentGate>(&askSensitiveConsent));

} // namespace norvale::library
