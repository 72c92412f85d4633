#pragma once

// The open action items of all meetings, grouped by meeting for the action items page.

#include "core/errors/result.h"
#include "core/records/meeting_records.h"
#include "core/services/meeting_service.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace norvale::review {

inline constexpr auto kUntitledMeetingTitle = "无标题会议";
inline constexpr auto kDeletedMeetingTitle = "已删除会议";

// The open items of one meeting, in display order.
struct TodoGroup {
    QString meetingId;
    // The meeting's title, "无标题会议" when it is empty, "已删除会议" when the meeting is not listed.
    QString meetingTitle;
    // The meeting's start (epoch ms), or the earliest itemTime of the group when it is not listed.
    qint64 groupDate = 0;
    QList<core::ActionItem> items;

    bool operator==(const TodoGroup&) const = default;
};

// The groups in the order each meeting first occurs among `items`. Within a group: the dated items
// first, the earlier deadline first; then the undated ones; equal deadlines and undated items the
// larger itemTime first. Each deadline is read once, against `now`.
QList<TodoGroup> groupTodosByMeeting(const QList<core::ActionItem>& items,
                                     const QList<core::MeetingSummary>& meetings, const QDateTime& now);
// The same with the application clock's current time, taken once.
QList<TodoGroup> groupTodosByMeeting(const QList<core::ActionItem>& items,
                                     const QList<core::MeetingSummary>& meetings);

// Asks for the meetings and the open items together and groups them; the meetings' failure is
// reported first, then the items'.
QCoro::Task<core::Result<QList<TodoGroup>>> fetchTodoGroups(std::shared_ptr<core::MeetingService> service);

} // namespace norvale::review
