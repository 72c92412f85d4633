#pragma once

// Two steps of the live page that tests replace: the sensitive-data consent gate before a meeting
// starts (by default the product's gate, which fails closed), and the clearing of the pre-meeting
// draft once a meeting has started (by default the draft controller's clear).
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
// Runs the installed gate, or the product's own when none is installed.
QCoro::Task<ConsentGateResult> ensureSensitiveConsentGate(QWidget* context);

using PreMeetingDraftClear = std::function<void()>;
PreMeetingDraftClear setPreMeetingDraftClear(PreMeetingDraftClear clear);
void clearPreMeetingDraft();

} // namespace norvale::capture
