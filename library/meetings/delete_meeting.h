#pragma once

// Deleting a meeting from its row: ask, delete it in the core, and reload the shared list.

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace norvale::library {

class MeetingDeleteAction;

// Asks "删除会议" over the action's window; on "删除" deletes the meeting. While the action is still
// shown: a failure is told ("删除失败：<message>"), a success is reported as `meeting_deleted`. A
// success reloads the shared list either way, so no page keeps showing a deleted meeting.
QCoro::Task<void> confirmDeleteMeeting(QPointer<MeetingDeleteAction> action);

} // namespace norvale::library
