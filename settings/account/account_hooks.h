#pragma once

// What the account section needs from above the settings folder: the sign-out flow lives with the
// app's top (it ends the meeting and discards every user's state), so it is handed in here when
// the routes are made.

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::settings {

using LogoutAction = std::function<QCoro::Task<void>(QPointer<QWidget> context)>;
void setLogoutAction(LogoutAction action);
// The installed action; empty before the routes installed one.
const LogoutAction& logoutAction();

// Pushes `location` on the router (nothing without a router).
void pushSettingsLocation(const QString& location);

} // namespace norvale::settings
