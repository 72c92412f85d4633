/*
 * Decides what a request to leave the application leads to, and carries it out. A window close
 * goes through onCloseRequested to decide, which weighs shell readiness, a running meeting and the
 * stored setting, then exits, hides to the tray or opens a dialog. Installer requests go through
 * forceExit, which ignores the stored setting, while the tray's exit item enters the close flow
 * only during a meeting. CloseGatekeeper reaches configuration, tray and dialogs through
 * CloseGatekeeperOps, whose real bindings are the functions in the unnamed namespace. m_busy is
 * shared by onCloseRequested and forceExit, so only one of these flows runs at a time.
 */
#include "app/exit/close_gatekeeper.h"

#include "app/exit/hard_exit.h"
#include "app/root/shell_ready.h"
#include "app/routes/app_routes.h"
#include "app/tray/tray_controller.h"
#include "core/config/config_keys.h"
#include "core/config/settings_view_notifier.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "kit/app_buttons.h"
#include "kit/awaited_answer.h"
#include "kit/confirm_dialog.h"
#include "kit/dialog_card.h"
#include "kit/modal_overlay.h"
#include "platform/async/completer.h"
#include "platform/router/router_provider.h"
#include "platform/state/provider_container.h"
#include "shared/live/meeting_controller.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::app {

namespace {

const QString kExitTag = QStringLiteral("exit");
const QString kCloseTag = QStringLiteral("close");

// The result is both logged and stored, and writeStoredCloseBehavior parses it back, so these
// words must stay readable to parseCloseBehavior. The ask case leaves the switch and shares the
// final return with values outside the enum.
QString behaviorName(core::CloseBehavior behavior)
{
    switch (behavior) {
    case core::CloseBehavior::exit:
        return QStringLiteral("exit");
    case core::CloseBehavior::tray:
        return QStringLiteral("tray");
    case core::CloseBehavior::ask:
        break;
    }
    return QStringLiteral("ask");
}

// A missing service and a failed read both come back as none, so decide hands parseCloseBehavior
// the same input for either.
QCoro::Task<std::optional<QString>> readStoredCloseBehavior()
{
    std::shared_ptr<core::ConfigService> config;
    try {
        config = platform::providers().read(core::configServiceProvider);
    } catch (...) {
        co_return std::nullopt;
    }
    auto stored = co_await config->get(QString::fromLatin1(core::config_keys::closeBehavior));
    if (!stored.isOk()) {
        co_return std::nullopt;
    }
    co_return stored.value();
}

QCoro::Task<void> writeStoredCloseBehavior(QString value)
{
    // The settings view is updated before the write is tried, so it shows the new choice even when
    // storing it fails.
    platform::providers()
        .notifier(core::settingsViewProvider)
        .updateCloseBehavior(core::parseCloseBehavior(value));
    // A failed write can arrive as a result that is not ok or as an exception. Both are logged and
    // swallowed here, so askCloseChoice still goes on to exit or hide.
    try {
        std::shared_ptr<core::ConfigService> config = platform::providers().read(core::configServiceProvider);
        auto stored = co_await config->set(QString::fromLatin1(core::config_keys::closeBehavior), value);
        if (!stored.isOk()) {
            core::logWarn(QStringLiteral("settings"),
                          QStringLiteral("writeCloseBehavior(gatekeeper) failed: ") +
                              stored.error().message(),
                          stored.error().message());
        }
    } catch (...) {
        const QString error = core::describeError(std::current_exception());
        core::logWarn(QStringLiteral("settings"),
                      QStringLiteral("writeCloseBehavior(gatekeeper) failed: ") + error, error);
    }
}

QCoro::Task<void> exitNowReal()
{
    if (platform::providers().read(shellReadyProvider)) {
        // The local shared_ptr lives in the coroutine frame and keeps the controller alive while
        // exitApp is awaited.
        std::shared_ptr<TrayController> tray = platform::providers().read(trayControllerProvider);
        {
            auto awaited = tray->exitApp();
            co_await std::move(awaited);
        }
        co_return;
    }
    // Without a ready shell the tray controller is left alone and the process is ended through the
    // provider, which by default leads to hardExitByReason.
    HardExitFunction hardExit = platform::providers().read(hardExitProvider);
    QCoro::Task<void> ending = hardExit(QStringLiteral("close_not_ready"));
    co_await std::move(ending);
}

QCoro::Task<void> hideToTrayReal(bool duringMeeting)
{
    std::shared_ptr<TrayController> tray = platform::providers().read(trayControllerProvider);
    {
        auto awaited = tray->hideToTray(duringMeeting);
        co_await std::move(awaited);
    }
}

// Callers read the result in three ways: true for the confirm button, false for the third one,
// none for a dismissed dialog. The strings are taken by value so that they live in the coroutine
// frame while the dialog is open.
QCoro::Task<std::optional<bool>> confirmReal(QWidget* context, QString confirmLabel, QString content,
                                             QString title, QString confirmKey, std::optional<QString> third,
                                             QString thirdKey, bool destructive)
{
    kit::ConfirmDialogOptions options;
    options.confirmKey = confirmKey;
    options.thirdLabel = third;
    options.thirdKey = thirdKey;
    options.destructive = destructive;
    co_return co_await showConfirmDialog(context, confirmLabel, content, title, options);
}

QCoro::Task<bool> confirmLeavingPagesReal()
{
    const std::shared_ptr<platform::Router> router = platform::providers().read(platform::routerProvider);
    // With no router or no leave guards the answer is yes at once, before showWindow, so a window
    // hidden in the tray does not pop up for nothing.
    if (!router || !router->hasLeaveGuards()) {
        co_return true;
    }
    // The question needs the window, which may be hidden in the tray.
    {
        auto awaited = showWindow();
        co_await std::move(awaited);
    }
    QCoro::Task<bool> asking = router->askLeaveForExit();
    co_return co_await std::move(asking);
}

} // namespace

