#include "library/meetings/meeting_rename_hook.h"

#include "core/log/logger.h"

namespace norvale::library {

namespace {

QCoro::Task<void> logOnlyPrompt(QPointer<QWidget>, QString, QString meetingId)
{
    core::logInfo(QStringLiteral("meetings"), QStringLiteral("rename prompt not available: ") + meetingId);
    co_return;
}

RenameMeetingPrompt& installedPrompt()
{
    static RenameMeetingPrompt prompt = &logOnlyPrompt;
    return prompt;
}

} // namespace

RenameMeetingPrompt setRenameMeetingPrompt(RenameMeetingPrompt prompt)
{
    RenameMeetingPrompt previous = std::move(installedPrompt());
    installedPrompt() = prompt ? std::move(prompt) : RenameMeetingPrompt(&logOnlyPrompt);
    return previous;
}

QCoro::Task<void> renameMeetingThroughPrompt(QPointer<QWidget> context, QString title, QString meetingId)
{
    const RenameMeetingPrompt prompt = installedPrompt();
    QCoro::Task<void> rename = prompt(context, std::move(title), std::move(meetingId));
    co_await std::move(rename);
}

} // namespace norvale::library
