#include "capture/meeting/live_page_hooks.h"

namespace norvale::capture {

namespace {

SensitiveConsentGate& gateSlot()
{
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
    return QStringLiteral("SensitiveConsentResult.failed");
}

SensitiveConsentGate setSensitiveConsentGate(SensitiveConsentGate gate)
{
    return std::exchange(gateSlot(), std::move(gate));
}

QCoro::Task<ConsentGateResult> ensureSensitiveConsentGate(QWidget* context)
{
    const SensitiveConsentGate gate = gateSlot();
    if (!gate) {
        co_return ConsentGateResult::failed;
    }
    QCoro::Task<ConsentGateResult> asking = gate(context);
    co_return co_await std::move(asking);
}

PreMeetingDraftClear setPreMeetingDraftClear(PreMeetingDraftClear clear)
{
    return std::exchange(clearSlot(), std::move(clear));
}

void clearPreMeetingDraft()
{
    if (clearSlot()) {
        clearSlot()();
    }
}

} // namespace norvale::capture