QString closeDecisionText(CloseDecision decision)
{
    // Indexed by the enum's numeric value, so the order must match CloseDecision: hideToTray is 3
    // and gives "CloseDecision.hideToTray". A new enumerator needs its entry here, or the index
    // runs past the end.
    static const char* const names[] = {"exitDirect", "protectRecording", "askUser", "hideToTray"};
    return QStringLiteral("CloseDecision.") + QString::fromLatin1(names[static_cast<int>(decision)]);
}

QCoro::Task<void> hardExitByReason(QString reason)
{
    QCoro::Task<void> ending = hardExit(reason);
    co_await std::move(ending);
}

// Builds the card, opens the overlay and suspends until a button or the overlay itself supplies
// the answer. A null context gives none, which askCloseChoice treats like a cancel.
QCoro::Task<std::optional<CloseChoice>> showCloseAskDialog(QWidget* context)
{
    if (context == nullptr) {
        co_return std::nullopt;
    }
    auto* body = new QWidget(context);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        kit::createDialogText(QStringLiteral("您希望直接退出应用，还是隐藏到系统托盘继续运行？"), body));
    auto* remember = new QCheckBox(QStringLiteral("记住我的选择（可在设置中修改）"), body);
    remember->setObjectName(QStringLiteral("close-ask-remember"));
    column->addWidget(remember);

    auto* card = new kit::DialogCard(QStringLiteral("关闭 Norvale"), body, context);
    card->setObjectName(QStringLiteral("close-ask-dialog"));
    auto* overlay = new kit::ModalOverlay(context, card);
    // The none given here is the answer when the overlay goes away without a button having been
    // pressed.
    const kit::OverlayAnswer<std::optional<CloseChoice>> answer(overlay, std::nullopt);
    // The guarded pointer turns null if the checkbox is destroyed first; the handlers then read
    // "not remembered" instead of touching freed memory.
    const QPointer<QCheckBox> box(remember);
    auto finish = [answer](std::optional<CloseChoice> value) { answer.finish(value); };
    auto* cancel = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("取消"), card);
    cancel->setObjectName(QStringLiteral("close-ask-cancel"));
    // The overlay is the connection's context object, so the handler is disconnected once the
    // overlay is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [finish]() mutable { finish(std::nullopt); });
    card->addButton(cancel);
    auto* exit = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("直接退出"), card);
    exit->setObjectName(QStringLiteral("close-ask-exit"));
    QObject::connect(exit, &QPushButton::clicked, overlay, [finish, box]() mutable {
        // The checkbox is read while the argument is built, before finish runs and the dialog can
        // start to close.
        finish(CloseChoice{core::CloseBehavior::exit, box && box->isChecked()});
    });
    card->addButton(exit);
    auto* tray = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("隐藏到托盘"), card);
    tray->setObjectName(QStringLiteral("close-ask-tray"));
    QObject::connect(tray, &QPushButton::clicked, overlay, [finish, box]() mutable {
        finish(CloseChoice{core::CloseBehavior::tray, box && box->isChecked()});
    });
    card->addButton(tray);
    overlay->open();
    const std::optional<CloseChoice> result = co_await answer.wait();
    co_return result;
}

