/*
 * Persists the settings and reports each failure in a snack bar of its own; the save itself does
 * not need the context.
 */
#include "settings/save_settings_with_notice.h"

#include "core/config/settings_controller.h"
#include "kit/app_snack_bar.h"
#include "platform/state/provider_container.h"

namespace norvale::settings {

QCoro::Task<> saveSettingsWithNotice(QPointer<QWidget> context)
{
    QCoro::Task<QStringList> save =
        platform::providers().notifier(core::settingsControllerProvider).persistAll();
    const QStringList failures = co_await std::move(save);
    for (const QString& message : failures) {
        // Tested for each message, after the save has finished, so a closed page loses only the
        // remaining notices.
        if (!context) {
            co_return;
        }
        kit::showAppError(context, QStringLiteral("设置保存失败，重启后可能回退：") + message);
    }
}

} // namespace norvale::settings
