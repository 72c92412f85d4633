// The live page's resume, re-attach and paused return, and the forced end it may ask for.
//
// Like every flow of the page it holds a QPointer to the page and checks it after every await.

#include "capture/live/live_transcript_controller.h"
#include "capture/meeting/live_page_hooks.h"
#include "capture/meeting/meeting_flows.h"
#include "capture/meeting/meeting_page.h"
#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "core/services/live_stream_service.h"
#include "core/services/meeting_service.h"
#include "core/services/speaker_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/live/meeting_controller.h"
#include "shared/meeting_form/hotword_pipeline.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shared/speakers/speakers_controller.h"
#include "shell/navigation/app_locations.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <stdexcept>
#include <variant>

namespace norvale::capture::flows {

using core::attempt;
using core::Attempt;
using core::Result;

// ---- resume, re-attach, paused return --------------------------------------------------------------

// Asks before cancelling a preparation that holds the lock; true when the caller may go on.
QCoro::Task<bool> lockCheck(QPointer<MeetingPage> page)
{
    // With no preparation holding the lock, the caller goes on without a dialog.
    if (!controller().isLockHeld()) {
        co_return true;
    }
    QCoro::Task<std::optional<bool>> asking = kit::showConfirmDialog(
        page.data(), QStringLiteral("恢复"), QStringLiteral("是否取消当前准备并恢复此场会议？"),
        QStringLiteral("当前会议正在准备中"));
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer counts as a refusal just like false, so the preparation is cancelled on an
    // explicit true alone.
    if (answer != true) {
        co_return false;
    }
    // The cancel comes first and the wait second: waiting without it would mean sitting through
    // the whole preparation. The outcome of the wait is dropped, so the caller goes on even if it
    // reports an error. The page may have gone meanwhile, which is for the caller to check.
    controller().cancelPending();
    QCoro::Task<Result<void>> waiting = controller().waitPending();
    const Result<void> waited = co_await std::move(waiting);
    (void)waited;
    co_return true;
}

// Both loads are detached, so the calling flow finishes without waiting for them and neither waits
// for the other.
void startLoads(QPointer<MeetingPage> page, const QString& id)
{
    platform::detach(QStringLiteral("meeting_page"), loadFinals(page, id));
    platform::detach(QStringLiteral("meeting_page"), loadSpeakers(page, id));
}

// Asks the controller to resume the meeting, and only then ties the page to the id. The paused and
// the active flow both fall back on it when showing the page is not enough.
QCoro::Task<void> resumeMeeting(QPointer<MeetingPage> page, QString id)
{
    QCoro::Task<bool> checking = lockCheck(page);
    if (!co_await std::move(checking)) {
        co_return;
    }
    // The progress display depends on the page; the resume request below does not and goes out
    // either way.
    if (page) {
        page->update([](MeetingPageFields& f) {
            f.busy = true;
            f.starting = true;
            f.progressText = QStringLiteral("正在恢复会议...");
        });
    }
    QCoro::Task<Result<void>> resuming = controller().resume(id);
    const Result<void> resumed = co_await std::move(resuming);
    if (!page) {
        co_return;
    }
    // The id is set on success alone, so a failed resume leaves the page's previous meetingId in
    // place.
    if (resumed.isOk()) {
        page->update([&](MeetingPageFields& f) {
            f.meetingId = id;
            f.busy = false;
            f.starting = false;
        });
        startLoads(page, id);
        co_return;
    }
    // The error's own message wins; the general text for the error is used when that message is
    // empty.
    const QString text = resumed.error().message().isEmpty() ? core::errorMessageFor(resumed.error())
                                                             : resumed.error().message();
    page->update([&](MeetingPageFields& f) {
        f.busy = false;
        f.starting = false;
        f.initError = text;
    });
    kit::showAppError(page, text);
    // The page leaves at once; the list it leaves for reloads meanwhile.
    platform::detach(QStringLiteral("meeting_page"),
                     platform::providers().notifier(shared::meetingsListProvider).load());
    page->goTo(shell::locations::meetings);
}

// Declared ahead because the active and the paused flow each hand over to the other.
QCoro::Task<void> resumePausedMeeting(QPointer<MeetingPage> page, QString id);

// Chooses by two facts. With a live driver the page just attaches to the running recording. With a
// dead driver and a meeting not marked paused, the recording is resumed. With a dead driver and a
// paused meeting, the paused view is restored.
QCoro::Task<void> resumeActiveMeeting(QPointer<MeetingPage> page, QString id)
{
    QCoro::Task<bool> checking = lockCheck(page);
    if (!co_await std::move(checking)) {
        co_return;
    }
    const auto api = port();
    QCoro::Task<Attempt<bool>> aliveCall = attempt<bool>([api] { return api->isDriverAlive(); });
    Attempt<bool> alive = co_await std::move(aliveCall);
    // Starts as true so that a failed query takes the attach path below and does not trigger a
    // resume on top of a recording that may still be running.
    bool isAlive = true;
    if (alive.ok()) {
        isAlive = *alive.value;
    } else {
        core::logWarn(kTag,
                      QStringLiteral("isDriverAlive failed, assume alive (fail-safe): %1")
                          .arg(core::describeError(alive.error)),
                      core::describeApiError(alive.error));
    }
    if (!page) {
        co_return;
    }
    if (isAlive) {
        page->update([&](MeetingPageFields& f) {
            f.meetingId = id;
            f.busy = false;
            f.starting = false;
        });
        // The recording already runs, so the controller is told about it and no resume is
        // requested.
        controller().markRecording(id);
        startLoads(page, id);
        co_return;
    }
    // A dead driver is expected while paused, so it counts as an interruption only when the
    // controller does not say paused.
    if (!controller().state().isMeetingPaused) {
        kit::showAppSnackBar(page, QStringLiteral("检测到录制已中断，正在恢复"));
        QCoro::Task<void> resuming = resumeMeeting(page, id);
        co_await std::move(resuming);
        co_return;
    }
    core::logInfo(kTag, QStringLiteral("resume-active: driver dead but meeting paused, keep paused"));
    QCoro::Task<void> returning = resumePausedMeeting(page, id);
    co_await std::move(returning);
}

// Trusts the last broadcast state first, since the meeting may have moved on while the page was
// away. If that state does not settle it, the controller's current recording decides between
// showing the paused view and a full resume.
QCoro::Task<void> resumePausedMeeting(QPointer<MeetingPage> page, QString id)
{
    using core::MeetingStateStatus;
    const auto last = platform::providers().read(core::meetingStateStreamProvider).lastItem();
    // No item yet, or one about another meeting, says nothing about this id, so the switch is
    // skipped.
    if (last && last->meetingId == id) {
        switch (last->status) {
        case MeetingStateStatus::importing:
            if (page) {
                auto router = platform::providers().read(platform::routerProvider);
                router->go(shell::locations::importing, platform::RouteExtra::of(id));
            }
            co_return;
        // These five statuses mean there is nothing left to return to live, so they share the
        // post-meeting page.
        case MeetingStateStatus::ended:
        case MeetingStateStatus::archived:
        case MeetingStateStatus::aborted:
        case MeetingStateStatus::generating:
        case MeetingStateStatus::durationLimitReached:
            core::logInfo(kTag, QStringLiteral("paused-return: meeting no longer paused (%1), go postmeeting")
                                    .arg(platform::toText(last->status)));
            if (page) {
                page->goTo(shell::postMeetingLocation(id));
            }
            co_return;
        case MeetingStateStatus::recording:
        case MeetingStateStatus::durationLimitApproaching:
            // With persistFailed set, a recording status is not taken as proof of recording; it
            // leaves the switch the same way as paused does.
            if (!last->persistFailed) {
                core::logInfo(kTag,
                              QStringLiteral("paused-return: meeting resumed elsewhere, resume active UI"));
                QCoro::Task<void> attaching = resumeActiveMeeting(page, id);
                co_await std::move(attaching);
                co_return;
            }
            core::logInfo(
                kTag,
                QStringLiteral("paused-return: recording is persist-placeholder broadcast, keep paused"));
            break;
        case MeetingStateStatus::paused:
            break;
        }
    }
    const std::optional<QString> current = controller().state().currentRecordingId;
    // With id "a", a current recording of "a" or none restores the paused view without resuming. A
    // current recording of "b" goes to the full resume at the end.
    if (!current || *current == id) {
        QCoro::Task<bool> checking = lockCheck(page);
        if (!co_await std::move(checking)) {
            co_return;
        }
        if (!page) {
            co_return;
        }
        // The reset comes before startLoads, so it cannot wipe what those loads bring in.
        platform::providers().notifier(liveTranscriptProvider).resetTranscript();
        page->update([&](MeetingPageFields& f) {
            f.meetingId = id;
            f.busy = false;
            f.starting = false;
        });
        controller().markPaused(id);
        startLoads(page, id);
        co_return;
    }
    core::logInfo(
        kTag,
        QStringLiteral("paused-return cross-meeting: prev=%1 target=%2, degrade resume").arg(*current, id));
    // The lock question is not asked on this path beforehand, because resumeMeeting asks it
    // itself.
    QCoro::Task<void> resuming = resumeMeeting(page, id);
    co_await std::move(resuming);
}

// Logs before looking at the page, so a failure leaves a trace even when nobody is there to see
// it.
void reportEntryFailure(QPointer<MeetingPage> page, const QString& name, std::exception_ptr failure)
{
    core::logWarn(kTag, QStringLiteral("%1 failed: %2").arg(name, core::describeError(failure)),
                  core::describeApiError(failure));
    if (!page) {
        return;
    }
    // Failures without a user message of their own get the general initialisation text.
    const QString message = userMessageOf(failure).value_or(QStringLiteral("初始化失败，请重试"));
    page->update([&](MeetingPageFields& f) {
        f.busy = false;
        f.starting = false;
        f.initError = message;
    });
}

QCoro::Task<void> confirmForceEnd(QPointer<MeetingPage> page, QString id)
{
    kit::ConfirmDialogOptions options;
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking =
        kit::showConfirmDialog(page.data(), QStringLiteral("强制结束"),
                               QStringLiteral("已失败 3 次，是否强制标记结束？（会议数据可能丢失）"),
                               QStringLiteral("结束会议失败"), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // Nothing has been marked yet, so a refusal, an empty answer or a closed page leaves the
    // meeting as it was.
    if (answer != true || !page) {
        co_return;
    }
    QCoro::Task<Result<void>> aborting = meetingService()->markAborted(id);
    const Result<void> aborted = co_await std::move(aborting);
    if (!page) {
        co_return;
    }
    if (aborted.isOk()) {
        // The controller is stopped only after the abort has been stored. On failure it keeps its
        // state, and the page stays where it is with an error.
        controller().markStopped();
        page->goTo(shell::postMeetingLocation(id));
        co_return;
    }
    core::logWarn(kTag, QStringLiteral("强制结束 markAborted 失败"), aborted.error().toText());
    kit::showAppError(page, QStringLiteral("强制结束失败，请重启应用"));
}

} // namespace norvale::capture::flows
