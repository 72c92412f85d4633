#pragma once

// The application's error codes. The core names a failure by the wire name of its code
// ("PHONE_INVALID"); each code has a fixed Chinese user message (see errorMessageFor).

#include "platform/ffi/wire_enum.h"

#include <QString>

#include <optional>

namespace norvale::core {

// In wire order; the text form of a value is "QsErrorCode.<value name>".
enum class QsErrorCode {
    phoneInvalid,
    rateLimited,
    loginLocked,
    codeInvalid,
    codeExpired,
    asrUpstreamFail,
    asrUpstreamRejected,
    asrSessionBusy,
    asrDisconnected,
    llmUpstreamFail,
    contentTooLong,
    tokenInvalid,
    unauthorized,
    meetingIdRequired,
    badRequest,
    internalError,
    vaultLocked,
    speakerUnknown,
    ragShallow,
    llmUnavailable,
    vadNoVoice,
    materialConvertFailed,
    ocrFailed,
    phraseTableUnavailable,
    titleGenerationFailed,
    embeddingFailed,
    alreadyRunning,
    wrongPassword,
    ossSignFailed,
    offlineTaskNotFound,
    offlineTaskFailed,
    networkError,
    draftNotFound,
    draftOverwriteRejected,
    meetingIdConflict,
    importValidation,
    cloudDisabled,
    sensitiveConsentRequired,
    noteGeneratingSwitchBlocked,
    proxyConfigInvalid,
    backupContainerCorrupt,
};

// The name the core uses on the wire ("PHONE_INVALID").
QString wireNameOf(QsErrorCode code);

// The code whose wire name is exactly `text` (case-sensitive), or nothing.
std::optional<QsErrorCode> appErrorCodeFromString(const QString& text);

// The code's fixed user message, without the pass-through rules of errorMessageFor.
QString fixedMessageOf(QsErrorCode code);

} // namespace norvale::core

namespace norvale::platform {

template <> struct EnumTable<core::QsErrorCode> {
    using enum core::QsErrorCode;
    static constexpr std::string_view typeName = "QsErrorCode";
    static constexpr std::array<EnumEntry<core::QsErrorCode>, 41> entries{{
        {phoneInvalid, "phoneInvalid"},
        {rateLimited, "rateLimited"},
        {loginLocked, "loginLocked"},
        {codeInvalid, "codeInvalid"},
        {codeExpired, "codeExpired"},
        {asrUpstreamFail, "asrUpstreamFail"},
        {asrUpstreamRejected, "asrUpstreamRejected"},
        {asrSessionBusy, "asrSessionBusy"},
        {asrDisconnected, "asrDisconnected"},
        {llmUpstreamFail, "llmUpstreamFail"},
        {contentTooLong, "contentTooLong"},
        {tokenInvalid, "tokenInvalid"},
        {unauthorized, "unauthorized"},
        {meetingIdRequired, "meetingIdRequired"},
        {badRequest, "badRequest"},
        {internalError, "internalError"},
        {vaultLocked, "vaultLocked"},
        {speakerUnknown, "speakerUnknown"},
        {ragShallow, "ragShallow"},
        {llmUnavailable, "llmUnavailable"},
        {vadNoVoice, "vadNoVoice"},
        {materialConvertFailed, "materialConvertFailed"},
        {ocrFailed, "ocrFailed"},
        {phraseTableUnavailable, "phraseTableUnavailable"},
        {titleGenerationFailed, "titleGenerationFailed"},
        {embeddingFailed, "embeddingFailed"},
        {alreadyRunning, "alreadyRunning"},
        {wrongPassword, "wrongPassword"},
        {ossSignFailed, "ossSignFailed"},
        {offlineTaskNotFound, "offlineTaskNotFound"},
        {offlineTaskFailed, "offlineTaskFailed"},
        {networkError, "networkError"},
        {draftNotFound, "draftNotFound"},
        {draftOverwriteRejected, "draftOverwriteRejected"},
        {meetingIdConflict, "meetingIdConflict"},
        {importValidation, "importValidation"},
        {cloudDisabled, "cloudDisabled"},
        {sensitiveConsentRequired, "sensitiveConsentRequired"},
        {noteGeneratingSwitchBlocked, "noteGeneratingSwitchBlocked"},
        {proxyConfigInvalid, "proxyConfigInvalid"},
        {backupContainerCorrupt, "backupContainerCorrupt"},
    }};
};
static_assert(enumTableInDeclaredOrder<core::QsErrorCode>());

} // namespace norvale::platform
