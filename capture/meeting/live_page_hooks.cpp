/*
 * Keeps two replaceable steps in function-local static slots: an installed function runs in place
 * of the default one, and an empty slot means the default. The setters swap the slot's content and
 * hand back the old one, so a test can restore it afterwards.
 */
#include "capture/meeting/live_page_hooks.h"

#include "capture/premeeting/pre_meeting_draft.h"
#include "platform/state/provider_container.h"
#include "shell/auth/consent.h"

namespace norvale::capture {

namespace {

SensitiveConsentGate& gateSlot()
{
    // Built on first use and empty at first, so the product's gate applies until another is
    // installed.
    static SensitiveConsentGate gate;
    return gate;
}

PreMeetingDraftClear& clearSlot()
{
    static PreMeetingDraftClear clear;
    return clear;
}

} // namespace

QString consentGateResultText(ConsentGateResult result)
{
    switch (result) {
    case ConsentGateResult::granted:
        return QStringLiteral("SensitiveConsentResult.granted");
    case ConsentGateResult::declined:
        return QStringLiteral("SensitiveConsentResult.declined");
    case ConsentGateResult::failed:
        break;
    }
    // Reached by failed and by a value outside the enum, so an unknown result does not read as
    // granted.
    return QStringLiteral("SensitiveConsentResult.failed");
}

SensitiveConsentGate setSensitiveConsentGate(SensitiveConsentGate gate)
{
    return std::exchange(gateSlot(), std::move(gate));
}

QCoro::Task<ConsentGateResult> ensureSensitiveConsentGate(QWidget* context)
{
    // A copy, so the running gate and its captures survive a setSensitiveConsentGate call made
    // while its task is suspended.
    const SensitiveConsentGate gate = gateSlot();
    if (gate) {
        QCoro::Task<ConsentGateResult> asking = gate(context);
        co_return co_await std::move(asking);
    }
    // The product's own gate: the stored consent, or the user's answer in the consent dialog.
    QCoro::Task<shell::SensitiveConsentResult> asking = shell::ensureSensitiveConsent(context);
    const shell::SensitiveConsentResult result = co_await std::move(asking);
    switch (result) {
    case shell::SensitiveConsentResult::granted:
        co_return ConsentGateResult::granted;
    case shell::SensitiveConsentResult::declined:
        co_return ConsentGateResult::declined;
    case shell::SensitiveConsentResult::failed:
        break;
    }
    co_return ConsentGateResult::failed;
}

PreMeetingDraftClear setPreMeetingDraftClear(PreMeetingDraftClear clear)
{
    return std::exchange(clearSlot(), std::move(clear));
}

void clearPreMeetingDraft()
{
    if (clearSlot()) {
        clearSlot()();
        return;
    }
    platform::providers().notifier(preMeetingDraftProvider).clear();
}

} // namespace norvale::capture
