#pragma once

// The in-memory user settings. Each update replaces one field and publishes the new state; none
// of them stores anything (SettingsController::persistAll and the switches' own pages do that).
//
//     auto& settings = providers().notifier(settingsViewProvider);
//     settings.updateAutoPauseMinutes(200);   // published as 120
//     detach(QStringLiteral("settings"), saveSettingsWithNotice(this));

#include "core/config/settings_view_state.h"
#include "platform/state/provider_container.h"

namespace norvale::core {

class SettingsViewNotifier final : public platform::StateNotifier<SettingsViewState> {
public:
    SettingsViewNotifier() : StateNotifier(SettingsViewState{}) {}

    void updateNoteStyle(NoteStyle style);
    void updateRecordingEnabled(bool on);
    // Inverts the recording backup switch.
    void toggleRecordingEnabled();
    void updateAutoPauseEnabled(bool on);
    // Clamped to 5..120.
    void updateAutoPauseMinutes(qint64 minutes);
    // Clamped to 30..240.
    void updatePauseTimeoutMinutes(qint64 minutes);
    void updateCloseBehavior(CloseBehavior behavior);
    void updateAsrLanguage(AsrLanguage language);
    // A known value: clears the switch's read failure.
    void updateCloudFeaturesEnabled(bool on);
    void updateStatsEnabled(bool on);
    // The native core could not tell the switch's value: it is shown as unknown until an update.
    void markCloudFeaturesUnknown();
    void markStatsUnknown();
};

// User-scoped: a sign-out or an account switch starts it afresh with the initial settings.
inline const platform::NotifierProvider<SettingsViewNotifier> settingsViewProvider{
    QStringLiteral("settingsViewProvider"),
    [](platform::Ref) { return std::make_unique<SettingsViewNotifier>(); }, platform::ProviderScope::user};

} // namespace norvale::core
