// The live meeting's state: how each meeting-state event and mark changes it, the five-hour notices
// with and without a host window, and which items of the shared stream the controller hears.
#include "core/services/live_stream_service.h"
#include "kit/app_host.h"
#include "kit/app_snack_bar.h"
#include "meeting_controller_test_support.h"
#include "platform/async/detach.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <functional>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;
using core::MeetingStateStatus;
using shared::MeetingController;
using shared::MeetingViewState;

namespace {

// The two limit texts are the controller's own: the limit events in these tests carry no message.
const QString kLimitApproaching =
    QStringLiteral("会议转写还剩约 10 分钟，达到单场 5 小时上限后将自动结束并保存");
const QString kLimitReached = QStringLiteral("已达单场 5 小时上限，正在自动结束并保存");
// This text comes with the event, a recording one without a link. Its wording is what tells a
// failed automatic end from an ordinary link drop: the same event with another text brings no
// notice.
const QString kAutoEndFailed = QStringLiteral("已达单场 5 小时上限，自动结束失败，请手动结束会议");
const QString kReconnecting = QStringLiteral("转写已暂停，正在重连");

using Step = std::function<void(MeetingController&, FakeApiPort&)>;

// Delivers `event` on the meeting-state stream, as the core would.
Step event(core::MeetingStateEvent item)
{
    // The item is captured by copy, because the step runs long after the call that built it.
    return [item](MeetingController&, FakeApiPort& port) { port.on(&ApiPort::meetingStateStream).add(item); };
}

Step steps(std::vector<Step> all)
{
    // Holds copies of the steps, so a chain made from temporaries stays usable and can itself
    // become part of a longer chain.
    return [all](MeetingController& controller, FakeApiPort& port) {
        for (const Step& step : all) {
            step(controller, port);
        }
    };
}

const Step kNothing = [](MeetingController&, FakeApiPort&) {};
// These constants build on each other and are initialised from top to bottom, with steps() copying
// what it is given. A step must therefore be defined above the ones made from it.
const Step kLiveA = [](MeetingController& c, FakeApiPort&) { c.markStarted(kMeetingA); };
const Step kLinkUpA = steps({kLiveA, event(stateEvent(kMeetingA, MeetingStateStatus::recording, true))});
// A paused event with persistFailed is no pause: the meeting stays recording and linked, and only
// recordingPersistFailed is added. Its text "x" is not shown.
const Step kPersistFailedA = steps(
    {kLinkUpA, event(stateEvent(kMeetingA, MeetingStateStatus::paused, true, QStringLiteral("x"), true))});
// Leaves isPaused set, the link flag off and the reconnect banner up.
const Step kLinkDropA = steps({kLinkUpA, event(stateEvent(kMeetingA, MeetingStateStatus::recording, false))});
// The microphone muted, confirmed by the core.
const Step kMutedA = steps({kLinkUpA, [](MeetingController& c, FakeApiPort& port) {
                                // The answer has to be in place before the toggle asks for it.
                                port.on(&ApiPort::setMicMuted).replyOnce(true);
                                // A step returns nothing, so the toggle is not awaited here; the
                                // drain lets it finish before the act step begins.
                                platform::detach(QStringLiteral("test"), c.toggleMic());
                                drainEvents();
                            }});

// One row of the table: setup brings a fresh controller to the starting state, act is the change
// under test, and expected is the complete state after both.
struct StateCase {
    const char* name;
    Step setup;
    Step act;
    MeetingViewState expected;
};

} // namespace

