#pragma once

// Every way out of the application: the window's close event (exit, hide to the tray, ask, or
// protect a running meeting), outside exit requests (installer, forced update) and the tray's exit
// item.
//
//     auto gatekeeper = providers().read(closeGatekeeperProvider);
//     platform::detach("close", gatekeeper->onCloseRequested());
//     co_await gatekeeper->forceExit(QStringLiteral("强更退出"));

#include "core/config/settings_view_state.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::app {

enum class CloseDecision { exitDirect, protectRecording, askUser, hideToTray };
QString closeDecisionText(CloseDecision decision);

// The close dialog's answer: exit or tray, and whether to remember it.
struct CloseChoice {
    core::CloseBehavior choice = core::CloseBehavior::exit;
    bool remember = false;
};

// The close dialog over the window of `context`: none for cancel or a click beside it.
QCoro::Task<std::optional<CloseChoice>> showCloseAskDialog(QWidget* context);

// What the gatekeeper works with, bound once; tests give their own.
struct CloseGatekeeperOps {
    std::function<QCoro::Task<std::optional<QString>>()> readCloseBehavior;
    std::function<QCoro::Task<void>(QString value)> writeCloseBehavior;
    std::function<bool()> isShellReady;
    std::function<bool()> isRecording;
    std::function<QCoro::Task<void>()> exitNow;
    std::function<QCoro::Task<void>(bool duringMeeting)> hideToTray;
    // Where dialogs go; none when there is no page to ask on.
    std::function<QWidget*()> context;
    std::function<QCoro::Task<std::optional<CloseChoice>>(QWidget* context)> askDialog;
    std::function<QCoro::Task<std::optional<bool>>(
        QWidget* context, QString confirmLabel, QString content, QString title, QString confirmKey,
        std::optional<QString> third, QString thirdKey, bool destructive)>
        confirm;
    // Asks the pages holding work not saved whether the program may end (their leave guards, with
    // the action word "退出"); true to go on. Unset: nothing to ask.
    std::function<QCoro::Task<bool>()> confirmLeavingPages;
};

// The real bindings: configuration, shell readiness, the live meeting, the tray controller, the
// root navigator and the shared dialogs.
CloseGatekeeperOps appCloseGatekeeperOps();

class CloseGatekeeper {
public:
    explicit CloseGatekeeper(CloseGatekeeperOps ops);

    QCoro::Task<void> onCloseRequested();
    QCoro::Task<void> askCloseChoice();
    QCoro::Task<void> confirmCloseDuringMeeting();
    QCoro::Task<void> forceExit(QString reason);
    // Before an exit the user asked for (the close dialog's "直接退出", the remembered exit, the
    // forced exit during a meeting, the tray's "退出"): the pages holding work not saved ask first.
    // True when the exit may go on.
    QCoro::Task<bool> confirmUserExit();

    bool busy() const { return m_busy; }

private:
    QCoro::Task<void> decide();
    // confirmUserExit, then exitNow when it lets the exit go on.
    QCoro::Task<void> exitByUser();
    QCoro::Task<void> forceExitBody(QString reason);

    CloseGatekeeperOps m_ops;
    bool m_busy = false;
};

inline const platform::Provider<std::shared_ptr<CloseGatekeeper>> closeGatekeeperProvider{
    QStringLiteral("closeGatekeeperProvider"),
    [](platform::Ref) { return std::make_shared<CloseGatekeeper>(appCloseGatekeeperOps()); }};

// The function that ends the process; the gatekeeper's exit takes it from here.
using HardExitFunction = std::function<QCoro::Task<void>(QString reason)>;
QCoro::Task<void> hardExitByReason(QString reason);
inline const platform::Provider<HardExitFunction> hardExitProvider{
    QStringLiteral("hardExitProvider"), [](platform::Ref) -> HardExitFunction { return &hardExitByReason; }};

// The tray menu's exit item; `mounted` tells whether the desktop shell host is still up.
QCoro::Task<void> onTrayExit(std::function<bool()> mounted);
// The installer channel's method handler.
QCoro::Task<void> onInstallerShutdown(QString method, std::function<bool()> mounted);

} // namespace norvale::app
