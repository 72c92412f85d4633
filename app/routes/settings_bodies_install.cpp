/*
 * Registers the builders for the account, about and feedback bodies, so that the settings code can
 * show them without being tied to the route layer. It must run before a section page is built.
 */
#include "app/routes/settings_bodies_install.h"

#include "settings/account/about_page.h"
#include "settings/account/account_settings_page.h"
#include "settings/feedback/feedback_page.h"
#include "settings/settings_section_bodies.h"

namespace norvale::app {

// A plain static flag makes later calls return at once, without replacing the factories.
void installSettingsSectionBodies()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    using settings::SettingsBody;
    using settings::SettingsSectionView;
    settings::setSettingsSectionBodyFactory(SettingsBody::account,
                                            [](const SettingsSectionView&, QWidget* parent) {
                                                return settings::buildAccountSectionBody(parent);
                                            });
    settings::setSettingsSectionBodyFactory(
        SettingsBody::about,
        [](const SettingsSectionView&, QWidget* parent) { return settings::buildAboutSectionBody(parent); });
    // Unlike the other two, this body uses the view: the error code and meeting id prefill what
    // the feedback is about.
    settings::setSettingsSectionBodyFactory(
        SettingsBody::feedback, [](const SettingsSectionView& view, QWidget* parent) {
            return settings::buildFeedbackSectionBody(view.errorCode, view.meetingId, parent);
        });
}

} // namespace norvale::app
