/*
 * Builds the application's route table and the router that runs over it. installAppRouter only
 * registers createAppRouter as the factory, so it has to run before routerProvider is first read.
 * createAppRouter takes the table from appRoutes and adds the redirect, its refresh source, the
 * shell and the error log. Table entries hold closures that make a page, or for the bare settings
 * path name another location, rather than ready widgets. rootNavigatorContext goes the other way,
 * from the router back to the page it shows.
 */
#include "app/routes/app_routes.h"

#include "app/layout/app_shell.h"
#include "app/root/app_title_bar.h"
#include "app/routes/placeholder_page.h"
#include "app/routes/route_redirect.h"
#include "app/routes/router_refresh_listenable.h"
#include "app/routes/settings_bodies_install.h"
#include "app/signout/logout.h"
#include "capture/meeting/meeting_page.h"
#include "capture/premeeting/pre_meeting_page.h"
#include "core/log/logger.h"
#include "library/home/home_page.h"
#include "library/import/import_page.h"
#include "library/meetings/meetings_page.h"
#include "platform/router/router_provider.h"
#include "review/postmeeting/post_meeting_page.h"
#include "review/qa/qa_page.h"
#include "review/todos/todos_page.h"
#include "settings/account/account_deletion_page.h"
#include "settings/account/account_hooks.h"
#include "settings/backup/device_migration_page.h"
#include "settings/network/proxy_settings_page.h"
#include "settings/recordings/recordings_page.h"
#include "settings/settings_page.h"
#include "shell/auth/auth_state.h"
#include "shell/legal/legal_document_page.h"
#include "shell/login/login_page.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "shell/onboarding/onboarding_page.h"

#include <QVBoxLayout>

#include <variant>

