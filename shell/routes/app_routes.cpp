/*
 * Defines the app's route table and the router made from it. appRoutes() lists the paths with a
 * builder or a redirect each, using small helpers for routes that share a pattern.
 * createAppRouter() joins that table with the global redirect, the refresh source and the shell,
 * and installAppRouter() registers it as the factory, so no router is built at that point.
 * rootNavigatorContext() then gives other code the page on show, if there is one.
 */
#include "shell/routes/app_routes.h"

#include "core/log/logger.h"
#include "library/import/import_page.h"
#include "platform/router/router_provider.h"
#include "shell/layout/app_shell.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "shell/routes/placeholder_page.h"
#include "shell/routes/route_redirect.h"
#include "shell/routes/router_refresh_listenable.h"

#include <variant>

namespace norvale::shell {

namespace {

using platform::RouteDef;
using platform::RouteMatch;

// Turns the optional entry into one line of text for the placeholder page; an empty entry gives
// "none".
QString entryText(const std::optional<MeetingEntry>& entry)
{
    if (!entry) {
        return QStringLiteral("none");
    }
    // The alternatives have different members, so the choice is made with if constexpr: a branch
    // that doesn't fit the type is dropped and need not compile for it. The last else takes
    // whatever is left, so a new alternative needs a branch of its own above it or it will be
    // labelled PausedReturnEntry.
    return std::visit(
        [](const auto& member) -> QString {
            using T = std::decay_t<decltype(member)>;
            if constexpr (std::is_same_v<T, PreMeetingEntry>) {
                return QStringLiteral("PreMeetingEntry(%1)").arg(member.draftMeetingId);
            } else if constexpr (std::is_same_v<T, AutoStartEntry>) {
                return QStringLiteral("AutoStartEntry(%1)").arg(member.snapshot.title);
            } else if constexpr (std::is_same_v<T, ResumeEntry>) {
                return QStringLiteral("ResumeEntry(%1)").arg(member.meetingId);
            } else {
                return QStringLiteral("PausedReturnEntry(%1)").arg(member.meetingId);
            }
        },
        *entry);
}

// A page of its own, not yet built.
RouteDef standalone(const QString& path, const QString& page, const QString& key)
{
    // The strings are captured by value, since the builder is kept in the table and runs after the
    // arguments are gone. inShell is not set, which leaves such a page outside the shell.
    return {.path = path, .build = [path, page, key](const RouteMatch&) -> QWidget* {
                return new PlaceholderPage(path, page, key, {}, true);
            }};
}

// A page inside the shell, not yet built.
RouteDef inShell(const QString& path, const QString& page, const QString& key)
{
    // Same pattern as standalone(), but with inShell set, so the page is meant to sit inside the
    // AppShell made by buildShell.
    return {.path = path,
            .build = [path, page, key](const RouteMatch&) -> QWidget* {
                return new PlaceholderPage(path, page, key);
            },
            .inShell = true};
}

RouteDef settingsSection(const QString& path)
{
    // The sections share one builder and one pageKey and differ only in their path. The builder
    // captures nothing; the widget learns from the match which section is open.
    return {
        .path = path,
        .build = [](const RouteMatch& match) -> QWidget* { return new SettingsSectionPlaceholder(match); },
        .inShell = true,
        .pageKey = QStringLiteral("settings-section-host")};
}

} // namespace

QList<RouteDef> appRoutes()
{
    QList<RouteDef> routes;
    routes << standalone(locations::onboarding, QStringLiteral("OnboardingPage"),
                         QStringLiteral("page-onboarding"))
           << standalone(locations::auth, QStringLiteral("LoginPage"), QStringLiteral("page-auth"))
           << standalone(locations::terms, QStringLiteral("LegalDocumentPage"),
                         QStringLiteral("page-legal-terms"))
           << standalone(locations::privacy, QStringLiteral("LegalDocumentPage"),
                         QStringLiteral("page-legal-privacy"))
           << inShell(locations::home, QStringLiteral("HomePage"), QStringLiteral("page-home"))
           << inShell(locations::meetings, QStringLiteral("MeetingsPage"), QStringLiteral("page-meetings"))
           << inShell(locations::todos, QStringLiteral("TodosPage"), QStringLiteral("page-todos"));
    // The entry travels in the navigation's extra, not in the path, so the same location can open
    // with different entries or with none.
    routes << RouteDef{.path = locations::meeting,
                       .build = [](const RouteMatch& match) -> QWidget* {
                           return new PlaceholderPage(
                               match.matchedLocation, QStringLiteral("MeetingPage"),
                               QStringLiteral("page-meeting"),
                               {{QStringLiteral("entry"), entryText(meetingEntryOf(match.extra))}});
                       },
                       .inShell = true};
    routes << RouteDef{
        .path = QStringLiteral("/postmeeting/:meetingId"),
        .build = [](const RouteMatch& match) -> QWidget* {
            // For /postmeeting/42 the parameter is "42", and the page is given both that id and
            // the path put together again. A missing parameter becomes an empty string.
            const QString meetingId = match.pathParameter(QStringLiteral("meetingId")).value_or(QString());
            return new PlaceholderPage(QStringLiteral("/postmeeting/") + meetingId,
                                       QStringLiteral("PostMeetingPage"), QStringLiteral("page-postmeeting"),
                                       {{QStringLiteral("meetingId"), meetingId}});
        },
        .inShell = true};
    routes << RouteDef{.path = locations::preMeeting,
                       .build = [](const RouteMatch& match) -> QWidget* {
                           PlaceholderArguments arguments;
                           // Without a draft id the argument is left out altogether, so the page
                           // can tell "no draft" from a draft with an empty id.
                           if (const auto draft = preMeetingDraftIdOf(match.extra)) {
                               arguments.append({QStringLiteral("draftMeetingId"), *draft});
                           }
                           return new PlaceholderPage(match.matchedLocation, QStringLiteral("PreMeetingPage"),
                                                      QStringLiteral("page-pre-meeting"), arguments);
                       },
                       .inShell = true};
    routes << RouteDef{.path = locations::importing,
                       .build = [](const RouteMatch& match) -> QWidget* {
                           // A resume id, if the extra carries one, is handed to the page at
                           // construction.
                           return new library::ImportPage(importResumeIdOf(match.extra));
                       },
                       .inShell = true};
    routes << inShell(locations::qa, QStringLiteral("QaPage"), QStringLiteral("page-qa"));
    // Has no builder: /settings itself shows nothing and sends the user on to the general section,
    // which has to stay in the table below.
    routes << RouteDef{
        .path = locations::settings,
        .redirect = [](const RouteMatch&) { return std::optional<QString>(locations::settingsGeneral); },
        .inShell = true};
    routes << settingsSection(locations::settingsGeneral) << settingsSection(locations::settingsData)
           << settingsSection(locations::settingsAccount) << settingsSection(locations::settingsFeedback)
           << settingsSection(locations::settingsAbout);
    routes << inShell(locations::settingsAccountDeletion, QStringLiteral("AccountDeletionPage"),
                      QStringLiteral("page-settings-account-deletion"))
           << inShell(locations::settingsRecordings, QStringLiteral("RecordingsPage"),
                      QStringLiteral("page-recording-management"))
           << inShell(locations::settingsMigration, QStringLiteral("DeviceMigrationPage"),
                      QStringLiteral("page-device-migration"))
           << inShell(locations::settingsNetwork, QStringLiteral("ProxySettingsPage"),
                      QStringLiteral("page-proxy-settings"));
    return routes;
}

// Matches the signature setRouterFactory() expects. The Ref supplies the container that the
// refresh listenable works with.
std::shared_ptr<platform::Router> createAppRouter(platform::Ref ref)
{
    platform::RouterConfig config;
    config.routes = appRoutes();
    // Applies to the router as a whole, in addition to a redirect of a single route such as the
    // one on /settings.
    config.redirect = &routeRedirect;
    config.refreshListenable = new RouterRefreshListenable(ref.container());
    config.redirectLimit = 5;
    config.initialLocation = kInitialLocation;
    // Wraps the content of the routes marked inShell; standalone pages don't ask for it.
    config.buildShell = [](QWidget* content) -> QWidget* { return new AppShell(content); };
    config.logError = [](const QString& message) { core::logError(QStringLiteral("router"), message); };
    return std::make_shared<platform::Router>(std::move(config));
}

void installAppRouter()
{
    // Passes the function itself and makes no router, so the factory has to be in place before
    // anything reads routerProvider.
    platform::setRouterFactory(&createAppRouter);
}

// Returns the current page, or null when there is no router, no page or no visible one. The widget
// is borrowed and may be destroyed by the next navigation, so callers shouldn't keep the raw
// pointer.
QWidget* rootNavigatorContext()
{
    platform::ProviderContainer& container = platform::providers();
    // Asked before the read because reading would make the router, and a mere query for the page
    // must not have that effect.
    if (!container.exists(platform::routerProvider)) {
        return nullptr;
    }
    try {
        const std::shared_ptr<platform::Router> router = container.read(platform::routerProvider);
        QWidget* page = router->currentPage();
        // isVisible() is also false when a parent is hidden, so a page in a hidden window counts
        // as none.
        return page != nullptr && page->isVisible() ? page : nullptr;
    } catch (...) {
        return nullptr; // the router could not be made
    }
}

} // namespace norvale::shell
