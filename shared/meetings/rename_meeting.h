#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::shared {

// Asks for a new title of the meeting in the dialog "重命名会议" over the window of `context`,
// prefilled with the first 50 code points of `currentTitle`, and stores it: the core's rename,
// then a silent refresh of the meetings list and the usage event `meeting_renamed`. True when
// the title was stored. Every message goes through the snack-bar messenger of `context` taken
// before the dialog opens, so results that arrive after `context` closed are still shown. The
// meetings page reuses it for its rows.
QCoro::Task<bool> promptRenameMeeting(QWidget* context, QString currentTitle, QString meetingId);

// The dialog alone: the new title, trimmed and without hidden controls (core::withoutHiddenControls),
// when "保存" was pressed, none otherwise (cancel, a click beside the dialog, Escape, the window
// closing, no context).
QCoro::Task<std::optional<QString>> showRenameMeetingDialog(QWidget* context, QString prefill);

} // namespace norvale::shared
