// The post-meeting page's load over the fake port: each step failing, the automatic drawer, the
// drawer's operations, meeting-state events, and results that arrive for a meeting or a load that
// is no longer shown.
#include "post_meeting_test_support.h"
#include "support/log_capture.h"

#include <QRegularExpression>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using core::ApiPort;
using core::MeetingStateStatus;
using core::MeetingStatus;

namespace post_meeting_load_test {

const QString kLoadA = QStringLiteral("m-a");
const QString kLoadB = QStringLiteral("m-b");

} // namespace post_meeting_load_test

using namespace post_meeting_load_test;

// Loads over a view that already holds another meeting's minutes, so the content check can pass
// only if this load replaced them. The meeting is listed as ended, which keeps the importing body
// away and lets the editor show.
TEST(PostMeetingLoad, OpeningResetsAndLoadsTheMeetingInOrder)
{
    PostMeetingRig rig;
    rig.fake->on(&ApiPort::listMeetings).reply({postMeetingListed(kLoadA, MeetingStatus::ended)});
    // Both gaps last 3400 ms. Rounded one by one they give 3 + 3 = 6 seconds, while rounding the
    // sum of 6800 ms would give 7.
    rig.fake->on(&ApiPort::getNetworkGaps)
        .reply({core::NetworkGap{QStringLiteral("g1"), 0, 3400},
                core::NetworkGap{QStringLiteral("g2"), 10000, 13400}});
    rig.viewNotifier().onLoaded(QStringLiteral("an earlier meeting's minutes"));
    rig.open(kLoadA);
    EXPECT_EQ(rig.transcriptCalls, QStringList({"reset", "clear", "load:" + kLoadA}));
    // The anchored pattern keeps only these five calls, so other traffic on the port does not
    // disturb the comparison of their order.
    EXPECT_EQ(
        rig.fake->callNames().filter(QRegularExpression("^(exportNote|hasNote|isNoteGenerating|listMeetings|"
                                                        "getNetworkGaps)$")),
        QStringList({"exportNote", "hasNote", "isNoteGenerating", "listMeetings", "getNetworkGaps"}));
    EXPECT_EQ(rig.view().content, QStringLiteral("# 纪要\n\n- 决定发布"));
    EXPECT_FALSE(rig.state().loading());
    EXPECT_TRUE(rig.state().hasNote());
    EXPECT_TRUE(rig.state().hasNoteChecked());
    EXPECT_EQ(rig.state().gapSeconds(), 6) << "each gap rounded before adding";
    EXPECT_TRUE(rig.state().drawerOpen()) << "minutes on a wide page open the drawer";
    EXPECT_EQ(rig.state().body(), PostMeetingBody::editor);
}