// An event counts if its id is the current one or if it has none. Ended clears the meeting with
// its mute and persist flag, while generating clears the recording flags and keeps the id. As an
// example, "ten minutes before the limit" starts from a dropped link, with isPaused set and the
// reconnect text; the event swaps the text for the limit notice and clears isPaused, and the link
// stays off.
TEST_F(MeetingControllerTest, EachEventAndMarkGivesItsState)
{
    // Fields left out of an expected state have their defaults, false or null, so empty braces are
    // the empty state. stateEvent reports the link as up unless told otherwise: "ended unmutes"
    // therefore expects isAsrConnected to be true, while the ended and aborted rows that pass
    // false expect the empty state.
    const std::vector<StateCase> cases = {
        {"another meeting's event is ignored",
         kLiveA,
         event(stateEvent(kMeetingB, MeetingStateStatus::paused)),
         {.isRecording = true, .currentRecordingId = kMeetingA}},
        {"an id while none is current is ignored",
         kNothing,
         event(stateEvent(kMeetingA, MeetingStateStatus::recording)),
         {}},
        {"an id-less event applies while none is current",
         kNothing,
         event(stateEvent(std::nullopt, MeetingStateStatus::recording)),
         {.isRecording = true, .isAsrConnected = true}},
        {"paused shows the core's text and drops the link",
         kLinkUpA,
         event(stateEvent(kMeetingA, MeetingStateStatus::paused, true,
                          QStringLiteral("长时间无发言，会议已自动暂停"))),
         {.isRecording = true,
          .isMeetingPaused = true,
          .degradedMessage = QStringLiteral("长时间无发言，会议已自动暂停"),
          .currentRecordingId = kMeetingA}},
        {"paused with persistFailed sets only that flag",
         kLinkUpA,
         event(stateEvent(kMeetingA, MeetingStateStatus::paused, false, QStringLiteral("x"), true)),
         {.isRecording = true,
          .isAsrConnected = true,
          .recordingPersistFailed = true,
          .currentRecordingId = kMeetingA}},
        {"the persist flag stays through a recording event",
         kPersistFailedA,
         event(stateEvent(kMeetingA, MeetingStateStatus::recording)),
         {.isRecording = true,
          .isAsrConnected = true,
          .recordingPersistFailed = true,
          .currentRecordingId = kMeetingA}},
        {"the persist flag stays through a paused event",
         kPersistFailedA,
         event(stateEvent(kMeetingA, MeetingStateStatus::paused)),
         {.isRecording = true,
          .isMeetingPaused = true,
          .recordingPersistFailed = true,
          .currentRecordingId = kMeetingA}},
        {"the persist flag stays through a limit event",
         kPersistFailedA,
         event(stateEvent(kMeetingA, MeetingStateStatus::durationLimitApproaching)),
         {.isRecording = true,
          .isAsrConnected = true,
          .recordingPersistFailed = true,
          .degradedMessage = kLimitApproaching,
          .currentRecordingId = kMeetingA}},
        {"ended clears the persist flag and the meeting",
         kPersistFailedA,
         event(stateEvent(kMeetingA, MeetingStateStatus::ended, false)),
         {}},
        {"aborted clears the persist flag and the meeting",
         kPersistFailedA,
         event(stateEvent(kMeetingA, MeetingStateStatus::aborted, false)),
         {}},
        {"markStopped keeps the persist flag",
         kPersistFailedA,
         [](MeetingController& c, FakeApiPort&) { c.markStopped(); },
         {.isAsrConnected = true, .recordingPersistFailed = true}},
        {"a link-less recording while connecting shows no banner",
         kNothing,
         event(stateEvent(std::nullopt, MeetingStateStatus::recording, false)),
         {.isRecording = true}},
        {"a link drop in a live meeting shows the reconnect banner",
         kLiveA,
         event(stateEvent(kMeetingA, MeetingStateStatus::recording, false)),
         {.isRecording = true,
          .isPaused = true,
          .degradedMessage = kReconnecting,
          .currentRecordingId = kMeetingA}},
        {"a link drop with the core's text shows that text",
         kLinkUpA,
         event(
             stateEvent(kMeetingA, MeetingStateStatus::recording, false, QStringLiteral("网络波动，重连中"))),
         {.isRecording = true,
          .isPaused = true,
          .degradedMessage = QStringLiteral("网络波动，重连中"),
          .currentRecordingId = kMeetingA}},
        {"the link back ends the banner",
         kLinkDropA,
         event(stateEvent(kMeetingA, MeetingStateStatus::recording)),
         {.isRecording = true, .isAsrConnected = true, .currentRecordingId = kMeetingA}},
        {"ten minutes before the limit",
         kLinkDropA,
         event(stateEvent(kMeetingA, MeetingStateStatus::durationLimitApproaching, false)),
         {.isRecording = true, .degradedMessage = kLimitApproaching, .currentRecordingId = kMeetingA}},
        {"the limit reached",
         kLinkUpA,
         event(stateEvent(kMeetingA, MeetingStateStatus::durationLimitReached)),
         {.isRecording = true,
          .isAsrConnected = true,
          .degradedMessage = kLimitReached,
          .currentRecordingId = kMeetingA}},
        {"the automatic end failed",
         kLinkUpA,
         event(stateEvent(kMeetingA, MeetingStateStatus::recording, false, kAutoEndFailed)),
         {.isRecording = true,
          .isPaused = true,
          .degradedMessage = kAutoEndFailed,
          .currentRecordingId = kMeetingA}},
        {"generating ends the recording and keeps the meeting",
         kLinkDropA,
         event(stateEvent(kMeetingA, MeetingStateStatus::generating, false)),
         {.currentRecordingId = kMeetingA}},
        {"a paused event keeps the microphone muted",
         kMutedA,
         event(stateEvent(kMeetingA, MeetingStateStatus::paused)),
         {.isRecording = true, .isMeetingPaused = true, .isMicMuted = true, .currentRecordingId = kMeetingA}},
        {"ended unmutes",
         kMutedA,
         event(stateEvent(kMeetingA, MeetingStateStatus::ended)),
         {.isAsrConnected = true}},
        {"markPaused on a reconnecting meeting",
         kLinkDropA,
         [](MeetingController& c, FakeApiPort&) { c.markPaused(kMeetingA); },
         {.isRecording = true, .isMeetingPaused = true, .currentRecordingId = kMeetingA}},
        {"resetFlags keeps only the meeting",
         kPersistFailedA,
         [](MeetingController& c, FakeApiPort&) { c.resetFlags(); },
         {.currentRecordingId = kMeetingA}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the controller of the row before, so that each row starts from the empty state.
        // Without it a persist flag or a current id would leak into the next row.
        providers->invalidateUserScope();
        c.setup(controller(), *fake);
        c.act(controller(), *fake);
        // Compared as text, so that a failure prints both states field by field. This covers the
        // whole state only as long as toText names every field, which a test below pins down.
        EXPECT_EQ(state().toText(), c.expected.toText());
    }
}

// A gap is remembered in two places: the live flag, which an ended event clears, and a record per
// meeting behind recordingHadGap, which lasts until the user scope is dropped.
TEST_F(MeetingControllerTest, ARecordingsGapIsKeptPastTheEndForThatMeetingUntilTheUserGoes)
{
    kPersistFailedA(controller(), *fake);
    fake->on(&ApiPort::meetingStateStream).add(stateEvent(kMeetingA, MeetingStateStatus::ended, false));
    drainEvents();
    EXPECT_FALSE(state().recordingPersistFailed) << "the live flag ends with the meeting";
    EXPECT_TRUE(controller().recordingHadGap(kMeetingA));

    // The next meeting stored all of its audio; a failure of another meeting is not heard.
    controller().markStarted(kMeetingB);
    // The failure names A while B is current, so it is ignored. Were it applied, the gap would be
    // booked on B and the check on B below would fail.
    fake->on(&ApiPort::meetingStateStream)
        .add(stateEvent(kMeetingA, MeetingStateStatus::recording, true, std::nullopt, true));
    drainEvents();
    controller().markStopped();
    EXPECT_FALSE(controller().recordingHadGap(kMeetingB));
    EXPECT_TRUE(controller().recordingHadGap(kMeetingA));

    providers->invalidateUserScope();
    EXPECT_FALSE(controller().recordingHadGap(kMeetingA)) << "another user does not inherit it";
}

// Empty optionals print as null and texts print without quotes. The table test compares states
// through this form, so a field missing here would go unnoticed there.
TEST_F(MeetingControllerTest, TheTextFormNamesEveryField)
{
    EXPECT_EQ(MeetingViewState{}.toText(),
              QStringLiteral("MeetingViewState(isRecording: false, isAsrConnected: false, isPaused: false, "
                             "isMeetingPaused: false, isMicMuted: false, recordingPersistFailed: false, "
                             "degradedMessage: null, currentRecordingId: null)"));
    const MeetingViewState live{
        .isRecording = true, .degradedMessage = kReconnecting, .currentRecordingId = kMeetingA};
    EXPECT_TRUE(live.toText().endsWith(
        QStringLiteral("degradedMessage: 转写已暂停，正在重连, currentRecordingId: m-a)")));
}

// Events go straight into onMeetingState. The watcher runs while a state is being published, so
// what the messenger shows at that moment tells whether the state or the notice came first.
TEST_F(MeetingControllerTest, TheLimitNoticesShowOnTheHostAroundThePublishedState)
{
    auto window = themedWindow(900, 600);
    kit::registerAppHost(window.get());
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    controller().markStarted(kMeetingA);
    // What the host shows at the moment each new state is published.
    QStringList shownAtPublish;
    // "-" stands for no notice. The watch begins after markStarted and adds no entry by itself, so
    // the first entry belongs to the limit event.
    auto published = providers->watch(shared::meetingControllerProvider, [&](const MeetingViewState&) {
        shownAtPublish << (messenger->current() ? messenger->current()->message() : QStringLiteral("-"));
    });

    // The limit: the state first, then the notice.
    controller().onMeetingState(stateEvent(kMeetingA, MeetingStateStatus::durationLimitReached));
    EXPECT_EQ(shownAtPublish, QStringList{QStringLiteral("-")});
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->message(), kLimitReached);
    EXPECT_EQ(messenger->current()->type(), kit::AppSnackBarType::info);
    saveScreen(window.get(), QStringLiteral("meeting-duration-limit-reached"));
    // Hidden, so that the next entry cannot be the old notice.
    messenger->hideCurrent();

    // The automatic end failed: the notice first, then the state.
    controller().onMeetingState(stateEvent(kMeetingA, MeetingStateStatus::recording, false, kAutoEndFailed));
    EXPECT_EQ(shownAtPublish, (QStringList{QStringLiteral("-"), kAutoEndFailed}));
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->type(), kit::AppSnackBarType::info);
    saveScreen(window.get(), QStringLiteral("meeting-auto-end-failed"));

    // A link drop with any other text shows no notice.
    messenger->hideCurrent();
    controller().onMeetingState(
        stateEvent(kMeetingA, MeetingStateStatus::recording, false, QStringLiteral("断线")));
    EXPECT_EQ(messenger->current(), nullptr);
    // The window dies with the body, and the next test needs to find no host registered.
    kit::registerAppHost(nullptr);
}

