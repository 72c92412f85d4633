#pragma once

// The user settings as screens see them: minutes style, recording backup, automatic pausing, the
// window's close behaviour, the recognition language and the two cloud-side switches. Held by
// settingsViewProvider (settings_view_notifier.h), loaded and stored by SettingsController.

#include "core/records/native_enums.h"
#include "platform/ffi/wire_record.h"

#include <QString>

#include <optional>
#include <tuple>

namespace norvale::core {

// The style of generated minutes; stored under `noteStyle` by value name.
enum class NoteStyle { concise, detailed };

// What the window's close button does; stored under `close_behavior` by value name.
enum class CloseBehavior { exit, tray, ask };

// "exit" gives exit, "tray" gives tray; any other text, and no value, gives ask.
CloseBehavior parseCloseBehavior(const std::optional<QString>& text);

inline constexpr int kAutoPauseMinutesMin = 5;
inline constexpr int kAutoPauseMinutesMax = 120;
inline constexpr int kPauseTimeoutMinutesMin = 30;
inline constexpr int kPauseTimeoutMinutesMax = 240;

int clampAutoPauseMinutes(qint64 minutes);
int clampPauseTimeoutMinutes(qint64 minutes);

// A stored decimal integer: optional surrounding spaces, an optional sign, ASCII digits only. A
// number beyond the range of qint64 saturates at its end (the clamps then bring it into range), so a
// huge stored value is never mistaken for an unreadable one. Anything else gives no value.
std::optional<qint64> parseStoredInteger(const QString& text);

struct SettingsViewState {
    NoteStyle noteStyle = NoteStyle::concise;
    bool recordingEnabled = true;
    bool autoPauseEnabled = true;
    int autoPauseMinutes = 30;     // always within 5..120
    int pauseTimeoutMinutes = 150; // always within 30..240
    CloseBehavior closeBehavior = CloseBehavior::ask;
    AsrLanguage asrLanguage = AsrLanguage::zhEn;
    bool cloudFeaturesEnabled = false;
    bool statsEnabled = false;
    // Set when the native core could not tell the switch's value: the value above is then only a
    // placeholder and must be shown as unknown, not as off. Cleared by the switch's update.
    bool cloudFeaturesReadFailed = false;
    bool statsReadFailed = false;

    // For the text form only: this record never crosses the native interface.
    static constexpr std::string_view wireName = "SettingsViewState";
    static constexpr auto wireFields()
    {
        using platform::WireField;
        using R = SettingsViewState;
        return std::tuple{WireField{"noteStyle", &R::noteStyle},
                          WireField{"recordingEnabled", &R::recordingEnabled},
                          WireField{"autoPauseEnabled", &R::autoPauseEnabled},
                          WireField{"autoPauseMinutes", &R::autoPauseMinutes},
                          WireField{"pauseTimeoutMinutes", &R::pauseTimeoutMinutes},
                          WireField{"closeBehavior", &R::closeBehavior},
                          WireField{"asrLanguage", &R::asrLanguage},
                          WireField{"cloudFeaturesEnabled", &R::cloudFeaturesEnabled},
                          WireField{"statsEnabled", &R::statsEnabled},
                          WireField{"cloudFeaturesReadFailed", &R::cloudFeaturesReadFailed},
                          WireField{"statsReadFailed", &R::statsReadFailed}};
    }
    bool operator==(const SettingsViewState&) const = default;
};

} // namespace norvale::core

namespace norvale::platform {

template <> struct EnumTable<core::NoteStyle> {
    using enum core::NoteStyle;
    static constexpr std::string_view typeName = "NoteStyle";
    static constexpr std::array<EnumEntry<core::NoteStyle>, 2> entries{{
        {concise, "concise"},
        {detailed, "detailed"},
    }};
};

template <> struct EnumTable<core::CloseBehavior> {
    using enum core::CloseBehavior;
    static constexpr std::string_view typeName = "CloseBehavior";
    static constexpr std::array<EnumEntry<core::CloseBehavior>, 3> entries{{
        {exit, "exit"},
        {tray, "tray"},
        {ask, "ask"},
    }};
};

static_assert(enumTableInDeclaredOrder<core::NoteStyle>());
static_assert(enumTableInDeclaredOrder<core::CloseBehavior>());

} // namespace norvale::platform
