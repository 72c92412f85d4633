#pragma once

// The two consents: the policy consent taken on the welcome step (stored in the configuration) and
// the consent to the processing of sensitive personal information asked for before cloud
// transcription starts (stored by the core).
//
//     Result<void> stored = co_await storePolicyConsent(config, nowMs);   // time first, then version
//     const SensitiveConsentResult gate = co_await ensureSensitiveConsent(page);
//     if (gate != SensitiveConsentResult::granted) { ... no cloud transcription ... }

#include "core/errors/result.h"
#include "core/services/config_service.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

namespace norvale::shell {

// The support mailbox named where a document could not be shown.
inline const QString kSupportMailbox = QStringLiteral("support@norvale.example");

enum class SensitiveConsentResult { granted, declined, failed };
// "SensitiveConsentResult.granted" and so on.
QString sensitiveConsentResultText(SensitiveConsentResult result);

// Stores consent_accepted_at (`nowMs` as decimal text) and then consent_version (the current
// version); stops at the first failure, so a stored version always has its time.
QCoro::Task<core::Result<void>> storePolicyConsent(std::shared_ptr<core::ConfigService> config, qint64 nowMs);

// The gate before cloud transcription (tag consent), fail-closed: granted when the core holds the
// current version or the user agrees now and the core stores it; declined when the user does not
// agree; failed when the stored version cannot be read or the agreement cannot be stored, and when
// `context` is gone before the question could be asked. Snack bars and the dialog only while
// `context` is still shown.
QCoro::Task<SensitiveConsentResult> ensureSensitiveConsent(QWidget* context);

} // namespace norvale::shell