TEST_F(MeetingControllerTest, WithoutAHostTheLimitNoticesAreConsoleLinesOnly)
{
    LogCapture log;
    controller().markStarted(kMeetingA);
    controller().onMeetingState(stateEvent(kMeetingA, MeetingStateStatus::durationLimitReached));
    EXPECT_EQ(state().degradedMessage, kLimitReached) << "the state is published all the same";
    controller().onMeetingState(stateEvent(kMeetingA, MeetingStateStatus::recording, false, kAutoEndFailed));
    EXPECT_EQ(state().degradedMessage, kAutoEndFailed);
    // The console-only records have level 0; logged lines have levels 500 to 1000.
    QStringList consoleOnly;
    for (const auto& record : log.records()) {
        if (record.level == 0) {
            consoleOnly << LogCapture::lineOf(record);
        }
    }
    // One line for each notice that could not be shown, in the order of the events.
    EXPECT_EQ(consoleOnly,
              (QStringList{
                  QStringLiteral("meeting: #208 durationLimitReached snackbar 未发出：root messenger 未挂载"),
                  QStringLiteral("meeting: #208 autoEndFailed snackbar 未发出：root messenger 未挂载")}));
}

TEST_F(MeetingControllerTest, OnlyItemsAfterItsCreationApplyAndARebuiltStreamIsHeard)
{
    auto& states = fake->on(&ApiPort::meetingStateStream);
    // Reading the shared stream first has it running before any controller exists. The check on
    // lastItem proves that the item really arrived; otherwise its absence from the controller's
    // state would mean nothing.
    const auto shared = providers->read(core::meetingStateStreamProvider);
    states.add(stateEvent(std::nullopt, MeetingStateStatus::recording));
    ASSERT_TRUE(shared.lastItem().has_value());

    // The first call builds the controller. Its address is kept to tell later whether it is still
    // the same object.
    MeetingController* first = &controller();
    EXPECT_EQ(state(), MeetingViewState{}) << "an item from before the controller was applied";
    states.add(stateEvent(std::nullopt, MeetingStateStatus::paused));
    EXPECT_TRUE(state().isMeetingPaused);
    controller().markStarted(kMeetingA);

    // The core ends the stream; the provider opens a new one and the same controller hears it.
    states.end();
    // The first opening came with the read of the shared stream, so the reopened one makes two.
    ASSERT_TRUE(runUntil([&] { return states.openCount() == 2u; }));
    drainEvents();
    EXPECT_EQ(&controller(), first) << "the controller was discarded with the stream";
    EXPECT_EQ(state().currentRecordingId, kMeetingA);
    // Besides showing its banner, the limit event ends the paused state that was set before the
    // stream was reopened.
    states.add(stateEvent(kMeetingA, MeetingStateStatus::durationLimitApproaching));
    EXPECT_EQ(state().degradedMessage, kLimitApproaching);
    EXPECT_FALSE(state().isMeetingPaused);

    // Error items of the stream change nothing.
    const MeetingViewState before = state();
    states.error(QStringLiteral("recogniser lost"));
    EXPECT_EQ(state(), before);
}