namespace norvale::app {

namespace {

using platform::RouteDef;
using platform::RouteMatch;

// A page of its own: the window's title bar above the page.
QWidget* withTitleBar(QWidget* page)
{
    // The frame's name is derived from the page's, so the page must have its object name before it
    // comes here: page-legal-terms gives page-legal-terms-frame.
    auto* frame = new QWidget();
    frame->setObjectName(page->objectName() + QStringLiteral("-frame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppTitleBar(frame));
    // The frame becomes the page's Qt parent, so deleting the frame deletes the page as well. The
    // stretch of 1 below gives the page the height the title bar leaves.
    page->setParent(frame);
    column->addWidget(page, 1);
    // The focus given to the page goes to the page itself, not to the frame around it.
    frame->setFocusProxy(page);
    return frame;
}

// Makes the entry for a legal document. It has no inShell, so the page brings its own title bar
// through withTitleBar.
RouteDef legal(const QString& path, const QString& title, const QString& assetPath, const QString& key)
{
    // The closure outlives this call, so it captures the strings by value; references to the
    // parameters could dangle by the time the page is built.
    return {.path = path,
            .build = [title, assetPath, key](const RouteMatch&) -> QWidget* {
                auto* page = new shell::LegalDocumentPage(title, assetPath);
                // The name is set before withTitleBar, which reads it to name the frame.
                page->setObjectName(key);
                return withTitleBar(page);
            },
            .title = title};
}

// A page inside the shell, not yet built.
RouteDef inShell(const QString& path, const QString& page, const QString& key)
{
    return {.path = path,
            .build = [path, page, key](const RouteMatch&) -> QWidget* {
                return new PlaceholderPage(path, page, key);
            },
            .inShell = true};
}

// Makes the entry for one settings section. Only the title depends on the path here; the section
// to show is worked out from the match when the host is built.
RouteDef settingsSection(const QString& path)
{
    return {.path = path,
            .build = [](const RouteMatch& match) -> QWidget* {
                // The body factories must be registered before a settings page is built. The call
                // repeats with each build and returns at once after the first.
                installSettingsSectionBodies();
                return new settings::SettingsSectionHost(settings::SettingsSectionView::fromMatch(match));
            },
            .inShell = true,
            .pageKey = QStringLiteral("settings-section-host"),
            .title = settings::settingsSectionTitleFor(path)};
}

} // namespace

// Besides returning the table, this hands the sign-out flow to the settings code, so calling it
// has a side effect on shared state. The settings pages reach logout through this hook and need no
// dependency on the app layer.
QList<RouteDef> appRoutes()
{
    // The account section signs out through the flow that lives up here.
    settings::setLogoutAction([](QPointer<QWidget> context) { return logout(context); });
    QList<RouteDef> routes;
    // The first four entries leave inShell unset and wrap their pages with withTitleBar, as no
    // shell surrounds them.
    routes << RouteDef{.path = shell::locations::onboarding,
                       .build = [](const RouteMatch&) -> QWidget* {
                           return withTitleBar(new shell::OnboardingPage());
                       }}
           << RouteDef{.path = shell::locations::auth,
                       .build = [](const RouteMatch&) -> QWidget* {
                           return withTitleBar(new shell::LoginPage());
                       }}
           << legal(shell::locations::terms, QStringLiteral("服务条款"),
                    QStringLiteral("assets/legal/terms_of_service_v1.md"), QStringLiteral("page-legal-terms"))
           << legal(shell::locations::privacy, QStringLiteral("隐私政策"),
                    QStringLiteral("assets/privacy/privacy_policy_v1.md"),
                    QStringLiteral("page-legal-privacy"))
           << RouteDef{.path = shell::locations::home,
                       .build = [](const RouteMatch&) -> QWidget* { return new library::HomePage(); },
                       .inShell = true,
                       .title = QStringLiteral("首页")}
           << RouteDef{.path = shell::locations::meetings,
                       .build = [](const RouteMatch&) -> QWidget* { return new library::MeetingsPage(); },
                       .inShell = true,
                       .title = QStringLiteral("会议记录")}
           << RouteDef{.path = shell::locations::todos,
                       .build = [](const RouteMatch&) -> QWidget* { return new review::TodosPage(); },
                       .inShell = true,
                       .title = QStringLiteral("我的待办")};
    // The meeting to open travels in the route's extra, not in the path. When all three sign-in
    // flags are true, decideRedirect sends a visit without a meeting entry to the meetings list,
    // so this builder is not the place that handles that case.
    routes << RouteDef{.path = shell::locations::meeting,
                       .build = [](const RouteMatch& match) -> QWidget* {
                           return new capture::MeetingPage(shell::meetingEntryOf(match.extra));
                       },
                       .inShell = true};
    // The id is part of the path here: /postmeeting/42 gives the page "42". If the parameter is
    // absent the page gets an empty string.
    routes << RouteDef{.path = QStringLiteral("/postmeeting/:meetingId"),
                       .build = [](const RouteMatch& match) -> QWidget* {
                           return new review::PostMeetingPage(
                               match.pathParameter(QStringLiteral("meetingId")).value_or(QString()));
                       },
                       .inShell = true,
                       // Another meeting id keeps the page and its state.
                       .pageKey = QStringLiteral("page-postmeeting")};
    // The draft id comes from the extra, so the path alone does not say which draft is meant.
    routes << RouteDef{.path = shell::locations::preMeeting,
                       .build = [](const RouteMatch& match) -> QWidget* {
                           return new capture::PreMeetingPage(shell::preMeetingDraftIdOf(match.extra));
                       },
                       .inShell = true,
                       .title = QStringLiteral("会前准备")};
    // As with the draft above, the import to resume is named by the extra and not by the path.
    routes << RouteDef{.path = shell::locations::importing,
                       .build = [](const RouteMatch& match) -> QWidget* {
                           return new library::ImportPage(shell::importResumeIdOf(match.extra));
                       },
                       .inShell = true,
                       .title = QStringLiteral("导入音视频")};
    routes << RouteDef{.path = shell::locations::qa,
                       .build = [](const RouteMatch&) -> QWidget* { return new review::QaPage(); },
                       .inShell = true,
                       // Its heading is the open topic's.
                       .title = QStringLiteral("问答")};
    // The bare settings path has no page of its own and no build closure; it passes straight on to
    // the general section.
    routes << RouteDef{
        .path = shell::locations::settings,
        .redirect =
            [](const RouteMatch&) { return std::optional<QString>(shell::locations::settingsGeneral); },
        .inShell = true};
    // These five entries share one pageKey, the means by which the post-meeting route keeps its
    // page from one id to the next. A section that needs a page of its own belongs below with a
    // separate entry.
    routes << settingsSection(shell::locations::settingsGeneral)
           << settingsSection(shell::locations::settingsData)
           << settingsSection(shell::locations::settingsAccount)
           << settingsSection(shell::locations::settingsFeedback)
           << settingsSection(shell::locations::settingsAbout);
    // These settings pages are ordinary entries without a pageKey, built directly and not through
    // the section host.
    routes << RouteDef{.path = shell::locations::settingsAccountDeletion,
                       .build = [](const RouteMatch&) -> QWidget* {
                           return new settings::AccountDeletionPage();
                       },
                       .inShell = true,
                       .title = QStringLiteral("注销账号")}
           << RouteDef{.path = shell::locations::settingsRecordings,
                       .build = [](const RouteMatch&) -> QWidget* { return new settings::RecordingsPage(); },
                       .inShell = true,
                       .title = QStringLiteral("录音管理")}
           << RouteDef{.path = shell::locations::settingsMigration,
                       .build = [](const RouteMatch&) -> QWidget* {
                           return new settings::DeviceMigrationPage();
                       },
                       .inShell = true,
                       .title = QStringLiteral("设备迁移")}
           << RouteDef{
                  .path = shell::locations::settingsNetwork,
                  .build = [](const RouteMatch&) -> QWidget* { return new settings::ProxySettingsPage(); },
                  .inShell = true,
                  .title = QStringLiteral("网络代理")};
    return routes;
}

// Runs as the factory behind routerProvider. The configuration is filled in completely first and
// then moved into the router.
std::shared_ptr<platform::Router> createAppRouter(platform::Ref ref)
{
    (void)ref.watch(shell::postLoginFlagsProvider);
    platform::RouterConfig config;
    config.routes = appRoutes();
    config.redirect = &routeRedirect;
    // Without this the redirect would not be evaluated again when a flag changes while a page is
    // on show, for example when the session ends.
    config.refreshListenable = new RouterRefreshListenable(ref.container());
    // The rules in decideRedirect settle in one hop: a signed-in user starting at /onboarding goes
    // to the home page, and from there no further target is given. The limit stops a chain that a
    // new rule might turn into a loop.
    config.redirectLimit = 5;
    config.initialLocation = kInitialLocation;
    config.buildShell = [](QWidget* content) -> QWidget* { return new AppShell(content); };
    config.logError = [](const QString& message) { core::logError(QStringLiteral("router"), message); };
    return std::make_shared<platform::Router>(std::move(config));
}

// Sets the factory and builds nothing itself.
void installAppRouter()
{
    platform::setRouterFactory(&createAppRouter);
}

// Returns a page owned by the router's side, not by the caller, and null in several ordinary
// situations, so each caller has to test the result.
QWidget* rootNavigatorContext()
{
    platform::ProviderContainer& container = platform::providers();
    // Reading the provider would build the router as a side effect. This check keeps a request for
    // a dialog's parent from starting the routing.
    if (!container.exists(platform::routerProvider)) {
        return nullptr;
    }
    try {
        // The local shared_ptr keeps the router alive while its page is being looked up.
        const std::shared_ptr<platform::Router> router = container.read(platform::routerProvider);
        QWidget* page = router->currentPage();
        // A page that exists but is hidden counts as no page, since a dialog should not be
        // attached to something the user cannot see.
        return page != nullptr && page->isVisible() ? page : nullptr;
    } catch (...) {
        return nullptr; // the router could not be made
    }
}

} // namespace norvale::app
