// The sign-in redirect as one table of (location, extra, flags) -> target, abort, log line, and
// what routeRedirect does with a decision.
#include "app/routes/route_redirect.h"
#include "shell/navigation/meeting_entry.h"
#include "support/routes_test_support.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;

namespace {

using platform::RouteExtra;

// 'N' gives an empty optional, so a flag not yet known stays distinct from a false one. Any letter
// other than 'N' and 'T' reads as false.
std::optional<bool> flag(char c)
{
    if (c == 'N') {
        return std::nullopt;
    }
    return c == 'T';
}

// "TTF": signed in, onboarded, consent not given; N is unknown.
RedirectFlags flags(const char* text)
{
    // Position decides the meaning, so the text needs its three letters in this order: "TFT" is
    // signed in, not onboarded, consent given.
    return {flag(text[0]), flag(text[1]), flag(text[2])};
}

} // namespace

// Each row runs decideRedirect once and checks its whole result: target, abort, onboarding reset
// and log lines. A new rule needs a row here, with every expected field spelled out.
TEST(RouteRedirect, TheRuleForEveryStateOfTheThreeFlags)
{
    const RouteExtra none;
    const RouteExtra resume = meetingExtra(ResumeEntry{QStringLiteral("m-1")});
    const RouteExtra bareAutoStart = RouteExtra::of(AutoStartEntry{});
    // The same id as in `resume`, but as a bare string: the rows expect /meeting to turn it away
    // to /meetings, just as it does with no extra.
    const RouteExtra text = RouteExtra::of(QStringLiteral("m-1"));
    struct Case {
        QString location;
        RouteExtra extra;
        const char* flags;
        std::optional<QString> target; // none: stay
        // True only in the rows where /meeting with a resume entry is sent to /onboarding; the
        // same entry sent to /auth ("FTT") expects no abort.
        bool abort;
        // Goes with the target: true in every row that leads to /onboarding, false in the others.
        bool resetOnboarding;
        std::optional<QString> info; // the info line, when there is one
    };
    // Where several rules could apply, the info text shows which one wins. "TFF" on /meeting lacks
    // both onboarding and consent and expects "force onboarding"; "FTF" on /home is signed out,
    // yet expects "policy re-consent" rather than "kicked".
    const QList<Case> cases{
        // Before anything is known only the old privacy address moves.
        {"/data-policy", none, "NNN", "/privacy", false, false, std::nullopt},
        {"/data-policy/", none, "TTT", "/privacy", false, false, std::nullopt},
        {"/home", none, "NNN", std::nullopt, false, false, std::nullopt},
        {"/meeting", none, "TTN", std::nullopt, false, false, std::nullopt},
        {"/terms", none, "FFF", std::nullopt, false, false, std::nullopt},
        {"/privacy", none, "TTF", std::nullopt, false, false, std::nullopt},
        // Signed in, onboarded, consent given.
        {"/onboarding", none, "TTT", "/home", false, false, std::nullopt},
        {"/auth", none, "TTT", "/home", false, false, std::nullopt},
        {"/meeting", none, "TTT", "/meetings", false, false, std::nullopt},
        {"/meeting", text, "TTT", "/meetings", false, false, std::nullopt},
        {"/meeting", resume, "TTT", std::nullopt, false, false, std::nullopt},
        {"/meeting", bareAutoStart, "TTT", std::nullopt, false, false, std::nullopt},
        {"/postmeeting/abc", none, "TTT", std::nullopt, false, false, std::nullopt},
        // Signed in but not onboarded, or onboarded without the current consent.
        {"/home", none, "TTF", "/onboarding", false, true, "policy re-consent -> /onboarding"},
        {"/meeting", resume, "TTF", "/onboarding", true, true, "policy re-consent -> /onboarding"},
        {"/home", none, "TFT", "/onboarding", false, true, "force onboarding -> /onboarding"},
        {"/meeting", resume, "TFF", "/onboarding", true, true, "force onboarding -> /onboarding"},
        {"/onboarding", none, "TFF", std::nullopt, false, false, std::nullopt},
        {"/onboarding", none, "TTF", std::nullopt, false, false, std::nullopt},
        {"/home", none, "FTF", "/onboarding", false, true, "policy re-consent -> /onboarding"},
        // Not signed in.
        {"/meetings", none, "FTT", "/auth", false, false, "kicked -> /auth"},
        {"/meetings", none, "FFF", "/onboarding", false, true, "kicked -> /onboarding"},
        {"/meeting", resume, "FTT", "/auth", false, false, "kicked -> /auth"},
        {"/onboarding", none, "FTT", "/auth", false, false, "logout -> /auth"},
        {"/onboarding", none, "FFF", std::nullopt, false, false, std::nullopt},
        {"/auth", none, "FTT", std::nullopt, false, false, std::nullopt},
        {"/auth", none, "FFF", std::nullopt, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.location + QLatin1Char(' ') + QString::fromLatin1(c.flags)).toStdString());
        const RedirectDecision decision = decideRedirect(c.location, c.extra, flags(c.flags));
        EXPECT_EQ(decision.target, c.target);
        EXPECT_EQ(decision.abortMeeting, c.abort);
        EXPECT_EQ(decision.resetOnboarding, c.resetOnboarding);
        QList<RedirectLogLine> expected;
        // The old privacy address is expected to move without logging anything, so `expected`
        // stays empty for it, with or without the trailing slash.
        if (!c.location.startsWith(QLatin1String("/data-policy"))) {
            const RedirectFlags f = flags(c.flags);
            const auto shown = [](std::optional<bool> v) { return v ? (*v ? "true" : "false") : "null"; };
            // Expected even when the location stays. For "/meeting" with "TTN" it reads "redirect
            // from=/meeting authed=true onboarded=true consent=null".
            expected.append({core::QsLogLevel::debug,
                             QStringLiteral("redirect from=%1 authed=%2 onboarded=%3 consent=%4")
                                 .arg(c.location, shown(f.authed), shown(f.onboarded), shown(f.consent))});
        }
        // Appended after the debug line because the lists are compared in order.
        if (c.info) {
            expected.append({core::QsLogLevel::info, *c.info});
        }
        // Compares the whole list, so an extra or missing line fails as well as a wrong one.
        EXPECT_EQ(decision.logs, expected);
    }
}