// Each binding looks up its provider when called, not when bound, so readiness and recording are
// current at every check.
CloseGatekeeperOps appCloseGatekeeperOps()
{
    CloseGatekeeperOps ops;
    ops.readCloseBehavior = [] { return readStoredCloseBehavior(); };
    ops.writeCloseBehavior = [](QString value) { return writeStoredCloseBehavior(std::move(value)); };
    ops.isShellReady = [] { return platform::providers().read(shellReadyProvider); };
    ops.isRecording = [] {
        return platform::providers().read(shared::meetingControllerProvider).isRecording;
    };
    ops.exitNow = [] { return exitNowReal(); };
    ops.hideToTray = [](bool duringMeeting) { return hideToTrayReal(duringMeeting); };
    ops.context = [] { return rootNavigatorContext(); };
    ops.askDialog = [](QWidget* context) { return showCloseAskDialog(context); };
    ops.confirm = &confirmReal;
    ops.confirmLeavingPages = [] { return confirmLeavingPagesReal(); };
    return ops;
}

// Only confirmLeavingPages may be left empty. The other operations are called without a test, and
// an empty std::function throws when called.
CloseGatekeeper::CloseGatekeeper(CloseGatekeeperOps ops) : m_ops(std::move(ops)) {}

QCoro::Task<void> CloseGatekeeper::onCloseRequested()
{
    // A second request during a running one is dropped, not queued: clicking close twice leaves
    // one dialog. The flag is set before the first suspension, so a call arriving from the event
    // loop already sees it.
    if (m_busy) {
        co_return;
    }
    m_busy = true;
    try {
        {
            auto awaited = decide();
            co_await std::move(awaited);
        }
    } catch (...) {
        // Without this reset a single exception would leave the flag set, and every later close
        // request would be ignored.
        m_busy = false;
        throw;
    }
    m_busy = false;
}

QCoro::Task<void> CloseGatekeeper::decide()
{
    // An unready shell exits straight away, without reading the setting or opening a dialog.
    if (!m_ops.isShellReady()) {
        {
            auto awaited = m_ops.exitNow();
            co_await std::move(awaited);
        }
        co_return;
    }
    QCoro::Task<std::optional<QString>> reading = m_ops.readCloseBehavior();
    const core::CloseBehavior behavior = core::parseCloseBehavior(co_await std::move(reading));
    // Stays askUser when no branch below applies, which covers a stored setting of ask.
    CloseDecision decision = CloseDecision::askUser;
    // Readiness is tested again because it may have changed while the setting was being read. The
    // order of the branches is the priority: a meeting outranks the stored setting, so a stored
    // "exit" during a recording still gives protectRecording.
    if (!m_ops.isShellReady()) {
        decision = CloseDecision::exitDirect;
    } else if (m_ops.isRecording()) {
        decision = CloseDecision::protectRecording;
    } else if (behavior == core::CloseBehavior::exit) {
        decision = CloseDecision::exitDirect;
    } else if (behavior == core::CloseBehavior::tray) {
        decision = CloseDecision::hideToTray;
    }
    switch (decision) {
    // Reached by a stored "exit" with a ready shell, where exitByUser lets pages object, or by a
    // shell that is no longer ready, where exitNow runs directly.
    case CloseDecision::exitDirect: {
        // Not ready: no page to ask.
        auto awaited = m_ops.isShellReady() ? exitByUser() : m_ops.exitNow();
        co_await std::move(awaited);
    } break;
    case CloseDecision::protectRecording: {
        auto awaited = confirmCloseDuringMeeting();
        co_await std::move(awaited);
    } break;
    case CloseDecision::askUser: {
        auto awaited = askCloseChoice();
        co_await std::move(awaited);
    } break;
    case CloseDecision::hideToTray: {
        auto awaited = m_ops.hideToTray(false);
        co_await std::move(awaited);
    } break;
    }
}

