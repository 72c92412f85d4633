/*
 * Decides whether a navigation may stay where it is or must go elsewhere, from the signed-in,
 * onboarded and consent flags. decideRedirect() has no side effects: it returns the target, the
 * log lines and the requested actions in one RedirectDecision. routeRedirect() supplies it with
 * the current flags, then writes the logs, starts the meeting abort and returns the target, where
 * none means no redirect.
 */
#include "shell/routes/route_redirect.h"

#include "capture/meeting/meeting_controller.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "shell/session/auth_flags.h"

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("router");

QString flagText(const std::optional<bool>& flag)
{
    if (!flag) {
        return QStringLiteral("null");
    }
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The order of the tests matters: each later branch relies on the cases that the earlier ones have
// already returned for.
RedirectDecision decideRedirect(const QString& location, const platform::RouteExtra& extra,
                                const RedirectFlags& flags)
{
    RedirectDecision decision;
    const auto info = [&decision](const QString& message) {
        decision.logs.append({core::QsLogLevel::info, message});
    };
    // Tested before the flags, so the alias works while they are still unknown. It returns without
    // a log line.
    if (location == QLatin1String("/data-policy") || location == QLatin1String("/data-policy/")) {
        decision.target = locations::privacy;
        return decision;
    }
    decision.logs.append(
        {core::QsLogLevel::debug,
         QStringLiteral("redirect from=%1 authed=%2 onboarded=%3 consent=%4")
             .arg(location, flagText(flags.authed), flagText(flags.onboarded), flagText(flags.consent))});
    // Until all three flags are known no page can be chosen, so the navigation stays put. The
    // terms and privacy pages stay open to everyone, including users sent to onboarding to agree
    // to them.
    if (!flags.authed || !flags.onboarded || !flags.consent || location == locations::terms ||
        location == locations::privacy) {
        return decision;
    }
    const bool authed = *flags.authed;
    const bool onboarded = *flags.onboarded;
    const bool consent = *flags.consent;

    if (authed && onboarded && consent) {
        // The meeting page needs a meeting entry in the route's extra; a bare visit to its path
        // goes to the list.
        if (location == locations::meeting && !meetingEntryOf(extra)) {
            decision.target = locations::meetings;
        } else if (location == locations::onboarding || location == locations::auth) {
            decision.target = locations::home;
        }
        return decision;
    }
    // The second half does not look at authed: signed out, onboarded and without current consent
    // also ends up here and goes to onboarding, not to sign-in.
    if ((authed && !onboarded) || (onboarded && !consent)) {
        decision.abortMeeting = location == locations::meeting;
        if (location != locations::onboarding) {
            // In this branch onboarded can only be true when consent is the missing flag, so it is
            // enough to pick the message.
            info(onboarded ? QStringLiteral("policy re-consent -> /onboarding")
                           : QStringLiteral("force onboarding -> /onboarding"));
            decision.resetOnboarding = true;
            decision.target = locations::onboarding;
        }
        return decision;
    }
    // Not signed in.
    if (location == locations::onboarding && onboarded) {
        info(QStringLiteral("logout -> /auth"));
        decision.target = locations::auth;
    } else if (location != locations::onboarding && location != locations::auth) {
        const QString target = onboarded ? locations::auth : locations::onboarding;
        info(QStringLiteral("kicked -> ") + target);
        // A user who has not onboarded is sent to the start of onboarding; one who has goes to
        // sign-in and needs no reset.
        decision.resetOnboarding = !onboarded;
        decision.target = target;
    }
    return decision;
}

RedirectFlags currentRedirectFlags()
{
    platform::ProviderContainer& container = platform::providers();
    return {container.read(authedProvider), container.read(onboardedProvider),
            container.read(consentAcceptedProvider)};
}

std::optional<QString> routeRedirect(const platform::RouteMatch& state)
{
    const RedirectDecision decision =
        decideRedirect(state.matchedLocation, state.extra, currentRedirectFlags());
    for (const RedirectLogLine& line : decision.logs) {
        core::logLine(kTag, line.message, line.level);
    }
    if (decision.abortMeeting) {
        // An exception thrown while starting the abort is reported here, so the redirect still
        // returns its target. The abort itself is detached and not waited for.
        try {
            platform::detach(
                kTag,
                platform::providers().notifier(capture::meetingControllerProvider).abortCurrentMeeting());
        } catch (...) {
            platform::reportUncaught(kTag, std::current_exception());
        }
    }
    // decision.resetOnboarding: the onboarding flow keeps no state of its own yet.
    return decision.target;
}

} // namespace norvale::shell
