#pragma once

// The route arguments of the live page /meeting and of /pre-meeting.
//
//     router->go(QStringLiteral("/meeting"), meetingExtra(ResumeEntry{meetingId}));
//     if (const std::optional<MeetingEntry> entry = meetingEntryOf(match.extra)) { ... }

#include "core/records/capture_records.h"
#include "core/records/meeting_records.h"
#include "platform/router/route_extra.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace norvale::shell {

// The pre-meeting form's content, carried to the live page to start a meeting.
struct PreMeetingSnapshot {
    // Trimmed; may be empty.
    QString title;
    // As typed.
    QString agenda;
    // Already normalised.
    QList<core::Participant> participants;
    QList<core::PreMeetingMaterialInput> materials;
    // The stored draft meeting this form came from or was saved as.
    std::optional<QString> draftMeetingId;

    bool operator==(const PreMeetingSnapshot&) const = default;
};

// Opens the pre-meeting form on a planned meeting's saved draft; not valid on /meeting.
struct PreMeetingEntry {
    QString draftMeetingId;
    bool operator==(const PreMeetingEntry&) const = default;
};

// Starts a new meeting from the snapshot.
struct AutoStartEntry {
    PreMeetingSnapshot snapshot;
    bool operator==(const AutoStartEntry&) const = default;
};

// Re-attaches to the meeting when it is the current one, else resumes it.
struct ResumeEntry {
    QString meetingId;
    bool operator==(const ResumeEntry&) const = default;
};

// Returns to a paused meeting.
struct PausedReturnEntry {
    QString meetingId;
    bool operator==(const PausedReturnEntry&) const = default;
};

using MeetingEntry = std::variant<PreMeetingEntry, AutoStartEntry, ResumeEntry, PausedReturnEntry>;

// A route extra carrying `entry`.
inline platform::RouteExtra meetingExtra(MeetingEntry entry)
{
    return platform::RouteExtra::of(std::move(entry));
}

// The entry an extra carries: a MeetingEntry, or one of its four members sent on its own; none for
// anything else (no extra, a text, ...).
inline std::optional<MeetingEntry> meetingEntryOf(const platform::RouteExtra& extra)
{
    if (const auto* entry = extra.get<MeetingEntry>()) {
        return *entry;
    }
    if (const auto* entry = extra.get<PreMeetingEntry>()) {
        return MeetingEntry{*entry};
    }
    if (const auto* entry = extra.get<AutoStartEntry>()) {
        return MeetingEntry{*entry};
    }
    if (const auto* entry = extra.get<ResumeEntry>()) {
        return MeetingEntry{*entry};
    }
    if (const auto* entry = extra.get<PausedReturnEntry>()) {
        return MeetingEntry{*entry};
    }
    return std::nullopt;
}

// The draft id of /pre-meeting's extra when it is a PreMeetingEntry, else none.
inline std::optional<QString> preMeetingDraftIdOf(const platform::RouteExtra& extra)
{
    const std::optional<MeetingEntry> entry = meetingEntryOf(extra);
    if (entry && std::holds_alternative<PreMeetingEntry>(*entry)) {
        return std::get<PreMeetingEntry>(*entry).draftMeetingId;
    }
    return std::nullopt;
}

// /importing's extra as the meeting id of an import to resume: a text, else none.
inline std::optional<QString> importResumeIdOf(const platform::RouteExtra& extra)
{
    if (const auto* text = extra.get<QString>()) {
        return *text;
    }
    return std::nullopt;
}

} // namespace norvale::shell
