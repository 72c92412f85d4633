#pragma once

// Every key this application keeps in the native core's configuration store. Values are text; a
// key that was never written reads as no value. The user's common terms are not a key: they have
// their own calls (ConfigService::getWorkBackground / setWorkBackground).

namespace norvale::core::config_keys {

// The user settings (see SettingsController).
inline constexpr auto noteStyle = "noteStyle";
inline constexpr auto recordingEnabled = "recording_enabled";
// Legacy: only "false" means something (the user refused the recording backup). Read by the
// settings load while recording_enabled is absent, and then migrated into recording_enabled.
inline constexpr auto recordingConsent = "recording_consent";
inline constexpr auto autoPauseEnabled = "auto_pause_enabled";
inline constexpr auto autoPauseMinutes = "auto_pause_minutes";
inline constexpr auto pauseTimeoutMinutes = "pause_timeout_minutes";
inline constexpr auto closeBehavior = "close_behavior";
inline constexpr auto asrLanguage = "asr_language";

// Sign-in flags, consent and first-run notices.
inline constexpr auto onboarded = "onboarded";
inline constexpr auto consentVersion = "consent_version";
inline constexpr auto consentAcceptedAt = "consent_accepted_at";
inline constexpr auto trayHintShown = "tray_hint_shown";
inline constexpr auto deviceId = "device_id";

// Question-answering options.
inline constexpr auto ragThinking = "rag_thinking";
inline constexpr auto qaTopicsPanelCollapsed = "qa_topics_panel_collapsed";

} // namespace norvale::core::config_keys
