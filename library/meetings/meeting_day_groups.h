#pragma once

// The day groups of a meeting list: a header before the first meeting and before every meeting whose
// day label differs from the one before it. The list keeps its order; it is never sorted, so a list
// out of time order may show a label twice.

#include "core/records/meeting_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

namespace norvale::library {

struct MeetingListDayHeader {
    QString label;
    bool operator==(const MeetingListDayHeader&) const = default;
};

struct MeetingListMeeting {
    core::MeetingSummary meeting;
    bool operator==(const MeetingListMeeting&) const = default;
};

using MeetingListItem = std::variant<MeetingListDayHeader, MeetingListMeeting>;

// "今天" for a start on today's local date, "昨天" for the day before, "更早" otherwise (also for days
// after today). `now` defaults to the application clock's.
QString dayLabel(qint64 startedAtMs, const QDateTime& now);
QString dayLabel(qint64 startedAtMs);

QList<MeetingListItem> groupMeetingsByDay(const QList<core::MeetingSummary>& meetings, const QDateTime& now);
QList<MeetingListItem> groupMeetingsByDay(const QList<core::MeetingSummary>& meetings);

} // namespace norvale::library
