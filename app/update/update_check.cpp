/*
 * Compares the running version with the published one and prompts the user at most once per run.
 * The check waits for the bootstrap, fetches the version record and classifies it as forced, soft
 * or none; its provider holds the outcome. promptUpdateOnce reads that outcome as often as it is
 * called and opens the matching dialog when a page exists. Both dialogs send the user to the same
 * download step. Ordinary failures are logged and end as no update, so they do not disturb the
 * start.
 */
#include "app/update/update_check.h"

#include "app/routes/app_routes.h"
#include "core/api/api_providers.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "core/utils/external_link.h"
#include "kit/app_buttons.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "shell/bootstrap/bootstrap.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>

#include <optional>
#include <stdexcept>

namespace norvale::app {

namespace {

const QString kTag = QStringLiteral("update");

// Rethrows the stored exception to learn its type, so the pointer must not be null.
// std::bad_optional_access needs its own case because it does not derive from std::logic_error.
// Subclasses such as std::invalid_argument count as programming errors; std::runtime_error does
// not.
bool isProgrammingError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        return true;
    } catch (const std::bad_optional_access&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A failed step of the check counts as "no update", except a programming error, which goes on up.
void noteFailedCheck(const std::exception_ptr& error, const QString& outcome)
{
    if (isProgrammingError(error)) {
        core::logWarn(
            kTag, QStringLiteral("版本检查遭遇编程 Error（不吞，继续外达）: ") + core::describeError(error),
            platform::describeException(error));
        // Called from a catch block in runUpdateCheck, so this leaves that coroutine and its task
        // ends with the error instead of an empty result.
        std::rethrow_exception(error);
    }
    core::logWarn(kTag, outcome + core::describeError(error));
}

// A forced dialog closes only with the program: Escape and clicks beside it are swallowed.
class ForcedOverlay : public kit::ModalOverlay {
public:
    using kit::ModalOverlay::ModalOverlay;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Accepting the event without passing it to the base class ends its handling here; other
        // keys keep the overlay's normal behaviour.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        kit::ModalOverlay::keyPressEvent(event);
    }
};

// Returns -1, 0 or 1, decided by the first number that differs. 1.10.0 is above 1.9.9 because 10 >
// 9 as numbers, where a text comparison would say the opposite.
int compareVersions(const std::array<quint64, 3>& a, const std::array<quint64, 3>& b)
{
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

} // namespace

QString appUpdateKindText(AppUpdateKind kind)
{
    // Indexed by the enum's value, so the names must stay in the order of AppUpdateKind and a new
    // kind needs its name here.
    static const char* const names[] = {"none", "soft", "forced"};
    return QStringLiteral("AppUpdateKind.") + QString::fromLatin1(names[static_cast<int>(kind)]);
}

std::optional<std::array<quint64, 3>> parseVersion(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    std::array<quint64, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Capture 0 is the whole match, hence i + 1. The conversion fails for a number above the
        // 64-bit range, and then the whole version is rejected.
        parts[i] = match.captured(i + 1).toULongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    return parts;
}

AppUpdate classifyUpdate(const core::UpdateInfo& info, const QString& running)
{
    const auto current = parseVersion(running);
    const auto minimum = parseVersion(info.minVersion);
    const auto latest = parseVersion(info.latestVersion);
    // One unreadable version is enough to offer nothing, so a malformed record cannot lock users
    // out.
    if (!current || !minimum || !latest) {
        return {};
    }
    // Tested before the newest version so that forced wins. With minimum 1.5.0 and latest 1.6.0,
    // running 1.4.0 is forced, 1.5.0 is soft and 1.6.0 gets none. The URL is not checked on this
    // branch; the dialog leaves out its download button instead.
    if (compareVersions(*current, *minimum) < 0) {
        return {AppUpdateKind::forced, info.latestVersion, info.notes, info.downloadUrl};
    }
    if (compareVersions(*current, *latest) >= 0) {
        return {};
    }
    // A soft prompt exists to offer the download, so without an https URL it is dropped.
    if (!core::isHttpsUrl(info.downloadUrl)) {
        core::logWarn(
            kTag, QStringLiteral("有新版本(%1)但 downloadUrl 非法，软提示降级 none").arg(info.latestVersion));
        return {};
    }
    return {AppUpdateKind::soft, info.latestVersion, info.notes, info.downloadUrl};
}

QCoro::Task<std::optional<AppUpdate>> runUpdateCheck(platform::Ref ref)
{
    // Kept apart from the request below so that the log tells a failed bootstrap from a failed
    // check.
    try {
        co_await ref.future(shell::bootstrapProvider);
    } catch (...) {
        noteFailedCheck(std::current_exception(), QStringLiteral("版本检查未完成（fail-safe 视为无更新）: "));
        co_return std::nullopt;
    }
    try {
        std::shared_ptr<core::ApiPort> port = ref.read(core::apiPortProvider);
        QCoro::Task<core::UpdateInfo> checking = port->checkUpdate();
        const core::UpdateInfo info = co_await std::move(checking);
        const AppUpdate update = classifyUpdate(info);
        // Turned into an empty result, so a caller need only test whether there is a value.
        if (update.kind == AppUpdateKind::none) {
            co_return std::nullopt;
        }
        co_return update;
    } catch (...) {
        noteFailedCheck(std::current_exception(), QStringLiteral("版本检查失败（视为无更新，不影响启动）: "));
        co_return std::nullopt;
    }
}

void promptUpdateOnce(std::function<void()> exitAction)
{
    platform::ProviderContainer& container = platform::providers();
    const platform::AsyncValue<std::optional<AppUpdate>> checked = container.read(updateCheckProvider);
    // The check may be pending, failed or finished without an update. This returns without marking
    // anything, so a later call can still prompt.
    if (!checked.hasValue() || checked.hasError() || !checked.value().has_value()) {
        return;
    }
    if (container.read(updatePromptShownProvider)) {
        return;
    }
    // Looked up before the flag is set: with no page yet, the prompt stays due for a later call.
    QWidget* page = rootNavigatorContext();
    if (page == nullptr) {
        return;
    }
    // The prompt and its actions belong to the window: the page shown now may go (a redirect, the
    // user moving on) while the prompt is still open.
    QWidget* context = page->window();
    // Set before the dialog opens, so a call arriving while it is opening or open cannot add a
    // second one.
    container.notifier(updatePromptShownProvider).set(true);
    const AppUpdate update = *checked.value();
    if (update.kind == AppUpdateKind::forced) {
        showForcedUpdateDialog(context, update, std::move(exitAction));
    } else {
        // Detached because the soft prompt waits for the user's answer, while this function
        // returns at once.
        platform::detach(QStringLiteral("update.soft"), showSoftUpdatePrompt(context, update));
    }
}

QWidget* showForcedUpdateDialog(QWidget* context, AppUpdate update, std::function<void()> exitAction)
{
    core::trackEvent(QStringLiteral("update_prompted"));
    QString text = QStringLiteral("当前版本过旧，请更新到 %1 后使用。").arg(update.version);
    const QString notes = update.notes.trimmed();
    if (!notes.isEmpty()) {
        text += QStringLiteral("\n\n") + notes;
    }
    QLabel* body = kit::createDialogText(text, context);
    body->setObjectName(QStringLiteral("update-forced-content"));
    auto* card = new kit::DialogCard(QStringLiteral("需要更新后使用"), body, context);
    card->setObjectName(QStringLiteral("update-forced-dialog"));
    auto* overlay = new ForcedOverlay(context, card);
    auto* exit = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("退出"), card);
    exit->setObjectName(QStringLiteral("update-forced-exit"));
    // The overlay is the receiver, so the handler goes with it. An empty exitAction makes the
    // button do nothing.
    QObject::connect(exit, &QPushButton::clicked, overlay, [exitAction] {
        if (exitAction) {
            exitAction();
        }
    });
    card->addButton(exit);
    // With any other URL the dialog offers just the exit button.
    if (core::isHttpsUrl(update.downloadUrl)) {
        auto* download = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("去下载"), card);
        download->setObjectName(QStringLiteral("update-forced-download"));
        const QString url = update.downloadUrl;
        // The click comes after this function has returned, so the handler holds copies; the
        // QPointer turns null if the window is destroyed first.
        const QPointer<QWidget> where(context);
        QObject::connect(download, &QPushButton::clicked, overlay, [where, url] {
            platform::detach(QStringLiteral("update.download"), openDownloadPage(where, url));
        });
        card->addButton(download);
    }
    // dismissRequested (a click beside the card) is left unconnected: the dialog stays.
    overlay->open();
    return overlay;
}

