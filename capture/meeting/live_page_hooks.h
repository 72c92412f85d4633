#pragma once

// What the live page needs from pages built elsewhere, as hooks their owners install at start-up:
// the sensitive-data consent gate before a meeting starts, and the clearing of the pre-meeting draft
// once a meeting has started. Until a gate is installed the start is refused (fail-closed).
//
//     setSensitiveConsentGate([](QWidget* page) { return askConsent(page); });

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::capture {

enum class ConsentGateResult { granted, declined, failed };
// "SensitiveConsentResult.granted" and so on.
QString consentGateResultText(ConsentGateResult result);

using SensitiveConsentGate = std::function<QCoro::Task<ConsentGateResult>(QWidget* context)>;
// Installs `gate` (empty: none); returns the previous one.
SensitiveConsentGate setSensitiveConsentGate(SensitiveConsentGate gate);
// Runs the installed gate; `failed` without one.
QCoro::Task<ConsentGateResult> ensureSensitiveConsentGate(QWidget* context);

using PreMeetingDraftClear = std::function<void()>;
PreMeetingDraftClear setPreMeetingDraftClear(PreMeetingDraftClear clear);
void clearPreMeetingDraft();

} // namespace norvale::capture
