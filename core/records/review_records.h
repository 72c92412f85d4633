/*
 * Plain data records for regenerated minutes, share links, bulk text replacement, and question
 * topics with their history. Each one names its members in wireFields(), and that order, not the
 * order of use, is the order on the wire. Two records nest others: ReplaceAllResult holds a list
 * of SegmentTextChange, and QaHistoryTurn a list of QaHistoryCitation. Those lists compare by
 * instance, so equality of the outer records is not a deep comparison.
 */
#pragma once

// Records of meeting review and question answering as they cross the native interface.

#include "core/records/meeting_records.h"

namespace norvale::core {

struct RegeneratedNote {
    QString meetingId;
    QString content;
    // Carried as text, not as a SummaryStyle, so no enum table limits its values.
    QString style;
    qint64 generatedAt = 0;

    static constexpr std::string_view wireName = "RegeneratedNote";
    static constexpr auto wireFields()
    {
        using R = RegeneratedNote;
        return std::tuple{WireField{"meetingId", &R::meetingId}, WireField{"content", &R::content},
                          WireField{"style", &R::style}, WireField{"generatedAt", &R::generatedAt}};
    }
    bool operator==(const RegeneratedNote&) const = default;
};

struct ShareLink {
    QString link;
    QString password;

    static constexpr std::string_view wireName = "ShareLink";
    static constexpr auto wireFields()
    {
        // Both fields are strings, so a swapped order would compile and put the password where the
        // link belongs.
        return std::tuple{WireField{"link", &ShareLink::link}, WireField{"password", &ShareLink::password}};
    }
    bool operator==(const ShareLink&) const = default;
};

// Holds the text from before the replacement, keyed by segment. The new text is not included and
// has to come from the segment itself.
struct SegmentTextChange {
    QString segmentId;
    QString previousText;

    static constexpr std::string_view wireName = "SegmentTextChange";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"segmentId", &SegmentTextChange::segmentId},
                          WireField{"previousText", &SegmentTextChange::previousText}};
    }
    bool operator==(const SegmentTextChange&) const = default;
};

struct ReplaceAllResult {
    // Sent as a field of its own; it is not computed from the length of changes.
    quint32 count = 0;
    NativeList<SegmentTextChange> changes;

    static constexpr std::string_view wireName = "ReplaceAllResult";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"count", &ReplaceAllResult::count},
                          WireField{"changes", &ReplaceAllResult::changes}};
    }
    // Two results with equal counts and equal elements still differ if their lists are separate
    // instances.
    bool operator==(const ReplaceAllResult&) const = default;
};

struct QaTopic {
    QString id;
    QString title;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 timeMs = 0; // topics are grouped by the date of this time
    QString subtitle;

    static constexpr std::string_view wireName = "QaTopic";
    static constexpr auto wireFields()
    {
        using R = QaTopic;
        // createdAt, updatedAt and timeMs are adjacent and of one type, so the compiler would not
        // notice if two of them changed places.
        return std::tuple{WireField{"id", &R::id},
                          WireField{"title", &R::title},
                          WireField{"createdAt", &R::createdAt},
                          WireField{"updatedAt", &R::updatedAt},
                          WireField{"timeMs", &R::timeMs},
                          WireField{"subtitle", &R::subtitle}};
    }
    bool operator==(const QaTopic&) const = default;
};

// Brings the meeting's title and an excerpt along with the id, so a citation can be shown without
// loading the meeting.
struct QaHistoryCitation {
    QString meetingId;
    QString meetingTitle;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString excerpt;

    static constexpr std::string_view wireName = "QaHistoryCitation";
    static constexpr auto wireFields()
    {
        using R = QaHistoryCitation;
        return std::tuple{WireField{"meetingId", &R::meetingId}, WireField{"meetingTitle", &R::meetingTitle},
                          WireField{"startMs", &R::startMs}, WireField{"endMs", &R::endMs},
                          WireField{"excerpt", &R::excerpt}};
    }
    bool operator==(const QaHistoryCitation&) const = default;
};

struct QaHistoryTurn {
    QString role; // "user" for a question
    QString text;
    qint64 createdAt = 0;
    // Not optional: a turn without citations has an empty list, and there is no separate state for
    // "not known".
    NativeList<QaHistoryCitation> citations;

    static constexpr std::string_view wireName = "QaHistoryTurn";
    static constexpr auto wireFields()
    {
        using R = QaHistoryTurn;
        return std::tuple{WireField{"role", &R::role}, WireField{"text", &R::text},
                          WireField{"createdAt", &R::createdAt}, WireField{"citations", &R::citations}};
    }
    bool operator==(const QaHistoryTurn&) const = default;
};

} // namespace norvale::core
