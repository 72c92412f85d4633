#pragma once

// The redirect that keeps the user on onboarding, sign-in or the signed-in pages by the three
// sign-in flags. decideRedirect is the rule alone; routeRedirect reads the flags, writes the log
// lines (tag router), starts what the rule asks for and gives the router its answer.

#include "core/log/logger.h"
#include "platform/router/router.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale::app {

struct RedirectFlags {
    std::optional<bool> authed;
    std::optional<bool> onboarded;
    std::optional<bool> consent;
};

struct RedirectLogLine {
    core::QsLogLevel level = core::QsLogLevel::info;
    QString message;
    bool operator==(const RedirectLogLine&) const = default;
};

struct RedirectDecision {
    // Where to go instead; none to stay.
    std::optional<QString> target;
    // Abort the live meeting, without waiting for it.
    bool abortMeeting = false;
    // Onboarding starts afresh.
    bool resetOnboarding = false;
    QList<RedirectLogLine> logs;
};

// The rule for the matched location `location` (path only) with its extra under `flags`.
RedirectDecision decideRedirect(const QString& location, const platform::RouteExtra& extra,
                                const RedirectFlags& flags);

// The three flags as the providers hold them now.
RedirectFlags currentRedirectFlags();

// The application's redirect: decideRedirect over the current flags, carried out.
std::optional<QString> routeRedirect(const platform::RouteMatch& state);

} // namespace norvale::app
