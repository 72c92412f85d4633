/*
 * Shows the recording backup switch and places its card above the migration card in the data
 * section. The settings providers are the one source of the shown state: a click changes the view
 * provider and starts a save, and refresh() copies the providers' values back into the switch. Two
 * watches call refresh(), one for the setting itself and one for whether the settings have loaded.
 */
#include "settings/data_section_body.h"

#include "core/config/settings_controller.h"
#include "core/config/settings_view_notifier.h"
#include "core/usage/usage_events.h"
#include "kit/widgets/app_switch.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "settings/account/about_page.h"
#include "settings/save_settings_with_notice.h"
#include "settings/settings_card.h"
#include "shell/navigation/app_locations.h"

#include <QVBoxLayout>

namespace norvale::settings {

RecordingBackupCard::RecordingBackupCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-recording-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(QStringLiteral("录音本地备份"),
                                  QStringLiteral("会议录音加密存储于本地，不上传云端"), this);
    m_switch =
        new SettingsSwitchRow(QStringLiteral("启用备份"), QStringLiteral("settings-recording-enabled"), card);
    // setChecked() does not emit clicked, so refresh() can set the switch without toggling the
    // setting again.
    connect(m_switch->toggle(), &QAbstractButton::clicked, this, [this](bool) {
        auto& view = platform::providers().notifier(core::settingsViewProvider);
        view.toggleRecordingEnabled();
        // Read back after the toggle, so the event carries the new value: a switch that was on
        // reports "off".
        const bool on = platform::providers().read(core::settingsViewProvider).recordingEnabled;
        // Detached: the handler goes on without waiting for the save, so the event does not depend
        // on its outcome.
        platform::detach(QStringLiteral("settings"), saveSettingsWithNotice(this));
        core::trackEventProps(QStringLiteral("recording_backup_toggled"),
                              {{QStringLiteral("value"), on ? QStringLiteral("on") : QStringLiteral("off")}});
    });
    card->addChild(m_switch);
    card->addChild(createSettingsListRow(
        QStringLiteral("录音管理"), QStringLiteral("查看、导出、管理本地录音文件"),
        [] {
            platform::detach(QStringLiteral("settings"), platform::providers()
                                                             .read(platform::routerProvider)
                                                             ->push(shell::locations::settingsRecordings));
        },
        QStringLiteral("settings-recording-management"), card));
    column->addWidget(card);
    m_viewWatch = platform::providers().watch(core::settingsViewProvider, [this](const auto&) { refresh(); });
    m_loadWatch =
        platform::providers().watch(core::settingsControllerProvider, [this](const auto&) { refresh(); });
    // Fills in the first state without relying on a watch to fire; it needs m_switch, which is set
    // above.
    refresh();
}

void RecordingBackupCard::refresh()
{
    const bool on = platform::providers().read(core::settingsViewProvider).recordingEnabled;
    const bool loaded = platform::providers().read(core::settingsControllerProvider).loaded;
    m_switch->toggle()->setChecked(on);
    m_switch->toggle()->setEnabled(loaded);
    // Loading wins over the setting: with loaded false and on true the switch is checked but
    // disabled, and the subtitle says the settings are loading.
    m_switch->setSubtitle(!loaded ? QStringLiteral("设置加载中…")
                          : on    ? QStringLiteral("可在录音管理中查看与导出录音")
                                  : QStringLiteral("已关闭，录音不再保存到本机"));
}

QWidget* buildDataSectionBody(QWidget* parent)
{
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("settings-data-body"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(new RecordingBackupCard(body));
    column->addWidget(buildDataMigrationCard(body));
    column->addStretch(1);
    return body;
}

} // namespace norvale::settings
