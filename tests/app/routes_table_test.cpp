// The application's route table through its router: where it starts, the settings sections on one
// page, query and path arguments arriving unchanged, and the sign-in flags moving the page.
#include "app/layout/app_shell.h"
#include "app/routes/placeholder_page.h"
#include "capture/meeting/meeting_page.h"
#include "capture/premeeting/pre_meeting_page.h"
#include "core/bridge_test_support.h"
#include "core/config/settings_controller.h"
#include "library/import/import_page.h"
#include "library/import/import_page_state.h"
#include "review/postmeeting/post_meeting_page.h"
#include "settings/recordings/recordings_page.h"
#include "settings/settings_page.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "support/routes_test_support.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;

namespace {

// Drives the router and reads the outcome back from it. Each test builds a rig, sets the flags,
// calls start() and then moves the router with go, push or a flag change. router.location() gives
// the address after redirects, while the pointer from router.currentPage() tells a kept page from
// a new one. Casting that pointer to the concrete page class opens the arguments the page
// received, so a wrong page shows up as a null cast.
PlaceholderPage* placeholder(platform::Router& router)
{
    return dynamic_cast<PlaceholderPage*>(router.currentPage());
}

} // namespace

// The two rigs sit in separate blocks so that the first is destroyed before the second is built.
// rootNavigatorContext() is a free function rather than part of a rig, and the second block
// expects it to be null again before start().
TEST(AppRoutes, AFreshStartStaysOnOnboardingAndASignedInOneMovesOnToHome)
{
    {
        test::AppRouterRig rig;
        // The arguments are signed in, onboarded and consent accepted, in that order. A start that
        // is not onboarded lands on /onboarding even though it is signed out too; /auth comes only
        // once onboarding is done.
        rig.setFlags(false, false, false);
        platform::Router& router = rig.start();
        EXPECT_EQ(router.location(), QStringLiteral("/onboarding"));
        EXPECT_TRUE(rig.shows(QStringLiteral("page-onboarding")));
        EXPECT_TRUE(rig.shows(QStringLiteral("onboarding-intro"))) << "a new user starts on the welcome step";
        EXPECT_TRUE(rig.shows(QStringLiteral("window-title-bar")));
        EXPECT_EQ(rootNavigatorContext(), router.currentPage());
    }
    {
        test::AppRouterRig rig;
        rig.setFlags(true, true, true);
        EXPECT_EQ(rootNavigatorContext(), nullptr) << "nothing shown yet";
        platform::Router& router = rig.start();
        EXPECT_EQ(router.location(), QStringLiteral("/home"));
        EXPECT_TRUE(rig.shows(QStringLiteral("page-home")));
        EXPECT_TRUE(rig.shows(QStringLiteral("app-shell")));
        EXPECT_TRUE(rig.shows(QStringLiteral("app-sidebar")));
    }
}

TEST(AppRoutes, SettingsOpensTheGeneralSectionAndTheSectionsShareOnePage)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    router.go(locations::settings);
    EXPECT_EQ(router.location(), QStringLiteral("/settings/general"));
    auto* host = dynamic_cast<settings::SettingsSectionHost*>(router.currentPage());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->objectName(), QStringLiteral("settings-section-host"));
    EXPECT_TRUE(rig.shows(QStringLiteral("page-settings-general")));

    router.go(locations::settingsAccount);
    EXPECT_EQ(router.currentPage(), host) << "the same page, its content swapped";
    EXPECT_EQ(host->page()->view().location, QStringLiteral("/settings/account"));
    EXPECT_TRUE(rig.shows(QStringLiteral("page-settings-account")));
    EXPECT_TRUE(test::runUntil([&] { return rig.find(QStringLiteral("page-settings-general")) == nullptr; }))
        << "the outgoing section goes once the cross-fade ends";

    router.go(locations::settingsRecordings);
    // From here on host serves only as an address to compare with, since the router has moved to a
    // different page.
    EXPECT_NE(router.currentPage(), host) << "a page of its own";
    EXPECT_TRUE(rig.shows(QStringLiteral("page-recording-management")));
    // The pages' loads end before the fake port goes.
    EXPECT_TRUE(test::runUntil([&] {
        // The page is looked up again on every poll, and the null test comes before state() is
        // read, so a poll that finds no page just waits for the next one.
        auto* recordings = rig.find<settings::RecordingsPage>(QStringLiteral("page-recording-management"));
        return rig.providers->read(core::settingsControllerProvider).loaded && recordings != nullptr &&
               !recordings->state().loading;
    }));
}

