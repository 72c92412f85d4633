/*
 * Asks for sensitive-data consent through the shell and translates the result into the import's
 * own outcomes.
 */
#include "library/import/import_consent.h"

#include "shell/auth/consent.h"

namespace norvale::library {

QCoro::Task<ConsentOutcome> askSensitiveConsent(QPointer<QWidget> context)
{
    QCoro::Task<shell::SensitiveConsentResult> asking = shell::ensureSensitiveConsent(context.data());
    const shell::SensitiveConsentResult result = co_await std::move(asking);
    switch (result) {
    case shell::SensitiveConsentResult::granted:
        co_return ConsentOutcome::granted;
    case shell::SensitiveConsentResult::declined:
        co_return ConsentOutcome::declined;
    case shell::SensitiveConsentResult::failed:
        break;
    }
    // The failed result and a value outside the listed cases both end here, so only an explicit
    // grant counts as consent.
    co_return ConsentOutcome::failed;
}

} // namespace norvale::library
