/*
 * Publishes each settings change by copying the current state, editing the copy and passing it to
 * setState. Every method goes through changed() with a small lambda, so fields the lambda doesn't
 * name keep their values. The cloud and stats switches each move together with a read-failed flag
 * that tells a known value from a placeholder.
 */
#include "core/config/settings_view_notifier.h"

namespace norvale::core {

namespace {
// Taking `state` by value lets `change` edit a copy, so the published state stays intact until
// setState.
template <typename F> SettingsViewState changed(SettingsViewState state, F change)
{
    change(state);
    return state;
}
} // namespace

void SettingsViewNotifier::updateNoteStyle(NoteStyle style)
{
    setState(changed(state(), [&](auto& s) { s.noteStyle = style; }));
}

void SettingsViewNotifier::updateRecordingEnabled(bool on)
{
    setState(changed(state(), [&](auto& s) { s.recordingEnabled = on; }));
}

void SettingsViewNotifier::toggleRecordingEnabled()
{
    setState(changed(state(), [](auto& s) { s.recordingEnabled = !s.recordingEnabled; }));
}

void SettingsViewNotifier::updateAutoPauseEnabled(bool on)
{
    setState(changed(state(), [&](auto& s) { s.autoPauseEnabled = on; }));
}

void SettingsViewNotifier::updateAutoPauseMinutes(qint64 minutes)
{
    setState(changed(state(), [&](auto& s) { s.autoPauseMinutes = clampAutoPauseMinutes(minutes); }));
}

void SettingsViewNotifier::updatePauseTimeoutMinutes(qint64 minutes)
{
    // For example, 10 is stored as 30 and 300 as 240.
    setState(changed(state(), [&](auto& s) { s.pauseTimeoutMinutes = clampPauseTimeoutMinutes(minutes); }));
}

void SettingsViewNotifier::updateCloseBehavior(CloseBehavior behavior)
{
    setState(changed(state(), [&](auto& s) { s.closeBehavior = behavior; }));
}

void SettingsViewNotifier::updateAsrLanguage(AsrLanguage language)
{
    setState(changed(state(), [&](auto& s) { s.asrLanguage = language; }));
}

void SettingsViewNotifier::updateCloudFeaturesEnabled(bool on)
{
    setState(changed(state(), [&](auto& s) {
        s.cloudFeaturesEnabled = on;
        // Without this reset the switch would still count as unknown after getting a real value.
        s.cloudFeaturesReadFailed = false;
    }));
}

void SettingsViewNotifier::updateStatsEnabled(bool on)
{
    setState(changed(state(), [&](auto& s) {
        s.statsEnabled = on;
        s.statsReadFailed = false;
    }));
}

void SettingsViewNotifier::markCloudFeaturesUnknown()
{
    setState(changed(state(), [](auto& s) {
        // Replaces any value known before, so readers must check the flag first.
        s.cloudFeaturesEnabled = false;
        s.cloudFeaturesReadFailed = true;
    }));
}

void SettingsViewNotifier::markStatsUnknown()
{
    setState(changed(state(), [](auto& s) {
        s.statsEnabled = false;
        s.statsReadFailed = true;
    }));
}

} // namespace norvale::core