// Each row breaks one step and leaves the others answering, then checks that the final step, the
// transcript load, was still reached and that the state holds that step's fallback.
TEST(PostMeetingLoad, EachStepFailingLetsTheLoadGoOn)
{
    const struct {
        const char* name;
        std::function<void(FakeApiPort&)> script;
        std::optional<QString> errorText;
        bool hasNote;
        bool drawerOpen;
        QString warning;
        // Rows that leave this out expect true, as the meeting is listed as importing. Only the
        // failing list query passes false, because the flag then has no source.
        bool importing = true;
    } cases[] = {
        {"export", [](FakeApiPort& f) { f.on(&ApiPort::exportNote).fail(postMeetingApiError()); },
         QStringLiteral("网络连接失败，请检查网络后重试"), true, true, QString()},
        {"hasNote: the drawer follows the width, hasNote stays true",
         [](FakeApiPort& f) { f.on(&ApiPort::hasNote).fail(postMeetingApiError()); }, std::nullopt, true,
         true, QStringLiteral("hasNote failed")},
        {"isNoteGenerating",
         [](FakeApiPort& f) { f.on(&ApiPort::isNoteGenerating).fail(postMeetingApiError()); }, std::nullopt,
         true, true, QStringLiteral("isNoteGenerating failed")},
        {"listMeetings: not importing",
         [](FakeApiPort& f) { f.on(&ApiPort::listMeetings).fail(postMeetingApiError()); }, std::nullopt, true,
         true, QStringLiteral("listMeetings failed (importing 查询降级)"), false},
        {"gaps: no banner",
         [](FakeApiPort& f) { f.on(&ApiPort::getNetworkGaps).fail(postMeetingApiError()); }, std::nullopt,
         true, true, QStringLiteral("getNetworkGaps failed: m-a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created afresh for each row and before the rig, so it catches warnings from the whole
        // load and none left by an earlier row.
        LogCapture logs;
        PostMeetingRig rig;
        rig.fake->on(&ApiPort::listMeetings).reply({postMeetingListed(kLoadA, MeetingStatus::importing)});
        rig.fake->on(&ApiPort::isNoteGenerating).reply(false);
        // Runs after the common replies and before the page opens, so the row's failure takes the
        // place of the normal answer from the first call on.
        c.script(*rig.fake);
        rig.open(kLoadA);
        EXPECT_FALSE(rig.state().loading()) << "the last step ran";
        EXPECT_EQ(rig.transcriptCalls.last(), "load:" + kLoadA);
        EXPECT_EQ(rig.state().errorText().has_value(), c.errorText.has_value());
        EXPECT_EQ(rig.state().hasNote(), c.hasNote);
        EXPECT_EQ(rig.state().drawerOpen(), c.drawerOpen);
        EXPECT_EQ(rig.state().gapSeconds(), 0);
        EXPECT_EQ(rig.state().importing(), c.importing);
        // The failed export reports through the error text and has no warning in its row, so the
        // log is checked for the other rows only.
        if (!c.warning.isEmpty()) {
            EXPECT_TRUE(logs.messages().contains(c.warning)) << logs.lines().join("\n").toStdString();
        }
    }
}

TEST(PostMeetingLoad, TheImportingFlagComesFromTheMeetingsList)
{
    PostMeetingRig rig;
    rig.fake->on(&ApiPort::listMeetings)
        .reply({postMeetingListed(kLoadB, MeetingStatus::importing),
                postMeetingListed(kLoadA, MeetingStatus::importing)});
    rig.open(kLoadA);
    EXPECT_TRUE(rig.state().importing());
    EXPECT_EQ(rig.state().body(), PostMeetingBody::importing);
    EXPECT_FALSE(rig.key(QStringLiteral("postmeeting-drawer"))->isVisible()) << "no drawer while importing";
}

// The table pins both conditions: 1300 px is the narrowest width that opens the drawer, 1299 px
// leaves it closed, and without minutes even 1920 px does. The second part shows that a choice
// made by the user outranks this rule.
TEST(PostMeetingLoad, TheAutomaticDrawerFollowsMinutesAndWidthUntilTheUserToggles)
{
    const struct {
        int width;
        bool hasNote;
        bool open;
    } cases[] = {{1300, true, true}, {1299, true, false}, {1300, false, false}, {1920, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 px, hasNote %2").arg(c.width).arg(c.hasNote).toStdString());
        PostMeetingRig rig(c.width);
        rig.fake->on(&ApiPort::hasNote).reply(c.hasNote);
        rig.open(kLoadA);
        EXPECT_EQ(rig.state().drawerOpen(), c.open);
    }

    // At 1400 px with minutes the rule alone would open the drawer on every load, so finding it
    // closed after the reload can only come from the remembered user choice.
    PostMeetingRig rig(1400);
    rig.open(kLoadA);
    ASSERT_TRUE(rig.state().drawerOpen());
    rig.state().closeDrawer();
    rig.emitState(postMeetingEvent(kLoadA, MeetingStateStatus::ended));
    rig.settleLoad();
    // Without this count the next check would also pass if no reload had taken place.
    EXPECT_EQ(rig.calls(QStringLiteral("exportNote")), 2u) << "the ended event reloaded";
    EXPECT_FALSE(rig.state().drawerOpen()) << "a closed drawer stays closed over reloads";

    rig.window->resize(1000, 900);
    drainEvents();
    EXPECT_FALSE(rig.state().drawerOpen()) << "resizing changes the layout only";
}

// Covers all twelve pairs of three positions and four operations. A toggle closes the drawer only
// when its own tab is showing; from the other tab it switches over, and from closed it opens on
// its tab. `openDrawer` keeps the current tab, so questions stay questions.
TEST(PostMeetingLoad, DrawerOperationsFromEachPosition)
{
    enum Position { closed, transcript, questions };
    const struct {
        Position from;
        const char* operation;
        Position to;
    } cases[] = {
        {closed, "close", closed},
        {transcript, "close", closed},
        {questions, "close", closed},
        {closed, "open", transcript},
        {transcript, "open", transcript},
        {questions, "open", questions},
        {closed, "transcript", transcript},
        {transcript, "transcript", closed},
        {questions, "transcript", transcript},
        {closed, "qa", questions},
        {transcript, "qa", questions},
        {questions, "qa", closed},
    };
    // One rig serves every row, so state carries over and each row must first build its own
    // starting position.
    PostMeetingRig rig;
    rig.open(kLoadA);
    PostMeetingPageState& state = rig.state();
    // The tab counts only while the drawer is open; a closed drawer is `closed` whichever tab it
    // remembers.
    const auto position = [&] {
        return !state.drawerOpen() ? closed : state.drawerTab() ? questions : transcript;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 from %2").arg(QString::fromUtf8(c.operation)).arg(c.from).toStdString());
        // Into the starting position, closed ones on the transcript tab.
        if (state.drawerOpen()) {
            state.closeDrawer();
        }
        // The drawer is closed at this point, so this toggle always opens it on the transcript,
        // whatever tab the row before left. For example, the third row closes it from questions,
        // and the fourth needs the transcript tab for its "open" to end on `transcript`.
        state.toggleTranscriptDrawer();
        if (c.from == closed) {
            state.closeDrawer();
        } else if (c.from == questions) {
            state.toggleQaDrawer();
        }
        ASSERT_EQ(position(), c.from);
        const QString operation = QString::fromUtf8(c.operation);
        if (operation == "close") {
            state.closeDrawer();
        } else if (operation == "open") {
            state.openDrawer();
        } else if (operation == "transcript") {
            state.toggleTranscriptDrawer();
        } else {
            state.toggleQaDrawer();
        }
        EXPECT_EQ(position(), c.to);
        EXPECT_TRUE(state.drawerToggledByUser());
        if (c.to != closed) {
            EXPECT_EQ(rig.page->findChild<QWidget*>(QStringLiteral("postmeeting-drawer"))->isVisible(), true);
        }
    }
}

// Every row opens meeting A and sends one event. Events carrying B's id must leave the page as it
// was. An abort counts only during an import: it ends the import and shows its message, or a fixed
// text when there is none. With no import running, the message "x" is dropped.
TEST(PostMeetingLoad, MeetingStateEventsOfThisMeetingOnly)
{
    const struct {
        const char* name;
        QString id;
        MeetingStateStatus status;
        bool importingBefore;
        std::optional<QString> message;
        bool generating;
        bool importing;
        std::optional<QString> errorText;
        bool reloads;
    } cases[] = {
        {"generating", kLoadA, MeetingStateStatus::generating, false, std::nullopt, true, false, std::nullopt,
         false},
        {"another meeting's generating", kLoadB, MeetingStateStatus::generating, false, std::nullopt, false,
         false, std::nullopt, false},
        {"ended reloads", kLoadA, MeetingStateStatus::ended, false, std::nullopt, false, false, std::nullopt,
         true},
        {"ended while importing", kLoadA, MeetingStateStatus::ended, true, std::nullopt, false, false,
         std::nullopt, true},
        {"another meeting's ended", kLoadB, MeetingStateStatus::ended, true, std::nullopt, false, true,
         std::nullopt, false},
        {"aborted while importing", kLoadA, MeetingStateStatus::aborted, true, QStringLiteral("识别服务中断"),
         false, false, QStringLiteral("识别服务中断"), false},
        {"aborted without a message", kLoadA, MeetingStateStatus::aborted, true, std::nullopt, false, false,
         QStringLiteral("转写失败"), false},
        {"aborted while not importing", kLoadA, MeetingStateStatus::aborted, false, QStringLiteral("x"),
         false, false, std::nullopt, false},
        {"recording is ignored", kLoadA, MeetingStateStatus::recording, true, std::nullopt, false, true,
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostMeetingRig rig;
        // The first load uses up this reply and a reload gets the next one. In "ended while
        // importing" the page first reads importing, then the event's reload reads ended and the
        // flag stays down. In "another meeting's ended" no second load runs, so the flag stays up.
        rig.fake->on(&ApiPort::listMeetings)
            .replyOnce({postMeetingListed(kLoadA, c.importingBefore ? MeetingStatus::importing
                                                                    : MeetingStatus::ended)});
        rig.fake->on(&ApiPort::listMeetings).reply({postMeetingListed(kLoadA, MeetingStatus::ended)});
        rig.open(kLoadA);
        ASSERT_EQ(rig.state().importing(), c.importingBefore);
        rig.emitState(postMeetingEvent(c.id, c.status, c.message));
        // Waits in the rows without a reload too, so that a load started by mistake would show in
        // the `exportNote` count below.
        rig.settleLoad();
        EXPECT_EQ(rig.state().generating(), c.generating);
        EXPECT_EQ(rig.state().importing(), c.importing);
        EXPECT_EQ(rig.state().errorText(), c.errorText);
        // Opening the page accounts for one call; a second can only come from a reload.
        EXPECT_EQ(rig.calls(QStringLiteral("exportNote")), c.reloads ? 2u : 1u);
    }
}

// The export fails, so there is no text to show, but the running import hides that at first. The
// abort clears the importing flag, which lets the load error appear, with the abort's fallback
// text in place of the earlier export error.
TEST(PostMeetingLoad, AnAbortedImportWithoutMinutesShowsTheLoadError)
{
    PostMeetingRig rig;
    rig.fake->on(&ApiPort::exportNote).fail(postMeetingApiError());
    rig.fake->on(&ApiPort::listMeetings).reply({postMeetingListed(kLoadA, MeetingStatus::importing)});
    rig.open(kLoadA);
    rig.emitState(postMeetingEvent(kLoadA, MeetingStateStatus::aborted));
    EXPECT_EQ(rig.state().body(), PostMeetingBody::loadError);
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("postmeeting-load-error-text"))->text(),
              QStringLiteral("转写失败"));
}

// A's load is stuck in its first request when the route moves to B. B loads completely, and only
// then does A's answer arrive; it must neither replace B's minutes nor resume A's remaining steps.
TEST(PostMeetingLoadRaces, TheIdChangedWhileTheMinutesAreHeld)
{
    PostMeetingRig rig;
    // Holds A's request only; B's request is answered normally, so its load can finish while A's
    // waits.
    rig.fake->on(&ApiPort::exportNote).holdOnce();
    // Passing false returns without waiting for the load, which cannot finish while its request is
    // held.
    rig.open(kLoadA, false);
    ASSERT_TRUE(runUntil([&] { return rig.fake->on(&ApiPort::exportNote).heldCount() == 1; }));
    rig.page->routeUpdated(platform::RouteMatch{.pathParameters = {{QStringLiteral("meetingId"), kLoadB}}});
    rig.settleLoad();
    EXPECT_EQ(rig.state().meetingId(), kLoadB);
    rig.fake->on(&ApiPort::exportNote).release(0, QStringLiteral("A 的纪要"));
    // Gives A's resumed load the chance to do damage before the checks look for it.
    ASSERT_TRUE(rig.fake->settle());
    EXPECT_EQ(rig.view().content, QStringLiteral("# 纪要\n\n- 决定发布")) << "the minutes of B stay";
    // The one `hasNote` call belongs to B. Had A's load gone on, there would be two.
    EXPECT_EQ(rig.fake->on(&ApiPort::hasNote).callCount(), 1u) << "A's load stopped after its held step";
    EXPECT_EQ(std::get<0>(rig.fake->on(&ApiPort::hasNote).lastCall()), kLoadB);
    EXPECT_EQ(rig.transcriptCalls.filter(QStringLiteral("load:")), QStringList({"load:" + kLoadB}));
}

// Comparing meeting ids alone would not be enough here: when the first answer for A arrives, the
// page shows A again. The load must recognise that it belongs to an earlier visit.
TEST(PostMeetingLoadRaces, AThenBThenANeverRevivesTheFirstLoad)
{
    PostMeetingRig rig;
    auto& exports = rig.fake->on(&ApiPort::exportNote);
    exports.hold();
    rig.open(kLoadA, false);
    const auto go = [&](const QString& id) {
        rig.page->routeUpdated(platform::RouteMatch{.pathParameters = {{QStringLiteral("meetingId"), id}}});
        drainEvents();
    };
    ASSERT_TRUE(runUntil([&] { return exports.heldCount() == 1; }));
    go(kLoadB);
    ASSERT_TRUE(runUntil([&] { return exports.heldCount() == 2; }));
    go(kLoadA);
    // The held requests are now, by index, 0 for A's first visit, 1 for B and 2 for A's second
    // visit.
    ASSERT_TRUE(runUntil([&] { return exports.heldCount() == 3; }));
    // The first visit's answer arrives last but one, the second visit's last.
    exports.release(1, QStringLiteral("B"));
    // Releasing B took it out of the list, so A's first visit is still 0 and the second visit has
    // moved from 2 to 1.
    exports.release(0, QStringLiteral("A, first visit"));
    ASSERT_TRUE(rig.fake->settle());
    EXPECT_FALSE(rig.view().loaded) << "neither old answer reached the page";
    // With the first visit's request gone as well, the second visit's is the only one left, at
    // index 0.
    exports.release(0, QStringLiteral("A, second visit"));
    rig.settleLoad();
    EXPECT_EQ(rig.view().content, QStringLiteral("A, second visit"));
    // Of the three loads only the last got past its export to this step.
    EXPECT_EQ(rig.fake->on(&ApiPort::hasNote).callCount(), 1u);
}

// Both loads are for the same meeting with no route change between them, so only their order tells
// them apart.
TEST(PostMeetingLoadRaces, ANewerLoadOfTheSameMeetingOvertakesAnOlderOne)
{
    PostMeetingRig rig;
    rig.open(kLoadA);
    auto& exports = rig.fake->on(&ApiPort::exportNote);
    // Set after the page has opened, so the first load finishes normally and only the two reloads
    // are held.
    exports.hold();
    rig.emitState(postMeetingEvent(kLoadA, MeetingStateStatus::ended));
    rig.emitState(postMeetingEvent(kLoadA, MeetingStateStatus::ended));
    ASSERT_EQ(exports.heldCount(), 2u);
    exports.release(1, QStringLiteral("newer"));
    // The newer load must be able to finish while the older request is still held; the older
    // answer then comes in on a page that has settled.
    rig.settleLoad();
    exports.release(0, QStringLiteral("older"));
    ASSERT_TRUE(rig.fake->settle());
    EXPECT_EQ(rig.view().content, QStringLiteral("newer"));
    EXPECT_EQ(rig.view().savedContent, QStringLiteral("newer"))
        << "a later save would not store the older text";
}

TEST(PostMeetingLoadRaces, AMeetingChangeStartsTheDrawerChoiceAfresh)
{
    PostMeetingRig rig(1400);
    rig.open(kLoadA);
    // Leaves all three parts of the drawer state unlike a fresh page at this width: closed, on
    // questions and marked as toggled. Each check after the change can then fail by itself.
    rig.state().toggleQaDrawer(); // open on questions
    rig.state().closeDrawer();
    ASSERT_TRUE(rig.state().drawerToggledByUser());
    // Taken before the switch because `loading()` is already false now. Waiting for that alone
    // could end before B's load has begun; the count must rise as well.
    const quint64 loads = rig.state().loadCount();
    rig.goTo(kLoadB, false);
    EXPECT_FALSE(rig.state().drawerOpen()) << "kept until the new load decides";
    ASSERT_TRUE(runUntil([&] { return rig.state().loadCount() > loads && !rig.state().loading(); }));
    EXPECT_FALSE(rig.state().drawerToggledByUser());
    EXPECT_FALSE(rig.state().drawerTab());
    EXPECT_TRUE(rig.state().drawerOpen());
    // The first three entries are the reset, clear and load from opening A.
    EXPECT_EQ(rig.transcriptCalls.mid(3), QStringList({"reset", "clear", "load:" + kLoadB}));
}

// The page is destroyed while its load is suspended in `hasNote`. The late answer must find
// nothing to act on.
TEST(PostMeetingLoadRaces, AReplyAfterThePageWentChangesNothing)
{
    PostMeetingRig rig;
    rig.fake->on(&ApiPort::hasNote).hold();
    rig.open(kLoadA, false);
    ASSERT_TRUE(runUntil([&] { return rig.fake->on(&ApiPort::hasNote).heldCount() == 1; }));
    delete rig.page;
    // Keeps the rig from using the deleted page, as it lives on to the end of the test.
    rig.page = nullptr;
    rig.fake->on(&ApiPort::hasNote).release(0, false);
    ASSERT_TRUE(rig.fake->settle());
    // `isNoteGenerating` is the step after `hasNote`, so zero calls show that the load ended where
    // it was held.
    EXPECT_EQ(rig.calls(QStringLiteral("isNoteGenerating")), 0u);
}
