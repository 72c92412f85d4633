/*
 * Builds widgets that show a route's location, page name and arguments as centred text. A
 * PlaceholderPage is laid out once, in its constructor. SettingsSectionPlaceholder instead sends
 * its constructor and each routeUpdated() through showSection(), which takes fresh state from the
 * route match, retires the old content widget and assembles a new one. Both start from
 * placeholderBody(), and showSection() then inserts the section body, the navigation row and the
 * sign-out button by position, so it depends on the layout that function leaves behind. Navigation
 * clicks go to the router and come back as another route match.
 */
#include "shell/routes/placeholder_page.h"

#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "settings/account/about_page.h"
#include "settings/account/account_settings_page.h"
#include "settings/feedback/feedback_page.h"
#include "shell/app/app_title_bar.h"
#include "shell/navigation/app_locations.h"
#include "shell/signout/logout.h"
#include "shell/ui/app_buttons.h"
#include "shell/ui/app_theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::shell {

namespace {

// Returns null for a location with no body here, such as the general section; showSection() then
// leaves the plain placeholder text in place. The error code and meeting id reach the feedback
// body alone.
QWidget* settingsSectionBodyFor(const QString& location, const std::optional<QString>& errorCode,
                                const std::optional<QString>& meetingId, QWidget* parent)
{
    if (location == locations::settingsFeedback) {
        return settings::buildFeedbackSectionBody(errorCode, meetingId, parent);
    }
    if (location == locations::settingsData) {
        return settings::buildDataMigrationCard(parent);
    }
    if (location == locations::settingsAccount) {
        return settings::buildAccountSectionBody(parent);
    }
    if (location == locations::settingsAbout) {
        return settings::buildAboutSectionBody(parent);
    }
    return nullptr;
}

// The layout runs stretch, heading, one line per argument, stretch. showSection() casts the layout
// to QVBoxLayout and inserts before its last item, so the column type and the closing stretch must
// stay.
QWidget* placeholderBody(const QString& title, const PlaceholderArguments& arguments, QWidget* parent)
{
    const AppTheme& theme = appThemeOf(parent);
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(8);
    column->addStretch(1);
    QLabel* heading = createPlainLabel(title, theme.font(18, QFont::DemiBold), theme.scheme.onSurface, body);
    heading->setObjectName(QStringLiteral("placeholder-title"));
    heading->setAlignment(Qt::AlignHCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    for (const auto& [name, value] : arguments) {
        QLabel* line = createPlainLabel(name + QStringLiteral(": ") + value, theme.font(13),
                                        appColorsOf(parent).secondaryText, body);
        line->setObjectName(QStringLiteral("placeholder-argument-") + name);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    column->addStretch(1);
    return body;
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString& location, const QString& page, const QString& key,
                                 PlaceholderArguments arguments, bool withTitleBar, QWidget* parent)
    : QWidget(parent), m_title(location + QStringLiteral(" · ") + page), m_arguments(std::move(arguments))
{
    setObjectName(key);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (withTitleBar) {
        column->addWidget(new AppTitleBar(this));
    }
    // Reads the members, not the parameter: the argument list was moved into m_arguments by the
    // initializer and may be empty here. The stretch of 1 gives the body all the height below the
    // title bar.
    column->addWidget(placeholderBody(m_title, m_arguments, this), 1);
}

QString PlaceholderPage::title() const
{
    return m_title;
}

// With a repeated name the first value wins. None means the route gave no such argument, while a
// present but empty value comes back as an empty string.
std::optional<QString> PlaceholderPage::argument(const QString& name) const
{
    for (const auto& [key, value] : m_arguments) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

SettingsSectionPlaceholder::SettingsSectionPlaceholder(const platform::RouteMatch& match, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-section-host"));
    setAutoFillBackground(true);
    // The column must exist before showSection(), which adds the content to it.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    showSection(match);
}

void SettingsSectionPlaceholder::routeUpdated(const platform::RouteMatch& match)
{
    showSection(match);
}

// Runs for the first section and for each later one, so it must work both with and without earlier
// content. The whole content is rebuilt even if the location is unchanged, which discards the
// state of the old widgets.
void SettingsSectionPlaceholder::showSection(const platform::RouteMatch& match)
{
    m_location = match.matchedLocation;
    const bool feedback = m_location == locations::settingsFeedback;
    // Other sections reset both values, so a code from an earlier feedback visit does not linger
    // in errorCode() or meetingId().
    m_errorCode = feedback ? match.queryParameter(QStringLiteral("errorCode")) : std::nullopt;
    m_meetingId = feedback ? match.queryParameter(QStringLiteral("meetingId")) : std::nullopt;
    PlaceholderArguments arguments;
    if (m_errorCode) {
        arguments.append({QStringLiteral("errorCode"), *m_errorCode});
    }
    if (m_meetingId) {
        arguments.append({QStringLiteral("meetingId"), *m_meetingId});
    }
    if (m_content != nullptr) {
        // Maybe inside a click of its own: it goes on a later turn.
        m_column->removeWidget(m_content);
        // Taken out of the layout, the old content is still a visible child of this page; hiding
        // it keeps it from showing beside the new content until it is deleted.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = placeholderBody(m_location + QStringLiteral(" · SettingsSectionView"), arguments, this);
    // Uses the text after the last slash: a path such as /settings/about gives
    // page-settings-about.
    m_content->setObjectName(QStringLiteral("page-settings-") + m_location.section(QLatin1Char('/'), -1));
    // The data, account, feedback and about bodies shown here until the settings shell hosts them (its
    // SettingsPage takes them over at the merge, and this placeholder goes).
    if (QWidget* body = settingsSectionBodyFor(m_location, m_errorCode, m_meetingId, m_content)) {
        auto* scroll = new QScrollArea(m_content);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area takes ownership of the body, which was created as a child of m_content.
        scroll->setWidget(body);
        auto* contentColumn = static_cast<QVBoxLayout*>(m_content->layout());
        // The last index is the closing stretch. With no arguments the column holds stretch,
        // heading, stretch, so count() is 3 and the scroll area goes in at index 2, under the
        // heading.
        contentColumn->insertWidget(contentColumn->count() - 1, scroll, 1);
        for (int i = 0; i < contentColumn->count(); ++i) {
            // Only the two stretches have a spacer item. Left at 1 each, they would share the
            // height with the scroll area.
            if (contentColumn->itemAt(i)->spacerItem() != nullptr) {
                contentColumn->setStretch(i, 0); // the body takes the height
            }
        }
    }
    {
        // A plain row of the sections, until the settings shell brings its navigation.
        auto* sections = new QWidget(m_content);
        auto* row = new QHBoxLayout(sections);
        const std::pair<QString, QString> entries[] = {
            {locations::settingsGeneral, QStringLiteral("通用")},
            {locations::settingsData, QStringLiteral("录音与数据")},
            {locations::settingsAccount, QStringLiteral("账号与隐私")},
            {locations::settingsFeedback, QStringLiteral("问题反馈")},
            {locations::settingsAbout, QStringLiteral("关于")}};
        for (const auto& [path, label] : entries) {
            auto* link = createAppButton(AppButtonStyle::text, label, sections);
            link->setObjectName(QStringLiteral("placeholder-settings-nav-") +
                                path.section(QLatin1Char('/'), -1));
            // The click handler outlives the entries array, so it holds its own copy of the path.
            const QString target = path;
            connect(link, &QPushButton::clicked, link, [target] {
                // Going to another section makes showSection() replace this row, including the
                // clicked button. Queued on the application object, the navigation starts after
                // the click has been handled and does not depend on the button still existing.
                QMetaObject::invokeMethod(
                    qApp, [target] { platform::providers().read(platform::routerProvider)->go(target); },
                    Qt::QueuedConnection);
            });
            row->addWidget(link);
        }
        // Index 0 lies above the opening stretch, so the row stays at the top while the text is
        // centred below it.
        static_cast<QVBoxLayout*>(m_content->layout())->insertWidget(0, sections, 0, Qt::AlignHCenter);
    }
    // The account section's sign-out row, in every other section until the settings pages are built.
    if (m_location != locations::settingsAccount) {
        AppButtonLook look;
        look.destructive = true;
        auto* logoutRow =
            createAppButton(AppButtonStyle::outlined, QStringLiteral("退出登录"), m_content, look);
        logoutRow->setObjectName(QStringLiteral("settings-logout"));
        connect(logoutRow, &QPushButton::clicked, logoutRow, [logoutRow] {
            // The QPointer turns null if the button is deleted, as a section change does, while
            // the sign-out is still running.
            platform::detach(QStringLiteral("auth"), logout(QPointer<QWidget>(logoutRow)));
        });
        auto* contentColumn = static_cast<QVBoxLayout*>(m_content->layout());
        // Counted afresh because the column has grown. In the general section it is now row,
        // stretch, heading, stretch: count() is 4, and the button goes in at index 3, under the
        // heading.
        contentColumn->insertWidget(contentColumn->count() - 1, logoutRow, 0, Qt::AlignHCenter);
    }
    m_column->addWidget(m_content);
    // The page may already be on screen, where a newly created child is not visible by itself.
    m_content->show();
}

} // namespace norvale::shell
