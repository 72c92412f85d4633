/*
 * Declares plain value records, each of which describes itself through a wire name and a tuple
 * that pairs every field's name with a pointer to its member. Code that converts a record can walk
 * that tuple without knowing the type. Nothing here validates values: units, ranges and the
 * meaning of zero or an empty optional are conventions that both sides must keep. WireField and
 * the enumerations come in through meeting_records.h.
 */
#pragma once

// Records of sessions, settings, usage events and data care as they cross the native interface.

#include "core/records/meeting_records.h"

namespace norvale::core {

// Expiry is kept in milliseconds; a default-made session has 0 there and empty texts, which
// nothing in the type tells apart from a filled one.
struct AuthSession {
    QString maskedPhone; // the phone number as shown, with digits masked
    QString userId;
    quint64 expiresAt = 0; // ms

    static constexpr std::string_view wireName = "AuthSession";
    // The quoted names are separate from the member names, so renaming a member leaves the
    // described name as it was. A new member must be added here by hand: the compiler does not
    // notice a missing one, while the defaulted operator== picks it up by itself.
    static constexpr auto wireFields()
    {
        using R = AuthSession;
        return std::tuple{WireField{"maskedPhone", &R::maskedPhone}, WireField{"userId", &R::userId},
                          WireField{"expiresAt", &R::expiresAt}};
    }
    bool operator==(const AuthSession&) const = default;
};

// An item of the authentication stream.
struct AuthState {
    bool authed = false;

    static constexpr std::string_view wireName = "AuthState";
    // One field still gives a tuple, so code that walks the fields needs no special case.
    static constexpr auto wireFields() { return std::tuple{WireField{"authed", &AuthState::authed}}; }
    bool operator==(const AuthState&) const = default;
};

// Counts in seconds, unlike AuthSession::expiresAt: 60 here is 60'000 in that unit.
struct SmsResult {
    bool sent = false;
    quint64 expiresIn = 0; // seconds the code stays valid

    static constexpr std::string_view wireName = "SmsResult";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"sent", &SmsResult::sent}, WireField{"expiresIn", &SmsResult::expiresIn}};
    }
    bool operator==(const SmsResult&) const = default;
};

// Versions are plain text and must not be ordered as such: "1.10" sorts before "1.9" although its
// second number is larger.
struct UpdateInfo {
    QString latestVersion;
    QString minVersion;
    QString notes;
    QString downloadUrl;

    static constexpr std::string_view wireName = "UpdateInfo";
    static constexpr auto wireFields()
    {
        using R = UpdateInfo;
        return std::tuple{WireField{"latestVersion", &R::latestVersion},
                          WireField{"minVersion", &R::minVersion}, WireField{"notes", &R::notes},
                          WireField{"downloadUrl", &R::downloadUrl}};
    }
    bool operator==(const UpdateInfo&) const = default;
};

// A default-made record already says http while its host is empty, so the mode alone does not show
// that a proxy was filled in.
struct ProxyConfig {
    ProxyMode mode = ProxyMode::http;
    QString host;
    quint16 port = 0; // 0: no port given

    static constexpr std::string_view wireName = "ProxyConfig";
    static constexpr auto wireFields()
    {
        using R = ProxyConfig;
        return std::tuple{WireField{"mode", &R::mode}, WireField{"host", &R::host},
                          WireField{"port", &R::port}};
    }
    bool operator==(const ProxyConfig&) const = default;
};

// The optionals keep "not given" apart from zero: a latency of 0 ms is a value, and operator==
// treats it as different from an empty one. The default is a failed probe without a reason.
struct ProbeResult {
    bool ok = false;
    std::optional<quint64> latencyMs;
    std::optional<ProbeFailReason> reason;
    std::optional<quint16> code;

    static constexpr std::string_view wireName = "ProbeResult";
    static constexpr auto wireFields()
    {
        using R = ProbeResult;
        return std::tuple{WireField{"ok", &R::ok}, WireField{"latencyMs", &R::latencyMs},
                          WireField{"reason", &R::reason}, WireField{"code", &R::code}};
    }
    bool operator==(const ProbeResult&) const = default;
};

