/*
 * Sends rename requests through one replaceable prompt, which starts out as the shared rename
 * dialog.
 */
#include "library/meetings/meeting_rename_hook.h"

#include "shared/meetings/rename_meeting.h"

namespace norvale::library {

namespace {

// The post-meeting header's rename dialog.
QCoro::Task<void> headerPrompt(QPointer<QWidget> context, QString title, QString meetingId)
{
    if (!context) {
        co_return;
    }
    QCoro::Task<bool> prompt =
        shared::promptRenameMeeting(context.data(), std::move(title), std::move(meetingId));
    co_await std::move(prompt);
}

// Returns a reference so that the setter can replace the prompt in place. The function-local
// static is created on first use and so does not depend on the initialisation order of other
// files.
RenameMeetingPrompt& installedPrompt()
{
    static RenameMeetingPrompt prompt = &headerPrompt;
    return prompt;
}

} // namespace

RenameMeetingPrompt setRenameMeetingPrompt(RenameMeetingPrompt prompt)
{
    RenameMeetingPrompt previous = std::move(installedPrompt());
    installedPrompt() = prompt ? std::move(prompt) : RenameMeetingPrompt(&headerPrompt);
    return previous;
}

QCoro::Task<void> renameMeetingThroughPrompt(QPointer<QWidget> context, QString title, QString meetingId)
{
    // The copy keeps the callable alive during the wait even if another prompt is installed
    // meanwhile.
    const RenameMeetingPrompt prompt = installedPrompt();
    QCoro::Task<void> rename = prompt(context, std::move(title), std::move(meetingId));
    co_await std::move(rename);
}

} // namespace norvale::library
