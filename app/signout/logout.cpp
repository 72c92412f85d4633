/*
 * Ends a session in two separate parts. logout asks the user, aborts a live meeting and clears the
 * session and the current account. The clean-up started by startLogoutCleanup listens to the
 * signed-in flag instead, so it also runs when the session ends without logout. Both find the live
 * meeting through currentMeeting.
 */
#include "app/signout/logout.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "platform/async/detach.h"
#include "shared/live/meeting_controller.h"
#include "shell/auth/auth_state.h"
#include "shell/session/auth_flags.h"
#include "shell/storage/app_storage.h"

namespace norvale::app {

namespace {

const QString kTag = QStringLiteral("auth");

std::optional<QString> currentMeeting(platform::ProviderContainer& container)
{
    // Checked first because a read could create the meeting controller merely to learn that there
    // is no meeting.
    if (!container.exists(shared::meetingControllerProvider)) {
        return std::nullopt;
    }
    return container.read(shared::meetingControllerProvider).currentRecordingId;
}

QCoro::Task<void> cleanUpAfterSessionEnd(platform::Ref ref)
{
    platform::ProviderContainer& container = ref.container();
    if (const std::optional<QString> meeting = currentMeeting(container)) {
        // The core must not go on recording a meeting nobody sees; a sign-out has aborted it already.
        QCoro::Task<core::Result<void>> aborting =
            container.notifier(shared::meetingControllerProvider).abortCurrentMeeting();
        const core::Result<void> aborted = co_await std::move(aborting);
        // A failed abort is only logged; the user's data must still be discarded.
        if (aborted.isErr()) {
            core::logWarn(kTag, QStringLiteral("abortCurrentMeeting failed after the session ended"),
                          aborted.error().toText());
        }
        // The provider may have been disposed of during the wait, so the ref is checked before it
        // is used again.
        if (!ref.isAlive()) {
            co_return;
        }
    }
    shell::invalidateUserScope(ref.container());
}

} // namespace

QCoro::Task<void> logout(QPointer<QWidget> context)
{
    platform::ProviderContainer& container = platform::providers();
    // Looked up before the first co_await, while the page is still there. The page can be closed
    // during any later wait, which is why each message below tests context again.
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(context);
    const std::optional<QString> meeting = currentMeeting(container);
    kit::ConfirmDialogOptions options;
    options.cancelKey = QStringLiteral("settings-logout-cancel");
    options.destructive = true;
    if (!meeting) {
        options.confirmKey = QStringLiteral("settings-logout-confirm");
        QCoro::Task<std::optional<bool>> asking = showConfirmDialog(
            context, QStringLiteral("退出"), QStringLiteral("将清除登录态（会议数据保留），需重新登录。"),
            QStringLiteral("退出登录"), options);
        const std::optional<bool> answer = co_await std::move(asking);
        // The answer is optional: both an explicit no and a dialog closed without an answer differ
        // from true and end the sign-out with nothing changed.
        if (answer != true) {
            co_return;
        }
        core::logInfo(kTag, QStringLiteral("logout"));
    } else {
        options.confirmKey = QStringLiteral("settings-logout-force");
        QCoro::Task<std::optional<bool>> asking =
            showConfirmDialog(context, QStringLiteral("强制登出"),
                              QStringLiteral("强制登出会中断当前会议（数据可能丢失）。是否继续？"),
                              QStringLiteral("会议正在录制中"), options);
        const std::optional<bool> answer = co_await std::move(asking);
        if (answer != true) {
            co_return;
        }
        core::logInfo(kTag, QStringLiteral("logout (force, recording=%1)").arg(*meeting));
        QCoro::Task<core::Result<void>> aborting =
            container.notifier(shared::meetingControllerProvider).abortCurrentMeeting();
        const core::Result<void> aborted = co_await std::move(aborting);
        // The user has already agreed to lose the meeting, so a failed abort is reported and the
        // sign-out continues.
        if (aborted.isErr()) {
            core::logWarn(kTag, QStringLiteral("abortCurrentMeeting failed before logout"),
                          aborted.error().toText());
            if (context) {
                kit::showAppErrorOn(messenger, QStringLiteral("会议中断失败，重启后可在首页恢复提示中处理"));
            }
        }
    }

    try {
        // The local shared_ptr keeps the port alive while the coroutine is suspended, even if its
        // provider is discarded meanwhile.
        const std::shared_ptr<core::ApiPort> port = container.read(core::apiPortProvider);
        QCoro::Task<void> clearing = port->clearAuth();
        co_await std::move(clearing);
    } catch (const core::ApiError& error) {
        if (context) {
            kit::showAppErrorOn(messenger, core::errorMessageFor(core::QsException::fromApiError(error)));
        }
    } catch (const std::exception& error) {
        core::logError(kTag, QStringLiteral("clearAuth 未预期异常: %1").arg(QString::fromUtf8(error.what())));
        if (context) {
            kit::showAppErrorOn(messenger, QStringLiteral("登出失败，请重试"));
        }
    } catch (...) {
        core::logError(kTag, QStringLiteral("clearAuth 未预期异常: unknown failure"));
        if (context) {
            kit::showAppErrorOn(messenger, QStringLiteral("登出失败，请重试"));
        }
    }

    // Runs even if clearing the session failed. A failure here goes to the log only and does not
    // reach the user.
    try {
        const std::shared_ptr<const shell::AppStorage> storage = container.read(shell::appStorageProvider);
        QCoro::Task<void> clearing = storage->clearCurrentAccount();
        co_await std::move(clearing);
    } catch (const std::exception& error) {
        core::logError(kTag, QStringLiteral("clearCurrent 失败"), QString::fromUtf8(error.what()));
    } catch (...) {
        core::logError(kTag, QStringLiteral("clearCurrent 失败"), QStringLiteral("unknown failure"));
    }
}

// The value is constant and carries no information; the provider exists for the listener
// registered here.
bool startLogoutCleanup(platform::Ref ref)
{
    shell::reactToAuthed(ref, [ref](std::optional<bool> before, std::optional<bool> now) {
        // Only a fall from true to false counts. At start-up the flag may go from unset to false,
        // and then there is no session to clean up after.
        if (before == true && now == false) {
            platform::detach(QStringLiteral("logoutCleanup"), cleanUpAfterSessionEnd(ref));
        }
    });
    return true;
}

} // namespace norvale::app
