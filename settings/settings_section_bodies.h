#pragma once

// Which widget each settings section shows under its title. This folder fills the general section
// and the recordings card of the data section; the other bodies are plugged in from outside:
//
//     setSettingsSectionBodyFactory(SettingsBody::about,
//         [](const SettingsSectionView&, QWidget* parent) { return buildAboutSectionBody(parent); });
//
// A section nobody has filled shows its title over an empty body. The factory is asked each time a
// section is shown; the body belongs to the settings page from then on.

#include "settings/settings_section_view.h"

#include <QWidget>

#include <functional>

namespace norvale::settings {

using SettingsSectionBodyFactory = std::function<QWidget*(const SettingsSectionView& view, QWidget* parent)>;

// The factory of `section`: the one set for it, else this folder's own (general, data), else one
// that gives an empty body.
SettingsSectionBodyFactory settingsSectionBodyFactory(SettingsBody section);

// Replaces the factory of `section` (none restores the default) and returns the one it replaces.
SettingsSectionBodyFactory setSettingsSectionBodyFactory(SettingsBody section,
                                                         SettingsSectionBodyFactory factory);

// The body `view` shows, from the factory of its section.
QWidget* buildSettingsSectionBody(const SettingsSectionView& view, QWidget* parent);

} // namespace norvale::settings