QCoro::Task<void> showSoftUpdatePrompt(QWidget* context, AppUpdate update)
{
    core::trackEvent(QStringLiteral("update_prompted"));
    const QPointer<QWidget> where(context);
    const QString notes = update.notes.trimmed();
    kit::ConfirmDialogOptions options;
    options.confirmKey = QStringLiteral("update-soft-download");
    options.cancelKey = QStringLiteral("update-soft-later");
    options.cancelLabel = QStringLiteral("稍后");
    QCoro::Task<std::optional<bool>> asking =
        showConfirmDialog(context, QStringLiteral("立即下载"),
                          notes.isEmpty() ? QStringLiteral("新版本包含改进与修复，建议更新后使用。") : notes,
                          QStringLiteral("发现新版本 ") + update.version, options);
    const std::optional<bool> answer = co_await std::move(asking);
    // True means download. False and an empty answer both fall through and count as dismissed.
    if (answer == true) {
        // The window may have gone during the wait. Then no page is opened, and no dismissal is
        // recorded either.
        if (where) {
            QCoro::Task<void> opening = openDownloadPage(where, update.downloadUrl);
            co_await std::move(opening);
        }
        co_return;
    }
    core::trackEvent(QStringLiteral("update_dismissed"));
}

// The arguments are taken by value because the coroutine can outlive the caller's variables. The
// URL goes into the message so that the user can open it by hand.
QCoro::Task<void> openDownloadPage(QPointer<QWidget> context, QString url)
{
    QCoro::Task<bool> opening = core::openExternalLink(url);
    const bool opened = co_await std::move(opening);
    // Tested after the await, since the window can be destroyed while the link is being opened.
    if (!opened && context) {
        kit::showAppSnackBar(context, QStringLiteral("未能打开浏览器，请手动访问下载页：\n") + url);
    }
}

} // namespace norvale::app
