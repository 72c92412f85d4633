/*
 * Asks whether an unfinished meeting should be resumed or archived and carries out the answer.
 * resumeUnfinishedMeeting chains the steps: askRecovery turns the dialog's result into an answer,
 * runRecoveryAnswer makes the service calls, and their outcome decides between opening the live
 * page and reloading the list. Both steps suspend, so widgets are held by guarded pointers and the
 * session by an alive token, which are tested again after a wait.
 */
#include "library/meetings/meeting_recovery.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "core/utils/format.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "library/meetings/meeting_row_parts.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"

namespace norvale::library {

namespace {

const QString kMeetingsTag = QStringLiteral("meetings");

} // namespace

bool recoveryOffersResume(qint64 resumeCount)
{
    return resumeCount < 1;
}

QString recoveryDialogContent(const QString& title, qint64 resumeCount)
{
    const QString shown = core::oneLineText(meetingTitleText(title));
    if (recoveryOffersResume(resumeCount)) {
        return QStringLiteral("会议「%1」上次异常退出，是否恢复续采？").arg(shown);
    }
    return QStringLiteral("会议「%1」已恢复过 %2 次仍异常，建议归档。再次恢复可能仍会异常。")
        .arg(shown)
        .arg(resumeCount);
}

// The meaning of the buttons depends on the resume count. At 0, confirming resumes and the third
// button archives; at 2, there is no third button and confirming archives.
QCoro::Task<RecoveryAnswer> askRecovery(QPointer<QWidget> context, QString title, qint64 resumeCount,
                                        RecoveryDialogKeys keys)
{
    if (!context) {
        co_return RecoveryAnswer::leave;
    }
    const bool offersResume = recoveryOffersResume(resumeCount);
    kit::ConfirmDialogOptions options;
    if (offersResume) {
        options.confirmKey = keys.resume;
        options.thirdKey = keys.archive;
        options.thirdLabel = QStringLiteral("归档");
    } else {
        options.confirmKey = keys.archive;
    }
    QCoro::Task<std::optional<bool>> dialog = kit::showConfirmDialog(
        context, offersResume ? QStringLiteral("恢复") : QStringLiteral("归档"),
        recoveryDialogContent(title, resumeCount), QStringLiteral("检测到未结束的会议"), std::move(options));
    const std::optional<bool> answer = co_await std::move(dialog);
    // An empty optional equals neither true nor false, so a dismissed dialog passes both tests and
    // ends in leave.
    if (answer == true) {
        co_return offersResume ? RecoveryAnswer::resume : RecoveryAnswer::archive;
    }
    if (answer == false && offersResume) {
        co_return RecoveryAnswer::archive; // the third button
    }
    co_return RecoveryAnswer::leave;
}

// The two answers order their steps differently: a resume cleans up first and stops if that fails,
// while an archive marks this meeting first. Any answer other than resume is handled as an
// archive, so callers have to filter out leave beforehand.
QCoro::Task<RecoveryOutcome> runRecoveryAnswer(RecoveryAnswer answer, QString meetingId,
                                               std::shared_ptr<core::MeetingService> service,
                                               QPointer<QWidget> messenger, RecoveryLogNames names)
{
    if (answer == RecoveryAnswer::resume) {
        QCoro::Task<core::Result<void>> cleanup = service->cleanupOtherOrphans(meetingId);
        const core::Result<void> cleaned = co_await std::move(cleanup);
        if (cleaned.isErr()) {
            core::logWarn(names.tag, names.resumeCleanupWarning, cleaned.error().toText());
            kit::showAppErrorOn(messenger, QStringLiteral("清理其他会议失败：") +
                                               core::errorMessageFor(cleaned.error()));
            co_return RecoveryOutcome::resumeFailed;
        }
        core::trackEvent(QStringLiteral("meeting_crash_recovered"));
        co_return RecoveryOutcome::resumeReady;
    }
    QCoro::Task<core::Result<void>> abort = service->markAborted(meetingId);
    const core::Result<void> aborted = co_await std::move(abort);
    if (aborted.isErr()) {
        core::logWarn(names.tag, QStringLiteral("markAborted failed"), aborted.error().toText());
        kit::showAppErrorOn(messenger, QStringLiteral("归档失败：") + core::errorMessageFor(aborted.error()));
        co_return RecoveryOutcome::archiveFailed;
    }
    // Reported before the clean-up, so a failure there does not lose the event.
    core::trackEvent(QStringLiteral("meeting_archived"));
    QCoro::Task<core::Result<void>> cleanup = service->cleanupOtherOrphans(meetingId);
    const core::Result<void> cleaned = co_await std::move(cleanup);
    if (cleaned.isErr()) {
        core::logWarn(names.tag, QStringLiteral("archive cleanupOtherOrphans failed"),
                      cleaned.error().toText());
        kit::showAppErrorOn(messenger,
                            QStringLiteral("清理其他会议失败：") + core::errorMessageFor(cleaned.error()));
    }
    // Reached even after a failed clean-up, because this meeting has already been marked and the
    // list needs its reload.
    co_return RecoveryOutcome::archived;
}

QCoro::Task<void> resumeUnfinishedMeeting(QPointer<QWidget> context, core::MeetingSummary meeting,
                                          std::function<void(bool)> onBusy)
{
    if (!context) {
        co_return;
    }
    // The session the flow began in; a sign-out meanwhile ends it without navigating.
    const platform::AliveToken session =
        platform::providers().notifier(shared::meetingsListProvider).aliveToken();
    QCoro::Task<RecoveryAnswer> asking =
        askRecovery(context, meeting.title, meeting.resumeCount, kMeetingsRecoveryKeys);
    const RecoveryAnswer answer = co_await std::move(asking);
    // While the dialog was open the page may have gone or the session ended; either one drops the
    // answer before the service is called.
    if (answer == RecoveryAnswer::leave || !context || !session) {
        co_return;
    }
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(context);
    const std::shared_ptr<core::MeetingService> service =
        platform::providers().read(core::meetingServiceProvider);
    // The callback is optional, and calling an empty std::function would throw.
    if (onBusy) {
        onBusy(true);
    }
    QCoro::Task<RecoveryOutcome> running = runRecoveryAnswer(
        answer, meeting.id, service, messenger,
        RecoveryLogNames{kMeetingsTag, QStringLiteral("resume cleanupOtherOrphans failed")});
    const RecoveryOutcome outcome = co_await std::move(running);
    // Opening the live page needs both the session and the page. Reloading the shared list needs
    // just the session, so it also happens when the page has gone.
    if (session) {
        if (outcome == RecoveryOutcome::resumeReady && context) {
            platform::providers()
                .read(platform::routerProvider)
                ->go(shell::locations::meeting, shell::meetingExtra(shell::ResumeEntry{meeting.id}));
        } else if (outcome == RecoveryOutcome::archived) {
            // The reload is detached, so the busy state ends without waiting for the list to
            // arrive.
            platform::detach(kMeetingsTag,
                             platform::providers().notifier(shared::meetingsListProvider).load());
        }
    }
    // Runs for failed outcomes and an ended session too, so the earlier true is matched and the
    // button does not stay busy.
    if (onBusy) {
        onBusy(false);
    }
}

} // namespace norvale::library