struct RecordingFile {
    QString meetingId;
    quint64 size = 0; // bytes
    // Signed, unlike AuthSession::expiresAt. Comparing the two directly turns the signed side
    // unsigned, so -1 would count as the largest value.
    qint64 createdAt = 0;

    static constexpr std::string_view wireName = "RecordingFile";
    static constexpr auto wireFields()
    {
        using R = RecordingFile;
        return std::tuple{WireField{"meetingId", &R::meetingId}, WireField{"size", &R::size},
                          WireField{"createdAt", &R::createdAt}};
    }
    bool operator==(const RecordingFile&) const = default;
};

// The header of a backup container.
struct BackupPreview {
    QString accountId;
    QString accountLabel; // may be empty
    qint64 createdAt = 0;
    // A number of its own beside the textual backupVersion; neither is derived from the other
    // here.
    quint32 schemaVersion = 0;
    // Both counts have the same width as those of RestoreResult, so preview and result compare
    // without conversion.
    quint64 meetingCount = 0;
    quint64 recordingCount = 0;
    QString backupVersion;

    static constexpr std::string_view wireName = "BackupPreview";
    static constexpr auto wireFields()
    {
        using R = BackupPreview;
        return std::tuple{
            WireField{"accountId", &R::accountId},        WireField{"accountLabel", &R::accountLabel},
            WireField{"createdAt", &R::createdAt},        WireField{"schemaVersion", &R::schemaVersion},
            WireField{"meetingCount", &R::meetingCount},  WireField{"recordingCount", &R::recordingCount},
            WireField{"backupVersion", &R::backupVersion}};
    }
    bool operator==(const BackupPreview&) const = default;
};

// An item of the backup and restore streams.
struct BackupProgress {
    QString stage;
    quint64 done = 0;
    // Starts at 0, so a percentage needs a check before dividing; 3 of 12 gives 3 * 100 / 12 = 25.
    quint64 total = 0;
    QString detail;

    static constexpr std::string_view wireName = "BackupProgress";
    static constexpr auto wireFields()
    {
        using R = BackupProgress;
        return std::tuple{WireField{"stage", &R::stage}, WireField{"done", &R::done},
                          WireField{"total", &R::total}, WireField{"detail", &R::detail}};
    }
    bool operator==(const BackupProgress&) const = default;
};

// Holds totals only; with both at 0 it equals a default-made record, so it cannot show by itself
// whether a restore ran.
struct RestoreResult {
    quint64 meetingCount = 0;
    quint64 recordingCount = 0;

    static constexpr std::string_view wireName = "RestoreResult";
    static constexpr auto wireFields()
    {
        using R = RestoreResult;
        return std::tuple{WireField{"meetingCount", &R::meetingCount},
                          WireField{"recordingCount", &R::recordingCount}};
    }
    bool operator==(const RestoreResult&) const = default;
};

// An item of the feedback upload stream.
struct FeedbackProgress {
    QString stage;
    // With three shots the index runs from 0 to 2, so a display adds one. A shotCount of 0 leaves
    // index 0 naming no shot.
    quint32 shotIndex = 0; // zero-based
    quint32 shotCount = 0;
    quint64 sentBytes = 0;
    quint64 totalBytes = 0;
    // Empty optional rather than empty text, so a frame without an id differs from one whose id is
    // blank.
    std::optional<QString> feedbackId; // carried by the "completed" frame

    static constexpr std::string_view wireName = "FeedbackProgress";
    static constexpr auto wireFields()
    {
        using R = FeedbackProgress;
        return std::tuple{WireField{"stage", &R::stage},           WireField{"shotIndex", &R::shotIndex},
                          WireField{"shotCount", &R::shotCount},   WireField{"sentBytes", &R::sentBytes},
                          WireField{"totalBytes", &R::totalBytes}, WireField{"feedbackId", &R::feedbackId}};
    }
    bool operator==(const FeedbackProgress&) const = default;
};

// A property of a usage event.
struct EventProp {
    QString key;
    QString value;

    static constexpr std::string_view wireName = "EventProp";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"key", &EventProp::key}, WireField{"value", &EventProp::value}};
    }
    bool operator==(const EventProp&) const = default;
};

} // namespace norvale::core