TEST(AppRoutes, TheFeedbackSectionGetsTheErrorCodeAndMeetingIdOfItsQuery)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    struct Case {
        // Unset and empty are different values here: a missing query argument has to arrive as
        // nullopt, and an empty string would fail the comparison.
        std::optional<QString> errorCode;
        std::optional<QString> meetingId;
    };
    // The cases cover both values, the code alone, the id alone and neither. The third id holds &,
    // =, a space, a slash and a non-ASCII character; with a bare & the query would split and the
    // id would arrive as "a". All four visits share one path, so "m-1" left over from the first
    // case would fail the second.
    for (const Case& c :
         {Case{QStringLiteral("PHONE_INVALID"), QStringLiteral("m-1")},
          Case{QStringLiteral("PHONE_INVALID"), std::nullopt},
          Case{std::nullopt, QStringLiteral("a&b=c d/会")}, Case{std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.meetingId.value_or(QStringLiteral("-")).toStdString());
        router.go(settingsFeedbackLocation(c.errorCode, c.meetingId));
        auto* host = dynamic_cast<settings::SettingsSectionHost*>(router.currentPage());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->page()->view().location, QStringLiteral("/settings/feedback"));
        EXPECT_EQ(host->page()->view().errorCode, c.errorCode);
        EXPECT_EQ(host->page()->view().meetingId, c.meetingId);
    }
    // The address does carry an errorCode, so the unset value below shows that the section ignores
    // it, not that it was absent.
    router.go(QStringLiteral("/settings/about?errorCode=PHONE_INVALID"));
    auto* about = dynamic_cast<settings::SettingsSectionHost*>(router.currentPage());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->page()->view().errorCode, std::nullopt) << "only the feedback section takes the query";
}

TEST(AppRoutes, MeetingIdsRoundTripThroughThePostMeetingLocation)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    // Each special id breaks a different shortcut in building or reading the path: "a/b" would add
    // a segment, "what?x=1" would start a query, "#7" a fragment, and "50%" is no valid escape by
    // itself. "%2F" has to come back as those three characters; decoding once too often would turn
    // it into "/".
    for (const QString& id : {QStringLiteral("abc"), QStringLiteral("a/b"), QStringLiteral("what?x=1"),
                              QStringLiteral("#7"), QStringLiteral("50%"), QStringLiteral(" two words "),
                              QStringLiteral("周会-纪要"), QStringLiteral("%2F")}) {
        SCOPED_TRACE(id.toStdString());
        router.go(postMeetingLocation(id));
        auto* page = qobject_cast<review::PostMeetingPage*>(router.currentPage());
        ASSERT_NE(page, nullptr) << rig.logs.join("\n").toStdString();
        EXPECT_EQ(page->objectName(), QStringLiteral("page-postmeeting"));
        EXPECT_EQ(page->meetingId(), id);
    }
    // This is the page left by the last id of the loop. Both checks below compare against it: a
    // dropped navigation leaves it in place, and a matching one reuses it.
    QWidget* shown = router.currentPage();
    router.go(QStringLiteral("/postmeeting/"));
    EXPECT_EQ(router.currentPage(), shown) << "an empty id matches no route";
    router.go(postMeetingLocation(QStringLiteral("another")));
    EXPECT_EQ(router.currentPage(), shown) << "another meeting keeps the page and its state";
    EXPECT_TRUE(rig.logs.contains("router: no route for /postmeeting/; navigation dropped"));
}

