#pragma once

// Once per run, after the bootstrap: the newest version record against our own version. A version
// below the required minimum blocks the program behind a dialog; a newer one is suggested once.
//
//     promptUpdateOnce(exitAction);   // the app root, after each of its frames and on every change

#include "core/records/account_records.h"
#include "core/usage/usage_events.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

namespace norvale::app {

enum class AppUpdateKind { none, soft, forced };
QString appUpdateKindText(AppUpdateKind kind);

struct AppUpdate {
    AppUpdateKind kind = AppUpdateKind::none;
    QString version;
    QString notes;
    QString downloadUrl;
    bool operator==(const AppUpdate&) const = default;
};

// The three leading numbers of a version text ("1.7.0-beta" → 1, 7, 0); none when it does not begin
// with three numbers of digits 0-9, or when a number is too large to compare.
std::optional<std::array<quint64, 3>> parseVersion(const QString& text);

// The update `info` offers to version `running`.
AppUpdate classifyUpdate(const core::UpdateInfo& info,
                         const QString& running = QString::fromLatin1(core::kAppVersion));

// Awaits the bootstrap, then asks the core; every failure is no update, except a programming
// error, which the provider holds.
QCoro::Task<std::optional<AppUpdate>> runUpdateCheck(platform::Ref ref);
inline const platform::FutureProvider<std::optional<AppUpdate>> updateCheckProvider{
    QStringLiteral("updateCheckProvider"), &runUpdateCheck};

inline const platform::StateProvider<bool> updatePromptShownProvider =
    platform::stateProvider<bool>(QStringLiteral("updatePromptShownProvider"), false);

// Shows the prompt when the check found an update, none was shown in this run, and the root
// navigator has a page; `exitAction` leaves the program from the forced dialog.
void promptUpdateOnce(std::function<void()> exitAction);

// The blocking dialog: neither Escape nor a click beside it closes it; "退出" runs `exitAction`,
// "去下载" (only for an https URL) opens the download page.
QWidget* showForcedUpdateDialog(QWidget* context, AppUpdate update, std::function<void()> exitAction);
QCoro::Task<void> showSoftUpdatePrompt(QWidget* context, AppUpdate update);
QCoro::Task<void> openDownloadPage(QPointer<QWidget> context, QString url);

} // namespace norvale::app
