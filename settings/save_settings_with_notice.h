#pragma once

// What a settings page calls after changing a key-backed field:
//
//     providers().notifier(core::settingsViewProvider).updateCloseBehavior(core::CloseBehavior::tray);
//     detach(QStringLiteral("settings"), saveSettingsWithNotice(this));

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace norvale::settings {

// Saves the settings through the current controller and shows "设置保存失败，重启后可能回退：<message>"
// as an error snack bar for each failed key while `context` still exists.
QCoro::Task<> saveSettingsWithNotice(QPointer<QWidget> context);

} // namespace norvale::settings