TEST(AppRoutes, AFlagChangeMovesThePageWithoutAGoAndKeepsTheMeetingEntry)
{
    test::AppRouterRig rig;
    // Consent is left unknown, not false. Unknown lets the go to /meeting through, while false
    // sends the router to /onboarding further down.
    rig.setFlags(true, true, std::nullopt);
    platform::Router& router = rig.start();
    const platform::RouteExtra entry = meetingExtra(ResumeEntry{QStringLiteral("m-1")});
    router.go(locations::meeting, entry);
    QWidget* live = router.currentPage();
    ASSERT_EQ(router.location(), QStringLiteral("/meeting")) << "consent unknown: the redirect stays";

    // Setting a flag makes the router run its redirects again before set() returns, so the
    // location and page can be checked at once without running events.
    rig.providers->notifier(consentAcceptedProvider).set(true);
    EXPECT_EQ(router.currentPage(), live) << "the entry is still there, so /meeting stays";
    EXPECT_TRUE(router.currentMatch()->extra.sameAs(entry));
    auto* page = qobject_cast<capture::MeetingPage*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->entry(), std::optional<MeetingEntry>(ResumeEntry{QStringLiteral("m-1")}));

    // Marks m-1 as the live meeting, so that leaving its page has something to abort.
    rig.meetings().markStarted(QStringLiteral("m-1"));
    rig.providers->notifier(consentAcceptedProvider).set(false);
    EXPECT_EQ(router.location(), QStringLiteral("/onboarding"));
    // The abort reaches the port later than the page change, hence the wait. The count must be
    // exactly one, so a second abort seen by then would fail as well.
    EXPECT_TRUE(test::runUntil([&] { return rig.port->on(&core::ApiPort::markAborted).callCount() == 1; }))
        << "left the live page: aborted";

    // With consent back the router goes on to /home and not back to /meeting: the page that was
    // left is not restored.
    rig.providers->notifier(consentAcceptedProvider).set(true);
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    rig.providers->notifier(authedProvider).set(false);
    EXPECT_EQ(router.location(), QStringLiteral("/auth"));
    EXPECT_TRUE(rig.logs.contains("router: kicked -> /auth"));
}

TEST(AppRoutes, TheOldPrivacyAddressAndEntriesOfTheWrongKind)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    router.go(QStringLiteral("/data-policy"));
    EXPECT_EQ(router.location(), QStringLiteral("/privacy"));
    EXPECT_TRUE(rig.shows(QStringLiteral("page-legal-privacy")));

    router.go(locations::meeting);
    EXPECT_EQ(router.location(), QStringLiteral("/meetings")) << "no entry: never the live page";

    router.go(locations::preMeeting, meetingExtra(PreMeetingEntry{QStringLiteral("draft-1")}));
    // Searches below the current page on each call, because a go may replace the widget found
    // before.
    auto preMeetingPage = [&router] {
        return test::findByKey<capture::PreMeetingPage>(router.currentPage(),
                                                        QStringLiteral("page-pre-meeting"));
    };
    ASSERT_NE(preMeetingPage(), nullptr);
    EXPECT_EQ(preMeetingPage()->draftMeetingId(), QStringLiteral("draft-1"));
    // A ResumeEntry is a valid meeting entry but not the kind this page reads. It opens without a
    // draft, and "draft-1" from the visit before must not linger.
    router.go(locations::preMeeting, meetingExtra(ResumeEntry{QStringLiteral("m-1")}));
    ASSERT_NE(preMeetingPage(), nullptr);
    EXPECT_EQ(preMeetingPage()->draftMeetingId(), std::nullopt);
    // The import page takes its meeting id as a plain string in the extra, unlike the pages that
    // take a meeting entry. That is why the ResumeEntry further down yields no id although it
    // holds "m-1".
    router.go(locations::importing, platform::RouteExtra::of(QStringLiteral("m-9")));
    auto* importing = dynamic_cast<library::ImportPage*>(router.currentPage());
    ASSERT_NE(importing, nullptr);
    EXPECT_EQ(importing->state().listenedMeetingId(), QStringLiteral("m-9"));
    router.go(locations::importing, meetingExtra(ResumeEntry{QStringLiteral("m-1")}));
    importing = dynamic_cast<library::ImportPage*>(router.currentPage());
    ASSERT_NE(importing, nullptr);
    EXPECT_EQ(importing->state().listenedMeetingId(), std::nullopt) << "an entry of another kind is no id";
}

TEST(AppRoutes, APushedLegalPageReturnsToTheSamePageBelow)
{
    test::AppRouterRig rig;
    rig.setFlags(false, false, false);
    platform::Router& router = rig.start();
    QWidget* onboarding = router.currentPage();
    // The watch has to be on the push before pop() runs. Its done flag is read straight after the
    // pop with no events run between, so the push must complete inside pop().
    auto closed = test::watch(router.push(locations::privacy));
    EXPECT_EQ(router.location(), QStringLiteral("/privacy"));
    // The page below stays shown under the pushed one, which is what lets the pop return to the
    // same widget with its state.
    EXPECT_TRUE(router.isShown(onboarding));
    router.pop();
    EXPECT_EQ(router.currentPage(), onboarding);
    EXPECT_TRUE(closed->done);
}
