/*
 * Carries one delete request from the question through the core call to the follow-up in the
 * interface. The coroutine waits twice, and the row that started it can disappear during either
 * wait. What is needed later is therefore copied or looked up beforehand, and the action is tested
 * again after each wait. The shared list is refreshed before the last of these tests, the messages
 * and the usage event come after it.
 */
#include "library/meetings/delete_meeting.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/meeting_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "library/meetings/meeting_list_tile.h"
#include "library/meetings/meeting_row_parts.h"
#include "platform/async/detach.h"
#include "shared/meetings/meetings_list_notifier.h"

namespace norvale::library {

namespace {

const QString kMeetingsTag = QStringLiteral("meetings");

// The phase follows from whether the status has an item menu, so a change to that rule also
// changes what is reported.
QString deletePhase(core::MeetingStatus status)
{
    return hasMeetingItemMenu(status) ? QStringLiteral("ended") : QStringLiteral("active");
}

const QString kStillImportingText = QStringLiteral("会议仍在导入中，请等待导入结束后再删除");

} // namespace

QCoro::Task<void> confirmDeleteMeeting(QPointer<MeetingDeleteAction> action)
{
    if (!action) {
        co_return;
    }
    // A copy, since the row may be gone or show other data by the time the answer arrives. Its
    // status is the one from before the question.
    const core::MeetingSummary meeting = action->meeting();
    const QString key = QStringLiteral("meetings-item-") + meeting.id;
    kit::ConfirmDialogOptions options;
    options.confirmKey = key + QStringLiteral("-delete-confirm");
    options.cancelKey = key + QStringLiteral("-delete-cancel");
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking =
        kit::showConfirmDialog(action.data(), QStringLiteral("删除"),
                               QStringLiteral("确定删除会议「%1」？录音、转写和纪要将永久删除，不可恢复。")
                                   .arg(meetingTitleText(meeting.title)),
                               QStringLiteral("删除会议"), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    // A dialog closed without an answer gives no value, which differs from true just as a refusal
    // does.
    if (answer != true || !action) {
        co_return;
    }
    platform::ProviderContainer& container = platform::providers();
    // Taken before the wait, so that afterwards it tells whether the notifier that was current at
    // the start is still alive; otherwise no reload is started.
    const platform::AliveToken session = container.notifier(shared::meetingsListProvider).aliveToken();
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(action);
    const std::shared_ptr<core::MeetingService> service = container.read(core::meetingServiceProvider);
    action->setBusy(true);
    QCoro::Task<core::Result<void>> deleting = service->deleteMeeting(meeting.id);
    const core::Result<void> deleted = co_await std::move(deleting);
    if (deleted.isOk() && session) {
        // Also when the row has gone meanwhile: the shared list must not keep the deleted meeting.
        platform::detach(kMeetingsTag, container.notifier(shared::meetingsListProvider).load());
    }
    // Without the action there is no busy state to reset and nothing more to report.
    if (!action) {
        co_return;
    }
    if (deleted.isErr()) {
        core::logWarn(kMeetingsTag, QStringLiteral("delete failed"), deleted.error().toText());
        // The core refuses a meeting whose import still runs: say so, not only "bad request".
        const bool stillImporting = meeting.status == core::MeetingStatus::importing &&
                                    deleted.error().code() == core::QsErrorCode::badRequest;
        kit::showAppErrorOn(
            messenger, QStringLiteral("删除失败：") +
                           (stillImporting ? kStillImportingText : core::errorMessageFor(deleted.error())));
    } else {
        core::trackEventProps(QStringLiteral("meeting_deleted"),
                              {{QStringLiteral("phase"), deletePhase(meeting.status)}});
    }
    action->setBusy(false);
}

} // namespace norvale::library
