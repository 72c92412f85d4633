#pragma once

// The menu of a finished meeting's row, opened at the pointer by a right click.

#include "core/records/meeting_records.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace norvale::library {

// The one entry "重命名" (object name `meetings-item-menu-rename`) runs the rename prompt while
// `context` is still shown. Completes when the menu and any rename have ended. The menu never runs
// an event loop of its own.
QCoro::Task<void> showMeetingItemMenu(QPointer<QWidget> context, core::MeetingSummary meeting,
                                      QPoint globalPosition);

} // namespace norvale::library