QCoro::Task<void> CloseGatekeeper::askCloseChoice()
{
    // With nowhere to show the dialog, the request ends here and the application keeps running.
    QWidget* context = m_ops.context();
    if (context == nullptr) {
        co_return;
    }
    QCoro::Task<std::optional<CloseChoice>> asking = m_ops.askDialog(context);
    const std::optional<CloseChoice> choice = co_await std::move(asking);
    if (!choice) {
        co_return;
    }
    // Started after the answer, so it measures only the write and not the time the user took. It
    // stays at 0 ms when the choice is not remembered.
    QElapsedTimer spent;
    spent.start();
    qint64 ms = 0;
    if (choice->remember) {
        {
            // The write is awaited before leaving, because the exit below can end the process and
            // lose it.
            auto awaited = m_ops.writeCloseBehavior(behaviorName(choice->choice));
            co_await std::move(awaited);
        }
        ms = spent.elapsed();
    }
    core::logInfo(kExitTag, QStringLiteral("closeGatekeeper writeConfig: %1ms choice=%2")
                                .arg(ms)
                                .arg(behaviorName(choice->choice)));
    // The dialog offers only tray and exit, so anything other than tray is handled as an exit.
    if (choice->choice == core::CloseBehavior::tray) {
        {
            auto awaited = m_ops.hideToTray(false);
            co_await std::move(awaited);
        }
    } else {
        {
            auto awaited = exitByUser();
            co_await std::move(awaited);
        }
    }
}

// Leaving a meeting takes two dialogs: the first offers hiding as its main button, and only its
// third button leads on to the forced exit question. Dismissing either one leaves everything as it
// was.
QCoro::Task<void> CloseGatekeeper::confirmCloseDuringMeeting()
{
    QWidget* context = m_ops.context();
    if (context == nullptr) {
        co_return;
    }
    QCoro::Task<std::optional<bool>> first =
        m_ops.confirm(context, QStringLiteral("隐藏到托盘"),
                      QStringLiteral("会议将继续在后台进行，可随时从系统托盘恢复窗口。确定要退出吗？"),
                      QStringLiteral("会议进行中"), QStringLiteral("close-protect-hide"),
                      QStringLiteral("仍要退出"), QStringLiteral("close-protect-exit"), false);
    const std::optional<bool> answer = co_await std::move(first);
    if (!answer) {
        co_return;
    }
    if (*answer) {
        {
            auto awaited = m_ops.hideToTray(true);
            co_await std::move(awaited);
        }
        co_return;
    }
    // Fetched again because the page behind the first dialog may have gone while it was open.
    context = m_ops.context();
    if (context == nullptr) {
        co_return;
    }
    QCoro::Task<std::optional<bool>> second = m_ops.confirm(
        context, QStringLiteral("强制退出"),
        QStringLiteral("正在进行的会议将被强制结束，转写与纪要可能不完整。建议改用「隐藏到托盘」。"),
        QStringLiteral("强制退出"), QStringLiteral("close-protect-exit-confirm"), std::nullopt, QString(),
        true);
    const std::optional<bool> sure = co_await std::move(second);
    // Compares an optional with true, so a dismissal and a false answer both cancel the exit.
    if (sure == true) {
        {
            auto awaited = exitByUser();
            co_await std::move(awaited);
        }
    }
}

// Does not touch m_busy, so it can be called inside a running close flow and also directly by
// onTrayExit.
QCoro::Task<bool> CloseGatekeeper::confirmUserExit()
{
    if (!m_ops.confirmLeavingPages) {
        co_return true;
    }
    QCoro::Task<bool> asking = m_ops.confirmLeavingPages();
    co_return co_await std::move(asking);
}

QCoro::Task<void> CloseGatekeeper::exitByUser()
{
    QCoro::Task<bool> asking = confirmUserExit();
    if (!co_await std::move(asking)) {
        co_return;
    }
    auto awaited = m_ops.exitNow();
    co_await std::move(awaited);
}

