#pragma once

// The sensitive-data consent step the import runs before anything goes to the cloud: the gate held
// here, by default the shell's consent gate (the stored consent of the current version passes,
// otherwise the user is asked and the agreement stored; any failure fails closed). Tests replace it.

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

// The shell's consent gate in the import's terms.
QCoro::Task<ConsentOutcome> askSensitiveConsent(QPointer<QWidget> context);

inline const platform::StateProvider<std::shared_ptr<const ConsentGate>> importConsentGateProvider =
    platform::stateProvider<std::shared_ptr<const ConsentGate>>(
        QStringLiteral("importConsentGateProvider"),
        std::make_shared<const ConsentGate>(&askSensitiveConsent));

} // namespace norvale::library
