#pragma once

namespace norvale::app {

// Plugs the settings section bodies built outside the settings folder into its registry
// (settings/settings_section_bodies.h); idempotent, run before a settings page is built.
void installSettingsSectionBodies();

} // namespace norvale::app