// The reason is the prefix of the log lines. A request arriving while a close dialog is open is
// logged and dropped, not retried later, so the caller has to ask again.
QCoro::Task<void> CloseGatekeeper::forceExit(QString reason)
{
    if (m_busy) {
        core::logWarn(kCloseTag, reason + QStringLiteral("被进行中的关闭流程抑制，未退出"));
        co_return;
    }
    m_busy = true;
    try {
        {
            auto awaited = forceExitBody(reason);
            co_await std::move(awaited);
        }
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
}

// Unlike decide, this neither reads the stored setting nor asks the pages about unsaved work. With
// a ready shell, only a running meeting can hold the exit back, through a single confirmation.
QCoro::Task<void> CloseGatekeeper::forceExitBody(QString reason)
{
    if (!m_ops.isShellReady()) {
        {
            auto awaited = m_ops.exitNow();
            co_await std::move(awaited);
        }
        co_return;
    }
    if (m_ops.isRecording()) {
        QWidget* context = m_ops.context();
        if (context == nullptr) {
            core::logWarn(kCloseTag, reason + QStringLiteral("遇录音保护但无 UI 上下文，未退出（可重点）"));
            co_return;
        }
        core::logWarn(kCloseTag, reason + QStringLiteral("等待录音保护确认中（无人值守升级将阻塞）"));
        QCoro::Task<std::optional<bool>> asking = m_ops.confirm(
            context, QStringLiteral("强制退出"),
            QStringLiteral("正在进行的会议将被强制结束，转写与纪要可能不完整。"), QStringLiteral("强制退出"),
            QStringLiteral("forced-update-exit-confirm"), std::nullopt, QString(), true);
        const std::optional<bool> sure = co_await std::move(asking);
        // Both a dismissal and a false answer keep the application running.
        if (sure != true) {
            core::logWarn(kCloseTag, reason + QStringLiteral("被录音保护取消，未退出"));
            co_return;
        }
    }
    core::logInfo(kCloseTag, reason + QStringLiteral("：执行退出"));
    {
        auto awaited = m_ops.exitNow();
        co_await std::move(awaited);
    }
}

QCoro::Task<void> onTrayExit(std::function<bool()> mounted)
{
    if (!mounted()) {
        co_return;
    }
    // Outside a meeting the stored setting is bypassed, so a remembered "tray" cannot turn an
    // explicit exit into hiding the window.
    if (!platform::providers().read(shared::meetingControllerProvider).isRecording) {
        // Work not saved on a page asks first.
        std::shared_ptr<CloseGatekeeper> gatekeeper = platform::providers().read(closeGatekeeperProvider);
        QCoro::Task<bool> asking = gatekeeper->confirmUserExit();
        // The host may have been unmounted while the pages were asking, so it is tested again, and
        // only after they agreed.
        if (!co_await std::move(asking) || !mounted()) {
            co_return;
        }
        std::shared_ptr<TrayController> tray = platform::providers().read(trayControllerProvider);
        {
            auto awaited = tray->exitApp();
            co_await std::move(awaited);
        }
        co_return;
    }
    {
        // The window is brought up first so that the meeting dialogs appear over something
        // visible.
        auto awaited = showWindow();
        co_await std::move(awaited);
    }
    if (mounted()) {
        std::shared_ptr<CloseGatekeeper> gatekeeper = platform::providers().read(closeGatekeeperProvider);
        {
            auto awaited = gatekeeper->onCloseRequested();
            co_await std::move(awaited);
        }
    }
}

QCoro::Task<void> onInstallerShutdown(QString method, std::function<bool()> mounted)
{
    // Other method names are ignored without a log line.
    if (method != QLatin1String("installerShutdown")) {
        co_return;
    }
    core::logInfo(kCloseTag, QStringLiteral("收到安装器握手，准备退出决策"));
    try {
        {
            auto awaited = showWindow();
            co_await std::move(awaited);
        }
    } catch (const std::exception& error) {
        // Failing to restore the window does not stop the shutdown, since forceExit may not need a
        // dialog at all.
        core::logWarn(kCloseTag, QStringLiteral("安装器握手恢复窗口失败，继续退出决策: ") +
                                     QString::fromUtf8(error.what()));
    }
    // Tested after the await, as the host can go away while the window is being shown.
    if (!mounted()) {
        core::logWarn(kCloseTag, QStringLiteral("安装器握手到达时宿主已卸载，未退出"));
        co_return;
    }
    std::shared_ptr<CloseGatekeeper> gatekeeper = platform::providers().read(closeGatekeeperProvider);
    {
        auto awaited = gatekeeper->forceExit(QStringLiteral("安装器握手退出"));
        co_await std::move(awaited);
    }
}

} // namespace norvale::app