TEST(RouteRedirect, WritesItsLinesUnderRouterAndAbortsTheLiveMeetingWithoutWaiting)
{
    test::AppRouterRig rig;
    // The same state as "TTF" in the table above, whose /meeting row expects /onboarding together
    // with an abort.
    rig.setFlags(true, true, false);
    rig.meetings().markStarted(QStringLiteral("m-1"));
    // Holds the reply back, so the abort cannot complete before release(0) below.
    rig.port->on(&core::ApiPort::markAborted).hold();
    // Drops what the setup logged, so the lines found later come from the redirect.
    rig.logs.clear();

    platform::RouteMatch state;
    state.matchedLocation = QStringLiteral("/meeting");
    state.extra = meetingExtra(ResumeEntry{QStringLiteral("m-1")});
    // Called directly, with no navigation. The target has to come back while markAborted is still
    // unanswered.
    EXPECT_EQ(routeRedirect(state), QStringLiteral("/onboarding"))
        << "the redirect does not wait for the abort";
    EXPECT_TRUE(rig.logs.contains("router: redirect from=/meeting authed=true onboarded=true consent=false"));
    EXPECT_TRUE(rig.logs.contains("router: policy re-consent -> /onboarding"));
    // The event loop may have to turn before the abort reaches the port, hence the wait instead of
    // an immediate check.
    ASSERT_TRUE(test::runUntil([&] { return rig.port->on(&core::ApiPort::markAborted).heldCount() == 1; }));
    EXPECT_EQ(std::get<0>(rig.port->on(&core::ApiPort::markAborted).lastCall()), QStringLiteral("m-1"));

    rig.port->on(&core::ApiPort::markAborted).release(0);
    // Once the reply is let through, the controller must no longer hold a current recording.
    // Waiting here also lets the abort finish while the rig still exists.
    ASSERT_TRUE(test::runUntil(
        [&] { return !rig.providers->read(shared::meetingControllerProvider).currentRecordingId; }));
}
