#pragma once

// What a settings section route shows: the section's location (without query) and, for the
// feedback section only, the two arguments of its query.
//
//     auto* host = new SettingsSectionHost(SettingsSectionView::fromMatch(match));

#include "kit/app_icons.h"
#include "platform/router/router.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale::settings {

// One entry of the settings navigation.
struct SettingsSection {
    QString path;
    QString label;
    kit::AppIcon icon;
};

// The five sections in navigation order.
const QList<SettingsSection>& settingsSections();

// The last path segment of `location` ("general" for "/settings/general").
QString settingsSegmentOf(const QString& location);

// The label of the section whose path equals `location`; empty for any other location.
QString settingsSectionTitleFor(const QString& location);

// Which body a location shows: the exact path of the data, account, feedback or about section
// gives that section; anything else the general section.
enum class SettingsBody { general, data, account, feedback, about };
SettingsBody settingsBodyFor(const QString& location);

struct SettingsSectionView {
    QString location = {};
    std::optional<QString> errorCode = {};
    std::optional<QString> meetingId = {};

    // The matched path; the query's errorCode and meetingId only on the feedback route.
    static SettingsSectionView fromMatch(const platform::RouteMatch& match);

    bool operator==(const SettingsSectionView&) const = default;
};

} // namespace norvale::settings
