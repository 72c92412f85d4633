/*
 * Builds one tappable row per settings section and marks the one that matches the current
 * location. A tap does not touch the selection: it asks the router to go to the row's path, and
 * the highlight moves when the owner passes the new location to setLocation(). Construction and
 * location changes share restyle(), which derives the look of the rows from m_location.
 */
#include "settings/settings_navigation.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/hover_builder.h"
#include "platform/router/router_provider.h"
#include "settings/settings_section_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace norvale::settings {

SettingsNavigation::SettingsNavigation(const QString& location, QWidget* parent)
    : QWidget(parent), m_location(location)
{
    setObjectName(QStringLiteral("settings-navigation"));
    setFixedWidth(208);
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(4);
    for (const SettingsSection& section : settingsSections()) {
        Entry entry;
        entry.path = section.path;
        auto* fill = new QFrame();
        fill->setObjectName(QStringLiteral("settings-nav-fill"));
        auto* row = new QHBoxLayout(fill);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        // The colour given here and to the label is provisional; restyle() at the end of the
        // constructor replaces both.
        entry.icon = new kit::AppIconView(section.icon, 18, theme.scheme.onSurface, fill);
        row->addWidget(entry.icon);
        entry.label = kit::createPlainLabel(section.label, theme.font(14), theme.scheme.onSurface, fill);
        row->addWidget(entry.label, 1);
        entry.fill = fill;
        // Copied for the lambda, which runs long after this loop's reference is gone.
        const QString path = section.path;
        auto* tappable = new kit::HoverBuilder(
            fill,
            [path] {
                // Maybe from inside this page's own click: the router copes with that.
                platform::providers().read(platform::routerProvider)->go(path);
            },
            10, std::nullopt, this);
        tappable->setObjectName(QStringLiteral("settings-nav-") + settingsSegmentOf(section.path));
        tappable->setLabel(section.label);
        tappable->setAccessibleRole(QAccessible::PageTab);
        entry.row = tappable;
        column->addWidget(tappable);
        m_entries.push_back(entry);
    }
    column->addStretch(1);
    // Has to come after the loop, since it walks m_entries.
    restyle();
}

// An unchanged location returns without restyling, so repeated route updates cost nothing here.
void SettingsNavigation::setLocation(const QString& location)
{
    if (location != m_location) {
        m_location = location;
        restyle();
    }
}

QString SettingsNavigation::selectedPath() const
{
    for (const Entry& entry : m_entries) {
        // The match is exact: a location below an entry's path, or one with anything appended,
        // selects no entry.
        if (entry.path == m_location) {
            return entry.path;
        }
    }
    return {};
}

void SettingsNavigation::restyle()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    for (Entry& entry : m_entries) {
        const bool selected = entry.path == m_location;
        // The object name in the selector keeps the rule on the fill. A QLabel is itself a QFrame,
        // so a plain QFrame selector would also give the label inside a background.
        entry.fill->setStyleSheet(
            selected ? QStringLiteral("QFrame#settings-nav-fill { background: %1; border-radius: 10px; }")
                           .arg(kit::cssColor(theme.scheme.secondaryContainer))
                     : QStringLiteral("QFrame#settings-nav-fill { background: transparent; }"));
        const QColor color = selected ? theme.scheme.primary : colors.secondaryText;
        entry.icon->setColor(color);
        entry.label->setFont(theme.font(14, selected ? QFont::DemiBold : QFont::Normal));
        // Start from the label's own palette so that its other colour roles survive.
        QPalette palette = entry.label->palette();
        palette.setColor(QPalette::WindowText, color);
        entry.label->setPalette(palette);
        entry.row->setProperty("selected", selected);
        entry.row->setSelected(selected);
    }
}

} // namespace norvale::settings
