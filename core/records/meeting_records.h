#pragma once

// Records of the meeting domain as they cross the native interface. Fields are declared in wire
// order; each record compares field by field, list fields by instance (see NativeList).

#include "core/records/native_enums.h"
#include "platform/ffi/native_list.h"
#include "platform/ffi/wire_record.h"

#include <QString>

#include <optional>
#include <string_view>
#include <tuple>

namespace norvale::core {

using platform::NativeList;
using platform::qHash;
using platform::WireField;

struct Participant {
    QString name;
    std::optional<QString> role;

    static constexpr std::string_view wireName = "Participant";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"name", &Participant::name}, WireField{"role", &Participant::role}};
    }
    bool operator==(const Participant&) const = default;
};

struct Hotword {
    QString text;
    qint32 weight = 0;

    static constexpr std::string_view wireName = "Hotword";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"text", &Hotword::text}, WireField{"weight", &Hotword::weight}};
    }
    bool operator==(const Hotword&) const = default;
};

// A meeting as listed by listMeetings.
struct MeetingSummary {
    QString id;
    QString title; // empty means untitled
    qint64 startedAt = 0;
    std::optional<qint64> endedAt; // absent while running
    std::optional<QString> agenda;
    MeetingStatus status = MeetingStatus::recording;
    QString source; // "imported" for an imported file
    qint64 resumeCount = 0;
    std::optional<NativeList<Participant>> participants;
    std::optional<NativeList<Hotword>> hotwords;
    std::optional<QString> notePreview; // the opening of the minutes, when there are any
    qint32 titleGenerated = 0;          // 1 when the AI service generated the title
    qint32 speakerCount = 0;            // speakers detected in the recording
    qint32 hasNote = 0;                 // 1 when minutes exist

    static constexpr std::string_view wireName = "MeetingSummary";
    static constexpr auto wireFields()
    {
        using R = MeetingSummary;
        return std::tuple{WireField{"id", &R::id},
                          WireField{"title", &R::title},
                          WireField{"startedAt", &R::startedAt},
                          WireField{"endedAt", &R::endedAt},
                          WireField{"agenda", &R::agenda},
                          WireField{"status", &R::status},
                          WireField{"source", &R::source},
                          WireField{"resumeCount", &R::resumeCount},
                          WireField{"participants", &R::participants},
                          WireField{"hotwords", &R::hotwords},
                          WireField{"notePreview", &R::notePreview},
                          WireField{"titleGenerated", &R::titleGenerated},
                          WireField{"speakerCount", &R::speakerCount},
                          WireField{"hasNote", &R::hasNote}};
    }
    bool operator==(const MeetingSummary&) const = default;
};

// An item of the meeting-state stream.
struct MeetingStateEvent {
    std::optional<QString> meetingId; // absent: the current meeting
    MeetingStateStatus status = MeetingStateStatus::recording;
    bool asrConnected = false;
    std::optional<QString> message;
    bool persistFailed = false;

    static constexpr std::string_view wireName = "MeetingStateEvent";
    static constexpr auto wireFields()
    {
        using R = MeetingStateEvent;
        return std::tuple{WireField{"meetingId", &R::meetingId}, WireField{"status", &R::status},
                          WireField{"asrConnected", &R::asrConnected}, WireField{"message", &R::message},
                          WireField{"persistFailed", &R::persistFailed}};
    }
    bool operator==(const MeetingStateEvent&) const = default;
};

// An item of the transcript stream; both times are offsets in the meeting, ms.
struct TranscriptEvent {
    TranscriptKind kind = TranscriptKind::draft;
    QString segmentId;
    qint32 speaker = 0;
    QString text;
    qint64 startMs = 0;
    qint64 endMs = 0;

    static constexpr std::string_view wireName = "TranscriptEvent";
    static constexpr auto wireFields()
    {
        using R = TranscriptEvent;
        return std::tuple{WireField{"kind", &R::kind},       WireField{"segmentId", &R::segmentId},
                          WireField{"speaker", &R::speaker}, WireField{"text", &R::text},
                          WireField{"startMs", &R::startMs}, WireField{"endMs", &R::endMs}};
    }
    bool operator==(const TranscriptEvent&) const = default;
};

// A stored final segment.
struct SegmentRecord {
    QString segmentId;
    QString meetingId;
    qint32 speaker = 0; // -1: unknown
    QString text;
    qint64 startMs = 0;
    qint64 endMs = 0;
    SegmentSource source = SegmentSource::draft;
    qint64 createdAt = 0;

    static constexpr std::string_view wireName = "SegmentRecord";
    static constexpr auto wireFields()
    {
        using R = SegmentRecord;
        return std::tuple{WireField{"segmentId", &R::segmentId}, WireField{"meetingId", &R::meetingId},
                          WireField{"speaker", &R::speaker},     WireField{"text", &R::text},
                          WireField{"startMs", &R::startMs},     WireField{"endMs", &R::endMs},
                          WireField{"source", &R::source},       WireField{"createdAt", &R::createdAt}};
    }
    bool operator==(const SegmentRecord&) const = default;
};

// A starred segment.
struct KeySegment {
    QString meetingId;
    QString segmentId;
    qint64 startMs = 0;
    qint32 speaker = 0;
    QString text;

    static constexpr std::string_view wireName = "KeySegment";
    static constexpr auto wireFields()
    {
        using R = KeySegment;
        return std::tuple{WireField{"meetingId", &R::meetingId}, WireField{"segmentId", &R::segmentId},
                          WireField{"startMs", &R::startMs}, WireField{"speaker", &R::speaker},
                          WireField{"text", &R::text}};
    }
    bool operator==(const KeySegment&) const = default;
};

struct SpeakerRecord {
    qint32 speaker = 0;
    QString name; // the name the recogniser gave the voice
    std::optional<QString> label;

    static constexpr std::string_view wireName = "SpeakerRecord";
    static constexpr auto wireFields()
    {
        using R = SpeakerRecord;
        return std::tuple{WireField{"speaker", &R::speaker}, WireField{"name", &R::name},
                          WireField{"label", &R::label}};
    }
    bool operator==(const SpeakerRecord&) const = default;
};

// A window without transcription because the network was lost; offsets in the meeting, ms.
struct NetworkGap {
    QString id;
    qint64 startMs = 0;
    qint64 endMs = 0;

    static constexpr std::string_view wireName = "NetworkGap";
    static constexpr auto wireFields()
    {
        using R = NetworkGap;
        return std::tuple{WireField{"id", &R::id}, WireField{"startMs", &R::startMs},
                          WireField{"endMs", &R::endMs}};
    }
    bool operator==(const NetworkGap&) const = default;
};

// An open action item from the minutes.
struct ActionItem {
    QString meetingId;
    QString text;     // what is to be done
    QString owner;    // shown before the deadline
    QString due;      // the deadline as written: a date, or "待定"
    QString priority; // "高" marks high priority
    bool done = false;
    qint64 itemTime = 0; // ms; orders items of equal due date

    static constexpr std::string_view wireName = "ActionItem";
    static constexpr auto wireFields()
    {
        using R = ActionItem;
        return std::tuple{WireField{"meetingId", &R::meetingId}, WireField{"text", &R::text},
                          WireField{"owner", &R::owner},         WireField{"due", &R::due},
                          WireField{"priority", &R::priority},   WireField{"done", &R::done},
                          WireField{"itemTime", &R::itemTime}};
    }
    bool operator==(const ActionItem&) const = default;
};

} // namespace norvale::core
