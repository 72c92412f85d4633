/*
 * Turns a router location into what a settings page shows: one fixed table feeds the navigation
 * and the title lookup, while settingsBodyFor picks the body by its own comparisons against the
 * same path constants. A new section therefore needs an entry in the table and a branch there, or
 * it shows the general body.
 */
#include "settings/settings_section_view.h"

#include "shell/navigation/app_locations.h"

namespace norvale::settings {

const QList<SettingsSection>& settingsSections()
{
    namespace locations = shell::locations;
    // Built on the first call and shared by reference from then on.
    static const QList<SettingsSection> sections{
        {locations::settingsGeneral, QStringLiteral("通用"), kit::AppIcon::tune},
        {locations::settingsData, QStringLiteral("录音与数据"), kit::AppIcon::folderCopy},
        {locations::settingsAccount, QStringLiteral("账号与隐私"), kit::AppIcon::shield},
        {locations::settingsFeedback, QStringLiteral("问题反馈"), kit::AppIcon::feedback},
        {locations::settingsAbout, QStringLiteral("关于"), kit::AppIcon::info},
    };
    return sections;
}

QString settingsSegmentOf(const QString& location)
{
    // Index -1 counts from the right: "/settings/data" gives "data", "/settings/" gives an empty
    // string, and text without a slash comes back whole.
    return location.section(QLatin1Char('/'), -1);
}

QString settingsSectionTitleFor(const QString& location)
{
    for (const SettingsSection& section : settingsSections()) {
        if (section.path == location) {
            return section.label;
        }
    }
    return {};
}

SettingsBody settingsBodyFor(const QString& location)
{
    namespace locations = shell::locations;
    if (location == locations::settingsData) {
        return SettingsBody::data;
    }
    if (location == locations::settingsAccount) {
        return SettingsBody::account;
    }
    if (location == locations::settingsFeedback) {
        return SettingsBody::feedback;
    }
    if (location == locations::settingsAbout) {
        return SettingsBody::about;
    }
    return SettingsBody::general;
}

SettingsSectionView SettingsSectionView::fromMatch(const platform::RouteMatch& match)
{
    SettingsSectionView view;
    view.location = match.matchedLocation;
    // On other routes both optionals stay empty, even if the query carries these names.
    if (view.location == shell::locations::settingsFeedback) {
        view.errorCode = match.queryParameter(QStringLiteral("errorCode"));
        view.meetingId = match.queryParameter(QStringLiteral("meetingId"));
    }
    return view;
}

} // namespace norvale::settings
