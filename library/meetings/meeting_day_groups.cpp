/*
 * Labels meetings by local calendar day and turns a list of them into rows with day headings in
 * between. The day limits are computed once for a given moment and then compared with each start
 * time. The overloads without a time ask the application clock and pass its answer on.
 */
#include "library/meetings/meeting_day_groups.h"

#include "platform/async/clock.h"

namespace norvale::library {

namespace {

// The local midnights around `now`, so a list is labelled without a time-zone lookup per meeting.
struct DayBounds {
    qint64 yesterday;
    qint64 today;
    qint64 tomorrow;

    explicit DayBounds(const QDateTime& now)
    {
        const QDate date = now.toLocalTime().date();
        // Stepping by calendar date keeps the limits right when a clock change makes a day 23 or
        // 25 hours long.
        yesterday = date.addDays(-1).startOfDay().toMSecsSinceEpoch();
        today = date.startOfDay().toMSecsSinceEpoch();
        tomorrow = date.addDays(1).startOfDay().toMSecsSinceEpoch();
    }

    QString label(qint64 startedAtMs) const
    {
        // The start is included and the end is not, so a meeting at exactly midnight belongs to
        // the new day.
        if (startedAtMs >= today && startedAtMs < tomorrow) {
            return QStringLiteral("今天");
        }
        if (startedAtMs >= yesterday && startedAtMs < today) {
            return QStringLiteral("昨天");
        }
        return QStringLiteral("更早");
    }
};

} // namespace

QString dayLabel(qint64 startedAtMs, const QDateTime& now)
{
    return DayBounds(now).label(startedAtMs);
}

QString dayLabel(qint64 startedAtMs)
{
    return dayLabel(startedAtMs, platform::appClock().now());
}

QList<MeetingListItem> groupMeetingsByDay(const QList<core::MeetingSummary>& meetings, const QDateTime& now)
{
    QList<MeetingListItem> items;
    // Room for one heading per label, of which there are three.
    items.reserve(meetings.size() + 3);
    const DayBounds bounds(now);
    QString previous;
    for (const core::MeetingSummary& meeting : meetings) {
        const QString label = bounds.label(meeting.startedAt);
        // Only the preceding label is compared and input order is kept, so meetings must arrive
        // sorted by time or headings repeat. Two from today and one from yesterday give five rows.
        if (items.isEmpty() || label != previous) {
            items.append(MeetingListDayHeader{label});
            previous = label;
        }
        items.append(MeetingListMeeting{meeting});
    }
    return items;
}

QList<MeetingListItem> groupMeetingsByDay(const QList<core::MeetingSummary>& meetings)
{
    return groupMeetingsByDay(meetings, platform::appClock().now());
}

} // namespace norvale::library
