/*
 * Chooses and builds the body widget for a settings section. A table of registered factories is
 * consulted first, then the built-in choices, then an empty widget. The table is shared by the
 * whole process, so a replacement affects later builds but not bodies already on screen.
 */
#include "settings/settings_section_bodies.h"

#include "settings/data_section_body.h"
#include "settings/general/general_settings_body.h"

#include <QHash>

namespace norvale::settings {

namespace {

QHash<int, SettingsSectionBodyFactory>& registered()
{
    // Created on first use, so registering from another file's static initialiser works too.
    static QHash<int, SettingsSectionBodyFactory> factories;
    return factories;
}

QWidget* emptyBody(const SettingsSectionView&, QWidget* parent)
{
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("settings-empty-body"));
    return body;
}

} // namespace

SettingsSectionBodyFactory settingsSectionBodyFactory(SettingsBody section)
{
    const auto found = registered().constFind(static_cast<int>(section));
    if (found != registered().constEnd() && *found) {
        // Returns a copy, so a factory may replace its own registration while it runs.
        return *found;
    }
    switch (section) {
    case SettingsBody::general:
        return [](const SettingsSectionView&, QWidget* parent) -> QWidget* {
            return new GeneralSettingsBody(parent);
        };
    case SettingsBody::data:
        return [](const SettingsSectionView&, QWidget* parent) { return buildDataSectionBody(parent); };
    case SettingsBody::account:
    case SettingsBody::feedback:
    case SettingsBody::about:
        break;
    }
    return &emptyBody;
}

SettingsSectionBodyFactory setSettingsSectionBodyFactory(SettingsBody section,
                                                         SettingsSectionBodyFactory factory)
{
    // Empty when nothing was registered, even for sections with a built-in body. Passing it back
    // later therefore restores the earlier state exactly.
    SettingsSectionBodyFactory previous = registered().value(static_cast<int>(section));
    if (factory) {
        registered().insert(static_cast<int>(section), std::move(factory));
    } else {
        registered().remove(static_cast<int>(section));
    }
    return previous;
}

QWidget* buildSettingsSectionBody(const SettingsSectionView& view, QWidget* parent)
{
    QWidget* body = settingsSectionBodyFactory(settingsBodyFor(view.location))(view, parent);
    // A factory may return null; the caller still gets a widget it can put in a layout.
    return body != nullptr ? body : emptyBody(view, parent);
}

} // namespace norvale::settings
