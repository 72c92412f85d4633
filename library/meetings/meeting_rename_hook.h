#pragma once

// How the meetings page asks for a new title: by default the rename dialog of the post-meeting
// header (review/postmeeting/rename_meeting.h); tests install their own prompt.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::library {

using RenameMeetingPrompt =
    std::function<QCoro::Task<void>(QPointer<QWidget> context, QString title, QString meetingId)>;

// Installs `prompt` (an empty one restores the default) and returns the one installed before.
RenameMeetingPrompt setRenameMeetingPrompt(RenameMeetingPrompt prompt);

// Runs the installed prompt for the meeting and completes when it has ended.
QCoro::Task<void> renameMeetingThroughPrompt(QPointer<QWidget> context, QString title, QString meetingId);

} // namespace norvale::library
