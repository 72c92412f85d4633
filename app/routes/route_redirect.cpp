/*
 * Decides, from the sign-in flags, whether a navigation may stay where it is, and carries the
 * decision out. routeRedirect reads the flags, passes them to decideRedirect and then acts on the
 * result: log lines, meeting abort, onboarding reset, target. decideRedirect touches no provider,
 * so its outcome depends on its arguments alone.
 */
#include "app/routes/route_redirect.h"

#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "shared/live/meeting_controller.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "shell/onboarding/onboarding_controller.h"
#include "shell/session/auth_flags.h"

namespace norvale::app {

namespace {

const QString kTag = QStringLiteral("router");

// An unset flag is logged as null, so the log tells "not known yet" from false.
QString flagText(const std::optional<bool>& flag)
{
    if (!flag) {
        return QStringLiteral("null");
    }
    return *flag ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

RedirectDecision decideRedirect(const QString& location, const platform::RouteExtra& extra,
                                const RedirectFlags& flags)
{
    RedirectDecision decision;
    const auto info = [&decision](const QString& message) {
        decision.logs.append({core::QsLogLevel::info, message});
    };
    // This old-style path is answered before the flags are looked at and leaves no log line.
    if (location == QLatin1String("/data-policy") || location == QLatin1String("/data-policy/")) {
        decision.target = shell::locations::privacy;
        return decision;
    }
    decision.logs.append(
        {core::QsLogLevel::debug,
         QStringLiteral("redirect from=%1 authed=%2 onboarded=%3 consent=%4")
             .arg(location, flagText(flags.authed), flagText(flags.onboarded), flagText(flags.consent))});
    // While even one flag is unknown nobody is moved; the refresh on a flag change asks again. The
    // two legal pages stay open in every sign-in state.
    if (!flags.authed || !flags.onboarded || !flags.consent || location == shell::locations::terms ||
        location == shell::locations::privacy) {
        return decision;
    }
    const bool authed = *flags.authed;
    const bool onboarded = *flags.onboarded;
    const bool consent = *flags.consent;

    if (authed && onboarded && consent) {
        if (location == shell::locations::meeting && !shell::meetingEntryOf(extra)) {
            decision.target = shell::locations::meetings;
        } else if (location == shell::locations::onboarding || location == shell::locations::auth) {
            decision.target = shell::locations::home;
        }
        return decision;
    }
    // Signed in but not onboarded, or onboarded without consent. The second half applies to
    // signed-out users too: authed=false, onboarded=true, consent=false leads to onboarding even
    // from the sign-in page.
    if ((authed && !onboarded) || (onboarded && !consent)) {
        decision.abortMeeting = location == shell::locations::meeting;
        // Someone already on onboarding stays and gets no reset; otherwise each refresh would
        // throw away their progress.
        if (location != shell::locations::onboarding) {
            info(onboarded ? QStringLiteral("policy re-consent -> /onboarding")
                           : QStringLiteral("force onboarding -> /onboarding"));
            decision.resetOnboarding = true;
            decision.target = shell::locations::onboarding;
        }
        return decision;
    }
    // Not signed in.
    if (location == shell::locations::onboarding && onboarded) {
        info(QStringLiteral("logout -> /auth"));
        decision.target = shell::locations::auth;
    } else if (location != shell::locations::onboarding && location != shell::locations::auth) {
        // With onboarded=false the user goes to onboarding, which is reset; with onboarded=true to
        // sign-in, without a reset. abortMeeting stays false here, as the clean-up after the
        // session's end aborts a current meeting.
        const QString target = onboarded ? shell::locations::auth : shell::locations::onboarding;
        info(QStringLiteral("kicked -> ") + target);
        decision.resetOnboarding = !onboarded;
        decision.target = target;
    }
    return decision;
}

RedirectFlags currentRedirectFlags()
{
    platform::ProviderContainer& container = platform::providers();
    return {container.read(shell::authedProvider), container.read(shell::onboardedProvider),
            container.read(shell::consentAcceptedProvider)};
}

std::optional<QString> routeRedirect(const platform::RouteMatch& state)
{
    const RedirectDecision decision =
        decideRedirect(state.matchedLocation, state.extra, currentRedirectFlags());
    for (const RedirectLogLine& line : decision.logs) {
        core::logLine(kTag, line.message, line.level);
    }
    if (decision.abortMeeting) {
        try {
            // The router needs its answer now, so the abort runs on its own. The try covers what
            // is thrown while fetching the controller or starting the abort, so the redirect still
            // takes effect.
            platform::detach(
                kTag,
                platform::providers().notifier(shared::meetingControllerProvider).abortCurrentMeeting());
        } catch (...) {
            platform::reportUncaught(kTag, std::current_exception());
        }
    }
    if (decision.resetOnboarding) {
        // Discarded before the target is returned, so the onboarding page opened next does not
        // pick up the old state.
        platform::providers().invalidate(shell::onboardingControllerProvider);
    }
    return decision.target;
}

} // namespace norvale::app
