// The live page: which view the fields show, the status bar, control bar and paused overlay over
// the controller's state, the entry cases, the stream listeners and the throttled speakers reload,
// stars, the end failures, and a picture of each state.
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "capture/materials/meeting_materials_panel.h"
#include "core/services/live_stream_service.h"
#include "core/usage_fake_core.h"
#include "meeting_page_test_support.h"
#include "shared/live/meeting_controller.h"
#include "shared/speakers/speakers_controller.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;
using capture::MeetingPageFields;
using capture::MeetingPageView;
using core::ApiPort;
using core::MeetingStateStatus;

namespace {

// The id also appears spelled out in expected routes such as "/postmeeting/m-live", so a change
// here must be made in those strings too.
const QString kId = QStringLiteral("m-live");

// The parameters put the text before the speaker, while the event takes the speaker first. Each
// event lasts 900 ms: a start of 7000 gives an end of 7900.
core::TranscriptEvent finalEvent(const QString& id, const QString& text, qint32 speaker, qint64 startMs)
{
    return core::TranscriptEvent{core::TranscriptKind::final_, id, speaker, text, startMs, startMs + 900};
}

// Here persistFailed comes before the message, the reverse of the event's own field order, so a
// caller that wants a message must spell out the flag as well.
core::MeetingStateEvent stateOf(std::optional<QString> id, MeetingStateStatus status,
                                bool persistFailed = false, std::optional<QString> message = std::nullopt)
{
    return core::MeetingStateEvent{std::move(id), status, true, std::move(message), persistFailed};
}

// A live page re-attached to a recording meeting.
void openLive(LivePageRig& rig)
{
    // The answer is set before the page opens, because the page asks this while it re-attaches.
    rig.port->on(&ApiPort::isDriverAlive).reply(true);
    // Marking the meeting as started first makes kId the controller's current meeting. The entry
    // below then re-attaches to it; with another id current, the page would call resume instead,
    // as EntryCases shows.
    rig.meetings().markStarted(kId);
    rig.open(shell::ResumeEntry{kId});
    // The id reaches the page's fields after an asynchronous answer, so the helper waits for it. A
    // fatal gtest assertion needs a function that returns void, which is why nothing is handed
    // back.
    ASSERT_TRUE(runUntil([&] { return rig.page() && rig.page()->fields().meetingId == kId; }));
}

// Takes a plain literal so that the checks below stay short. The keys must be Latin-1 text.
bool visible(LivePageRig& rig, const char* key)
{
    return rig.shows(QString::fromLatin1(key));
}

} // namespace

// Checks the choice of view as a plain function, with no page. The fields are changed step by step
// and keep their earlier values, so at the third check both the error and the starting flag are
// set, and the last check leaves the error alone.
TEST(MeetingPageView, ErrorWinsOverStartingWhichWinsOverTheBody)
{
    MeetingPageFields f;
    EXPECT_EQ(capture::meetingPageViewFor(f), MeetingPageView::body);
    f.starting = true;
    EXPECT_EQ(capture::meetingPageViewFor(f), MeetingPageView::starting);
    f.initError = QStringLiteral("x");
    EXPECT_EQ(capture::meetingPageViewFor(f), MeetingPageView::initError);
    f.starting = false;
    EXPECT_EQ(capture::meetingPageViewFor(f), MeetingPageView::initError);
}

// One page serves every row, so state carries over from row to row. Each row therefore sets the
// id, the busy flag and the controller's state again before anything is checked.
TEST(MeetingPage, ControlBarAndOverlayFollowIdBusyRecordingAndPaused)
{
    LivePageRig rig;
    openLive(rig);
    struct Case {
        bool id, busy, recording, paused;
        bool bar, mic, overlay;
    };
    // The expected columns follow three rules: the bar needs an id and no busy flag; the
    // microphone and pause buttons also need a running, unpaused recording; the overlay needs the
    // bar's conditions plus a paused recording. Row five has an id but no recording, so it keeps
    // the bar and loses the buttons.
    const std::vector<Case> cases{
        {true, false, true, false, true, true, false},   {true, true, true, false, false, false, false},
        {true, false, true, true, true, false, true},    {true, true, true, true, false, false, false},
        {true, false, false, false, true, false, false}, {false, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << c.busy << c.recording << c.paused);
        // The id and the busy flag belong to the page's fields and are written directly, with no
        // call to the core. Recording and paused come from the meeting controller and are set
        // through it below.
        rig.page()->update([&](MeetingPageFields& f) {
            f.meetingId = c.id ? std::optional(kId) : std::nullopt;
            f.busy = c.busy;
        });
        // Paused counts only together with recording. The last row follows a stopped one, so
        // markRecording must also bring the controller back from the stopped state.
        if (c.recording) {
            c.paused ? rig.meetings().markPaused(kId) : rig.meetings().markRecording(kId);
        } else {
            rig.meetings().markStopped();
        }
        drainEvents();
        EXPECT_EQ(visible(rig, "meeting-end-btn"), c.bar);
        EXPECT_EQ(visible(rig, "meeting-mic-btn"), c.mic);
        EXPECT_EQ(visible(rig, "meeting-pause-btn"), c.mic);
        EXPECT_EQ(visible(rig, "meeting-paused-overlay"), c.overlay);
        // The status bar follows the controller and ignores the page's id and busy flag. In the
        // last row the page has no id and no control bar, yet the recording indicator is still
        // expected.
        EXPECT_EQ(visible(rig, "meeting-recording-indicator"), c.recording && !c.paused);
        EXPECT_EQ(visible(rig, "meeting-paused-status"), c.recording && c.paused);
        // The speech service's link is a state of a running meeting only.
        EXPECT_EQ(visible(rig, "meeting-asr-status"), c.recording);
        EXPECT_EQ(visible(rig, "meeting-asr-dot"), c.recording);
    }
}

TEST(MeetingPage, StatusBarShowsTheDegradedMessageOnlyWhileNotPaused)
{
    LivePageRig rig;
    openLive(rig);
    const QString limit = QStringLiteral("会议已接近 5 小时上限");
    // The event goes through the core's stream into the controller, and the page draws from the
    // controller's state. The meeting is still running here, so the message belongs in the bar.
    rig.port->on(&ApiPort::meetingStateStream)
        .add(stateOf(kId, MeetingStateStatus::durationLimitApproaching, false, limit));
    drainEvents();
    EXPECT_TRUE(visible(rig, "meeting-degraded-bar"));
    EXPECT_EQ(rig.labelText(QStringLiteral("meeting-asr-status")), QStringLiteral("ASR 重连中"));
    // The expected text is read from the controller's state and not from the event, so the check
    // is that the page shows what the controller holds, whatever wording that is.
    const std::optional<QString> notice = rig.meetings().state().degradedMessage;
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(rig.labelText(QStringLiteral("meeting-degraded-text")), *notice);
    saveScreen(rig.window.get(), QStringLiteral("meeting-degraded"));

    // The paused event carries the same text as the one before, so the bar has to go because of
    // the new status and not because the message is missing.
    rig.port->on(&ApiPort::meetingStateStream).add(stateOf(kId, MeetingStateStatus::paused, false, limit));
    drainEvents();
    EXPECT_FALSE(visible(rig, "meeting-degraded-bar"));
    EXPECT_EQ(rig.labelText(QStringLiteral("meeting-asr-status")), QStringLiteral("ASR 已连接"));
    // The overlay shows the controller's message if there is one and a fixed sentence otherwise.
    // Either outcome passes, as long as the page and the controller agree.
    EXPECT_EQ(rig.labelText(QStringLiteral("meeting-paused-message")),
              rig.meetings().state().degradedMessage.value_or(QStringLiteral("会议已暂停")));
    EXPECT_TRUE(visible(rig, "meeting-paused-overlay"));
    saveScreen(rig.window.get(), QStringLiteral("meeting-paused"));
}

TEST(MeetingPage, AudioThatCannotBeStoredIsSaidInWordsUntilTheMeetingEnds)
{
    LivePageRig rig;
    openLive(rig);
    EXPECT_FALSE(visible(rig, "meeting-unsaved-bar"));
    // The status is plain recording, so what raises the bar is the persistFailed flag. The later
    // event leaves that flag at its default of false, and the bar must stay even so.
    rig.port->on(&ApiPort::meetingStateStream).add(stateOf(kId, MeetingStateStatus::recording, true));
    drainEvents();
    ASSERT_TRUE(visible(rig, "meeting-unsaved-bar"));
    EXPECT_EQ(rig.labelText(QStringLiteral("meeting-unsaved-text")),
              QStringLiteral("录音未能写入磁盘，会议仍在继续，录音将有缺口"));
    saveScreen(rig.window.get(), QStringLiteral("meeting-audio-unsaved"));

    // A later state of the meeting does not hide it: the recording has a gap whatever follows.
    rig.port->on(&ApiPort::meetingStateStream).add(stateOf(kId, MeetingStateStatus::recording));
    drainEvents();
    EXPECT_TRUE(visible(rig, "meeting-unsaved-bar"));
}

TEST(MeetingPage, TheMicrophoneLabelFlipsAtOnceAndBackOnFailure)
{
    LivePageRig rig;
    openLive(rig);
    // Holding the call keeps it unanswered, so the label read after the click is the one the page
    // set by itself, before the core has said anything.
    auto& mic = rig.port->on(&ApiPort::setMicMuted).hold();
    rig.find<QPushButton>(QStringLiteral("meeting-mic-btn"))->click();
    drainEvents();
    EXPECT_EQ(rig.find<QPushButton>(QStringLiteral("meeting-mic-btn"))->text(), QStringLiteral("已静音"));
    // The call does not throw here: it answers false, and the page must treat that as a failure
    // and take the label back.
    mic.release(0, false);
    ASSERT_TRUE(rig.port->settle());
    EXPECT_EQ(rig.find<QPushButton>(QStringLiteral("meeting-mic-btn"))->text(), QStringLiteral("麦克风"));
}

// Each block builds its own rig, so transcripts, call counts and logs start fresh for every kind
// of entry.
TEST(MeetingPage, EntryCases)
{
    {
        SCOPED_TRACE("a pre-meeting entry is refused");
        LivePageRig rig;
        rig.open(shell::PreMeetingEntry{QStringLiteral("d-1")});
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().initError.has_value(); }));
        EXPECT_EQ(rig.labelText(QStringLiteral("meeting-init-error-text")),
                  QStringLiteral("会议入口参数错误"));
        // A refused entry must leave the controller untouched: no recording id may appear.
        EXPECT_FALSE(rig.meetings().state().currentRecordingId.has_value());
        saveScreen(rig.window.get(), QStringLiteral("meeting-init-error"));
    }
    {
        SCOPED_TRACE(
            "the current meeting is re-attached without a reset; isDriverAlive failing counts as alive");
        LivePageRig rig;
        rig.port->on(&ApiPort::isDriverAlive).fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("gone"));
        rig.meetings().markStarted(kId);
        // The draft is planted before the page opens. A reset would drop it, so finding it
        // afterwards shows that re-attaching kept the transcript.
        rig.providers->notifier(capture::liveTranscriptProvider)
            .applyDraftEvent(core::TranscriptEvent{core::TranscriptKind::draft, QStringLiteral("d1"), 0,
                                                   QStringLiteral("kept"), 0, 1});
        rig.open(shell::ResumeEntry{kId});
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().meetingId == kId; }));
        EXPECT_EQ(rig.port->on(&ApiPort::resume).callCount(), 0u);
        // The log line proves that the failing path was really taken. Without it the test could
        // pass although the question was never asked.
        EXPECT_EQ(rig.logs.filter(QStringLiteral("isDriverAlive failed, assume alive")).size(), 1);
        EXPECT_EQ(rig.providers->read(capture::liveTranscriptProvider).drafts.size(), 1);
        // Keeping the drafts does not replace reading the stored finals: re-attaching asks the
        // core for them once.
        EXPECT_EQ(rig.port->on(&ApiPort::getFinalSegments).callCount(), 1u);
    }
    {
        SCOPED_TRACE("re-attached, a draft whose final is stored goes with the stored finals");
        LivePageRig rig;
        rig.port->on(&ApiPort::isDriverAlive).reply(true);
        // The stored segment shares the id d1 with the first draft while their texts differ, so
        // the two have to be matched by id. Draft d2 has no stored final and must survive.
        core::SegmentRecord finished;
        finished.segmentId = QStringLiteral("d1");
        finished.text = QStringLiteral("说完的一句。");
        rig.port->on(&ApiPort::getFinalSegments).reply(QList<core::SegmentRecord>{finished});
        rig.meetings().markStarted(kId);
        auto& transcript = rig.providers->notifier(capture::liveTranscriptProvider);
        transcript.applyDraftEvent(core::TranscriptEvent{core::TranscriptKind::draft, QStringLiteral("d1"), 0,
                                                         QStringLiteral("说完的"), 0, 1});
        transcript.applyDraftEvent(core::TranscriptEvent{core::TranscriptKind::draft, QStringLiteral("d2"), 0,
                                                         QStringLiteral("正在说"), 2, 3});
        rig.open(shell::ResumeEntry{kId});
        // The stored finals arrive after the page has opened. The drafts are read once the final
        // is in, because before that d1 would rightly still be there.
        ASSERT_TRUE(runUntil(
            [&] { return rig.providers->read(capture::liveTranscriptProvider).finals.size() == 1; }));
        const capture::TranscriptViewState live = rig.providers->read(capture::liveTranscriptProvider);
        ASSERT_EQ(live.drafts.size(), 1);
        EXPECT_EQ(live.drafts.front().segmentId, QStringLiteral("d2"));
    }
    {
        SCOPED_TRACE("another meeting is resumed after a reset");
        LivePageRig rig;
        // The controller's current meeting differs from the one in the entry, which is what sends
        // the page down the resume path.
        rig.meetings().markStarted(QStringLiteral("m-other"));
        // This old final is the mark for the reset: it belongs to the other meeting, and an empty
        // list at the end shows that it was cleared.
        rig.providers->notifier(capture::liveTranscriptProvider)
            .applyFinalEvent(finalEvent("s1", "old", 0, 0));
        rig.open(shell::ResumeEntry{kId});
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().meetingId == kId; }));
        EXPECT_EQ(rig.port->on(&ApiPort::resume).callCount(), 1u);
        EXPECT_EQ(rig.providers->read(capture::liveTranscriptProvider).finals.size(), 0);
    }
}

TEST(MeetingPage, AFailedResumeLeavesForTheMeetingsAtOnceWhileTheirListReloads)
{
    LivePageRig rig;
    rig.port->on(&ApiPort::resume).fail(QStringLiteral("MEETING_NOT_FOUND"), QStringLiteral("会议不存在"));
    // The list is held until after the route has been checked. If the page waited for the list
    // before leaving, the location would not change and runUntil would fail.
    auto& listing = rig.port->on(&ApiPort::listMeetings).hold();
    // The count is taken before the page opens, so reads made earlier are not mistaken for the
    // reload.
    const std::size_t listed = listing.callCount();
    rig.open(shell::ResumeEntry{kId});
    ASSERT_TRUE(runUntil([&] { return rig.router->location() == shell::locations::meetings; }))
        << "the page does not wait for the list";
    EXPECT_GT(listing.callCount(), listed) << "the list reloads meanwhile";
    EXPECT_GT(listing.heldCount(), 0u);
    EXPECT_EQ(rig.snackText(), QStringLiteral("会议不存在"));
    // The number of waiting reads is not fixed, so they are answered until none is left. Index 0
    // is used each time because an answered call leaves the held list.
    while (listing.heldCount() > 0) {
        listing.release(0, QList<core::MeetingSummary>{});
    }
    ASSERT_TRUE(rig.port->settle());
    // The late answer must not move the user again.
    EXPECT_EQ(rig.router->location(), shell::locations::meetings);
}

// The page is opened as a return to a paused meeting, and the last event seen on the state stream
// decides where it leads: it stays, or it goes on to the minutes or the import.
TEST(MeetingPage, PausedReturnFollowsTheLastStateEvent)
{
    struct Case {
        const char* name;
        std::optional<core::MeetingStateEvent> last;
        QString location;
        bool paused;
    };
    // In the third row the status says recording, but persistFailed is set. Such an event does not
    // count as proof that the meeting runs again, so the page stays and the controller remains
    // paused.
    const std::vector<Case> cases{
        {"no event: paused", std::nullopt, QStringLiteral("/meeting"), true},
        {"ended: post-meeting", stateOf(kId, MeetingStateStatus::ended),
         QStringLiteral("/postmeeting/m-live"), false},
        {"persist placeholder stays paused", stateOf(kId, MeetingStateStatus::recording, true),
         QStringLiteral("/meeting"), true},
        {"importing", stateOf(kId, MeetingStateStatus::importing), QStringLiteral("/importing"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePageRig rig;
        rig.providers->read(core::meetingStateStreamProvider); // the stream is open before the event
        if (c.last) {
            rig.port->on(&ApiPort::meetingStateStream).add(*c.last);
            // The event must have reached the provider before the page opens, since the page
            // decides by the last state known at that time.
            drainEvents();
        }
        rig.open(shell::PausedReturnEntry{kId});
        ASSERT_TRUE(rig.port->settle());
        EXPECT_EQ(rig.router->location(), c.location);
        EXPECT_EQ(rig.meetings().state().isMeetingPaused, c.paused);
    }
}

TEST(MeetingPage, EndingAMeetingGoesToItsMinutesOnceAndTheListAsksTheCoreOnce)
{
    // The end call's answer and the meeting's "ended" event come in any order, the event also after
    // the list has answered: the page leaves once, and the shared list asks the core once.
    enum class Event { beforeTheAnswer, rightAfterTheAnswer, afterTheListAnswered };
    for (const Event event :
         {Event::beforeTheAnswer, Event::rightAfterTheAnswer, Event::afterTheListAnswered}) {
        SCOPED_TRACE(int(event));
        LivePageRig rig;
        rig.providers->read(core::meetingStateStreamProvider);
        openLive(rig);
        // Lets everything that opening the page started come to an end, so the counts taken below
        // cover the ending alone.
        ASSERT_TRUE(rig.port->settle());
        // The minutes page reads the list for itself right after this call: held, so that only the
        // shared list's reads are counted.
        rig.port->on(&ApiPort::isNoteGenerating).hold();
        auto& ending = rig.port->on(&ApiPort::endFast);
        ending.hold();
        auto& states = rig.port->on(&ApiPort::meetingStateStream);
        QStringList locations;
        QObject::connect(rig.router.get(), &platform::Router::locationChanged,
                         [&](const QString& location) { locations << location; });
        // Taken after the page has settled and before the click, so the difference at the end
        // counts the reads that ending the meeting causes.
        const auto listed = rig.port->on(&ApiPort::listMeetings).callCount();
        rig.find<QPushButton>(QStringLiteral("meeting-end-btn"))->click();
        // Waits until the end call is really under way. The first case then delivers its event
        // while the page is still waiting for the answer.
        ASSERT_TRUE(runUntil([&] { return ending.heldCount() == 1; }));
        if (event == Event::beforeTheAnswer) {
            states.add(stateOf(kId, MeetingStateStatus::ended));
        }
        ending.release(0);
        // Nothing runs the event loop between the answer and this event, so the page has to deal
        // with both in the same stretch of work.
        if (event == Event::rightAfterTheAnswer) {
            states.add(stateOf(kId, MeetingStateStatus::ended));
        }
        ASSERT_TRUE(rig.port->settle());
        if (event == Event::afterTheListAnswered) {
            states.add(stateOf(kId, MeetingStateStatus::ended));
            ASSERT_TRUE(rig.port->settle());
        }
        // The whole list of moves is compared, not just the final location, so a second change of
        // location would fail here even if it led to the right page.
        EXPECT_EQ(locations, QStringList{QStringLiteral("/postmeeting/m-live")});
        EXPECT_EQ(rig.port->on(&ApiPort::listMeetings).callCount() - listed, 1u);
    }
}

TEST(MeetingPage, TheThirdEndFailureAsksToForceTheEnd)
{
    LivePageRig rig;
    openLive(rig);
    // This makes every end call fail, unlike failOnce, so the count can climb through all four
    // attempts.
    rig.port->on(&ApiPort::endFast).fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("stuck"));
    for (int i = 1; i <= 2; ++i) {
        rig.find<QPushButton>(QStringLiteral("meeting-end-btn"))->click();
        // Waiting for busy to clear matters as much as the count, because the control bar with the
        // end button is hidden while the page is busy.
        ASSERT_TRUE(
            runUntil([&] { return rig.page()->fields().endFailures == i && !rig.page()->fields().busy; }));
        EXPECT_EQ(rig.find(QStringLiteral("app-dialog-cancel")), nullptr);
    }
    // Cancelling the dialog does not start the count again: the fourth failure must ask once more,
    // not wait for three new ones.
    for (int i = 3; i <= 4; ++i) {
        rig.find<QPushButton>(QStringLiteral("meeting-end-btn"))->click();
        // The count is checked without the busy flag here, unlike in the loop above, and the next
        // wait is for the dialog itself.
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().endFailures == i; }));
        ASSERT_TRUE(
            runUntil([&] { return rig.find<QPushButton>(QStringLiteral("app-dialog-cancel")) != nullptr; }));
        if (i == 3) {
            saveScreen(rig.window.get(), QStringLiteral("meeting-force-end"));
        }
        rig.find<QPushButton>(QStringLiteral("app-dialog-cancel"))->click();
        ASSERT_TRUE(rig.port->settle());
    }
    // Both dialogs were cancelled, so the meeting must not have been aborted behind the user's
    // back.
    EXPECT_EQ(rig.port->on(&ApiPort::markAborted).callCount(), 0u);
}

TEST(MeetingPage, FinalsReloadSpeakersAtMostEveryThreeSecondsAndOnceAfterTheLast)
{
    LivePageRig rig;
    openLive(rig);
    ASSERT_TRUE(rig.port->settle());
    // Opening the page may read the speakers as well, so the steps count from this point.
    const std::size_t before = rig.port->on(&ApiPort::getSpeakers).callCount();
    auto& transcript = rig.port->on(&ApiPort::transcriptStream);
    struct Step {
        qint64 advanceMs;
        bool final;
        std::size_t reloads;
    };
    // At 0 the first final reloads; 1 s and 2.9 s later nothing; at 3 s again. The finals of the
    // last window are read once more when it closes, and then nothing more comes.
    const std::vector<Step> steps{{0, true, 1},    {1000, true, 1},  {1900, true, 1},  {100, true, 2},
                                  {1000, true, 2}, {2000, false, 3}, {3000, false, 3}, {6000, false, 3}};
    int n = 0;
    for (const Step& s : steps) {
        // The clock moves first, so a final added in this step arrives at the new time.
        rig.clock->advance(s.advanceMs);
        if (s.final) {
            transcript.add(finalEvent(QStringLiteral("f%1").arg(n++), QStringLiteral("文字"), 0, n * 1000));
        }
        drainEvents();
        EXPECT_EQ(rig.port->on(&ApiPort::getSpeakers).callCount() - before, s.reloads)
            << "after " << s.advanceMs << (s.final ? " and a final" : " of silence");
    }
}

TEST(MeetingPage, AnEndedEventOfThisMeetingLeadsToThePostMeetingPage)
{
    LivePageRig rig;
    openLive(rig);
    // An ended event for another meeting comes first and must be ignored, which shows that the
    // page compares the id and not just the status.
    rig.port->on(&ApiPort::meetingStateStream)
        .add(stateOf(QStringLiteral("m-other"), MeetingStateStatus::ended));
    drainEvents();
    EXPECT_EQ(rig.router->location(), QStringLiteral("/meeting"));
    // An aborted meeting leads to the same page as one that ended normally.
    rig.port->on(&ApiPort::meetingStateStream).add(stateOf(kId, MeetingStateStatus::aborted));
    ASSERT_TRUE(runUntil([&] { return rig.router->location() == QStringLiteral("/postmeeting/m-live"); }));
}

TEST(MeetingPage, StarsRestoreWhatTheCoreLastConfirmed)
{
    LivePageRig rig;
    test::FakeDirectCore usage;
    // The 7 given here is what the recorded calls show as "api#7", the text that the counter below
    // looks for. The callback does nothing.
    core::setCoreApiHandle(core::QuastelApi(7, 0, [](const void*) {}));
    openLive(rig);
    auto& transcript = rig.providers->notifier(capture::liveTranscriptProvider);
    transcript.applyFinalEvent(finalEvent(QStringLiteral("s1"), QStringLiteral("要点"), 0, 0));
    // Matches the whole text of the recorded call, arguments included, so a change to the event's
    // name or arguments makes the count drop to zero.
    auto starredEvents = [&] {
        return usage.calls.filter(QStringLiteral("telemetryTrack(api#7, transcript_starred, [], 1)")).size();
    };
    // Reads the first final, so at least one must exist. The event applied above provides it.
    auto isKey = [&] { return rig.providers->read(capture::liveTranscriptProvider).finals.at(0).isKey; };

    // Two quick clicks whose calls both fail end unstarred, as the core has it.
    auto& keyed = rig.port->on(&ApiPort::setSegmentKeyed).hold();
    QPointer<capture::MeetingPage> page(rig.page());
    // Both toggles start before any answer arrives. The first sets the star and the second takes
    // it away, working from a value that the core has not confirmed.
    platform::detach(QStringLiteral("t"), capture::toggleSegmentKey(page, QStringLiteral("s1")));
    platform::detach(QStringLiteral("t"), capture::toggleSegmentKey(page, QStringLiteral("s1")));
    // Both calls must be out together. The second click does not wait for the first one's answer.
    ASSERT_TRUE(runUntil([&] { return keyed.callCount() == 2u; }));
    keyed.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    drainEvents();
    EXPECT_FALSE(isKey()); // the second click's value stays while it waits
    // Index 0 now means the second click's call, because the first has already been released.
    keyed.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    drainEvents();
    // Before the second click the star was on, but only through the first click, which failed.
    // Going back to that value would leave the segment starred, so the page must return to what
    // the core last confirmed.
    EXPECT_FALSE(isKey());
    EXPECT_EQ(rig.snackText(), QStringLiteral("标记保存失败，请重试"));
    EXPECT_EQ(starredEvents(), 0); // failed calls send no usage event

    // One click that succeeds stays, and is counted once; unstarring is counted the same way.
    rig.port->on(&ApiPort::setSegmentKeyed).reply();
    platform::detach(QStringLiteral("t"), capture::toggleSegmentKey(page, QStringLiteral("s1")));
    ASSERT_TRUE(rig.port->settle());
    EXPECT_TRUE(isKey());
    EXPECT_EQ(starredEvents(), 1);
    platform::detach(QStringLiteral("t"), capture::toggleSegmentKey(page, QStringLiteral("s1")));
    ASSERT_TRUE(rig.port->settle());
    platform::detach(QStringLiteral("t"), capture::toggleSegmentKey(page, QStringLiteral("s1")));
    ASSERT_TRUE(rig.port->settle());
    EXPECT_TRUE(isKey());
    // The three successful toggles are star, unstar and star again, which gives three events and a
    // segment that ends up starred.
    EXPECT_EQ(starredEvents(), 3);

    // Without a live meeting nothing changes.
    rig.meetings().markStopped();
    platform::detach(QStringLiteral("t"), capture::toggleSegmentKey(page, QStringLiteral("s1")));
    ASSERT_TRUE(rig.port->settle());
    EXPECT_TRUE(isKey());
    // The skipped toggle leaves a log line, and the unchanged count below shows that it sends no
    // usage event either.
    EXPECT_EQ(rig.logs.filter(QStringLiteral("星标跳过")).size(), 1);
    EXPECT_EQ(starredEvents(), 3);
}

TEST(MeetingPage, TheSideColumnHoldsTheMeetingsMaterialsOnceItsIdIsKnown)
{
    LivePageRig rig;
    rig.port->on(&ApiPort::listMaterials).reply(QList<core::MaterialRecord>{});
    // Holding this answer stops the page between opening and knowing its meeting id, so the side
    // column can be looked at in that state.
    auto& alive = rig.port->on(&ApiPort::isDriverAlive).hold();
    rig.meetings().markStarted(kId);
    rig.open(shell::ResumeEntry{kId});
    ASSERT_TRUE(runUntil([&] { return alive.callCount() == 1u; }));
    // No meeting id yet: the speakers alone.
    EXPECT_EQ(rig.find<QWidget>(QStringLiteral("meeting-material-") + kId), nullptr);
    EXPECT_NE(rig.find<QWidget>(QStringLiteral("meeting-speakers-panel")), nullptr);

    alive.release(0, true);
    ASSERT_TRUE(runUntil([&] { return rig.page()->fields().meetingId == kId; }));
    ASSERT_TRUE(runUntil([&] { return rig.shows(QStringLiteral("meeting-material-") + kId); }));
    auto* side = rig.find<capture::MeetingSidePanel>(QStringLiteral("meeting-side-panel"));
    ASSERT_NE(side, nullptr);
    auto* speakers = rig.find<QWidget>(QStringLiteral("meeting-speakers-panel"));
    ASSERT_NE(speakers, nullptr);
    // The speakers panel must be inside the side column after the materials have come in, next to
    // them and still visible.
    EXPECT_TRUE(side->isAncestorOf(speakers));
    EXPECT_TRUE(speakers->isVisible());

    // Ctrl+V with nothing to paste stays quiet; the panel's paste button says so.
    QGuiApplication::clipboard()->clear();
    pressShortcut(rig.page(), QKeySequence::Paste);
    // Everything is allowed to finish before the message is read, so a late one would be caught as
    // well.
    ASSERT_TRUE(rig.port->settle());
    EXPECT_EQ(rig.snackText(), QString());
    click(rig.find<QWidget>(QStringLiteral("meeting-material-paste")));
    ASSERT_TRUE(runUntil([&] { return !rig.snackText().isEmpty(); }));
    EXPECT_EQ(rig.snackText(), QStringLiteral("剪贴板中没有图片"));
}

TEST(MeetingPage, SpeakersPanelKeepsTypedTextAndSavesTrimmedLabels)
{
    LivePageRig rig;
    openLive(rig);
    auto& speakers = rig.providers->notifier(shared::speakersProvider);
    // With a single speaker no hint is shown. It appears once the second speaker is set below.
    speakers.setSpeakers({{0, std::nullopt}});
    drainEvents();
    EXPECT_FALSE(rig.shows(QStringLiteral("meeting-speakers-hint")));
    auto* field = rig.find<QLineEdit>(QStringLiteral("speaker-label-0-input"));
    ASSERT_NE(field, nullptr);
    // The text is put in the field but not saved, so it lives in the widget alone. The next list
    // still has no label for speaker 0 and must not wipe it.
    field->setText(QStringLiteral("王"));
    speakers.setSpeakers({{0, std::nullopt}, {1, QStringLiteral("李总")}});
    drainEvents();
    EXPECT_TRUE(rig.shows(QStringLiteral("meeting-speakers-hint")));
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("speaker-label-0-input"))->text(), QStringLiteral("王"));

    // A label of spaces clears.
    rig.find<QLineEdit>(QStringLiteral("speaker-label-0-input"))->setText(QStringLiteral("   "));
    rig.find<QAbstractButton>(QStringLiteral("speaker-label-0-save"))->click();
    ASSERT_TRUE(rig.port->settle());
    // Element 2 of the recorded arguments is the label. Spaces are trimmed to nothing, and that is
    // sent as no label at all, not as an empty string.
    EXPECT_EQ(std::get<2>(rig.port->on(&ApiPort::labelSpeaker).lastCall()), std::nullopt);

    // A failed deletion changes nothing; a good one shows the field again, empty.
    rig.port->on(&ApiPort::labelSpeaker).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"));
    rig.find<QAbstractButton>(QStringLiteral("speaker-label-1-delete"))->click();
    ASSERT_TRUE(rig.port->settle());
    // The delete button belongs to a labelled speaker. Seeing it still there shows that the label
    // was kept after the failure.
    EXPECT_TRUE(rig.shows(QStringLiteral("speaker-label-1-delete")));
    rig.find<QAbstractButton>(QStringLiteral("speaker-label-1-delete"))->click();
    ASSERT_TRUE(rig.port->settle());
    ASSERT_NE(rig.find<QLineEdit>(QStringLiteral("speaker-label-1-input")), nullptr);
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("speaker-label-1-input"))->text(), QString());

    // A speaker that left loses its field after the frame.
    speakers.setSpeakers({{1, std::nullopt}});
    drainEvents();
    EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("speaker-label-0-input")), nullptr);
}

// The list of speakers is changed under a field in use. The widget, its focus, its text and its
// cursor position must all survive each change.
TEST(MeetingPage, ANewSpeakerLeavesTheFieldBeingTypedInAsItWas)
{
    LivePageRig rig;
    openLive(rig);
    auto& speakers = rig.providers->notifier(shared::speakersProvider);
    speakers.setSpeakers({{0, std::nullopt}, {1, std::nullopt}});
    drainEvents();
    auto* field = rig.find<QLineEdit>(QStringLiteral("speaker-label-1-input"));
    ASSERT_NE(field, nullptr);
    // Qt gives keyboard focus to a widget in the active window, so the window is activated before
    // the field asks for focus.
    rig.window->activateWindow();
    field->setFocus(Qt::MouseFocusReason);
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // What the user types goes wherever the keyboard focus is.
    const auto type = [](const QString& text) {
        QWidget* focused = QApplication::focusWidget();
        // If the focus has been lost, the text goes nowhere, and the checks of the field's text
        // fail.
        if (focused) {
            pressKey(focused, Qt::Key_A, text);
        }
    };
    type(QStringLiteral("王"));
    type(QStringLiteral("总"));
    // The cursor is placed between the two characters on purpose. QLineEdit::setText moves it to
    // the end, so rewriting even the same text would show up as position 2 instead of 1.
    field->setCursorPosition(1);

    struct Change {
        const char* what;
        QList<shared::SpeakerEntry> speakers;
    };
    // Speaker 1 stays unlabelled in every row, because its field is the one being typed in. The
    // changes happen around it: one added, one labelled, nothing new, and a different order.
    const QList<Change> changes = {
        {"a new speaker", {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}}},
        {"another one labelled", {{0, QStringLiteral("李总")}, {1, std::nullopt}, {2, std::nullopt}}},
        {"the same list read again", {{0, QStringLiteral("李总")}, {1, std::nullopt}, {2, std::nullopt}}},
        {"a new order", {{2, std::nullopt}, {1, std::nullopt}, {0, QStringLiteral("李总")}}},
    };
    for (const Change& change : changes) {
        speakers.setSpeakers(change.speakers);
        drainEvents();
        // Compares pointers: it must be the same widget, not a new one with the same key and text.
        EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("speaker-label-1-input")), field) << change.what;
        EXPECT_EQ(QApplication::focusWidget(), field) << change.what;
        EXPECT_EQ(field->text(), QStringLiteral("王总")) << change.what;
        EXPECT_EQ(field->cursorPosition(), 1) << change.what;
    }
    // Typing goes on at position 1, between the two characters: 王, then 经理, then 总.
    type(QStringLiteral("经理"));
    EXPECT_EQ(field->text(), QStringLiteral("王经理总"));
    EXPECT_TRUE(rig.shows(QStringLiteral("speaker-label-2-input")));
    EXPECT_TRUE(rig.shows(QStringLiteral("speaker-label-0-delete")));
}

TEST(MeetingPage, TheControlBarCoversNoControlAtAnySizeAndThePausedScrimCoversIt)
{
    struct Materials {
        const char* name;
        bool loadFails;
    };
    // The materials panel shows different controls when its list loads and when it fails, so the
    // layout is checked for both.
    for (const Materials m : {Materials{"with a stored file", false}, Materials{"list not read", true}}) {
        LivePageRig rig;
        core::MaterialRecord stored;
        stored.id = QStringLiteral("mat-1");
        stored.fileName = QStringLiteral("需求评审材料（终版）.docx");
        if (m.loadFails) {
            rig.port->on(&ApiPort::listMaterials).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"));
        } else {
            rig.port->on(&ApiPort::listMaterials).reply({stored});
        }
        // Set before the page opens, so that its first read already brings three speakers, one
        // labelled and two not, and the column is well filled.
        rig.port->on(&ApiPort::getSpeakers)
            .reply({core::SpeakerRecord{0, QStringLiteral("s0"), QStringLiteral("王总")},
                    core::SpeakerRecord{1, QStringLiteral("s1"), std::nullopt},
                    core::SpeakerRecord{2, QStringLiteral("s2"), std::nullopt}});
        openLive(rig);
        // Each outcome has a control that appears once the list has been answered. Waiting for it
        // ensures that the panel is complete before anything is measured.
        const QString control = m.loadFails ? QStringLiteral("meeting-material-loadfailed-retry")
                                            : QStringLiteral("meeting-material-pick");
        ASSERT_TRUE(runUntil([&] { return rig.shows(control); })) << m.name;
        for (const QSize size : {QSize(1024, 600), QSize(1440, 800), QSize(1920, 1080)}) {
            SCOPED_TRACE(testing::Message() << m.name << " at " << size.width() << "x" << size.height());
            rig.window->resize(size);
            drainEvents();
            QWidget* body = rig.find<QWidget>(QStringLiteral("meeting-body"));
            QWidget* bar = rig.find<QWidget>(QStringLiteral("meeting-control-bar"));
            ASSERT_TRUE(bar->isVisible());
            // The controls have different parents, so both rectangles are mapped into the body's
            // coordinates before they are compared.
            const QRect barRect(bar->mapTo(body, QPoint(0, 0)), bar->size());
            ASSERT_TRUE(body->rect().contains(barRect));
            int checked = 0;
            for (QWidget* w : body->findChildren<QWidget*>()) {
                // The retry control is also matched by its name, so it is checked whatever its
                // widget class is.
                const bool isControl = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                       w->objectName() == QStringLiteral("meeting-material-loadfailed-retry");
                // Hidden widgets cannot be covered, and the bar's own buttons lie inside its
                // rectangle by nature, so both are left out.
                if (!isControl || !w->isVisible() || bar->isAncestorOf(w)) {
                    continue;
                }
                ++checked;
                const QRect r(w->mapTo(body, QPoint(0, 0)), w->size());
                EXPECT_FALSE(r.intersects(barRect)) << w->objectName().toStdString() << " is under the bar";
            }
            // Guards against an empty pass: if the search found no controls, the loop would
            // succeed without having compared anything.
            EXPECT_GT(checked, 3);
            if (!m.loadFails) {
                saveScreen(rig.window.get(),
                           QStringLiteral("meeting-controls-%1x%2").arg(size.width()).arg(size.height()));
            }
        }
        // Paused: the scrim lies over the whole body, the bar's end button included.
        rig.meetings().markPaused(kId);
        drainEvents();
        QWidget* body = rig.find<QWidget>(QStringLiteral("meeting-body"));
        QWidget* end = rig.find<QWidget>(QStringLiteral("meeting-end-btn"));
        ASSERT_TRUE(end->isVisible());
        QWidget* overlay = rig.find<QWidget>(QStringLiteral("meeting-paused-scrim"));
        // A covered widget still reports itself as visible, so visibility cannot show what lies on
        // top. childAt returns the child found at the middle of the end button, which must be the
        // scrim or something inside it.
        QWidget* top = body->childAt(end->mapTo(body, end->rect().center()));
        EXPECT_TRUE(top == overlay || overlay->isAncestorOf(top)) << m.name;
    }
}

TEST(MeetingPage, Screens)
{
    {
        LivePageRig rig;
        // The start waits for the hotwords, so holding this call keeps the starting view on screen
        // long enough to be checked and pictured.
        auto& extract = rig.port->on(&ApiPort::hotwordExtract).hold();
        rig.open(shell::AutoStartEntry{{.title = QString(30, QChar(u'会'))}});
        ASSERT_TRUE(runUntil([&] { return rig.shows(QStringLiteral("meeting-starting-indicator")); }));
        EXPECT_EQ(rig.labelText(QStringLiteral("meeting-starting-text")),
                  QStringLiteral("正在理解会议背景，提取专属热词..."));
        saveScreen(rig.window.get(), QStringLiteral("meeting-starting"));
        // An empty answer is enough for the start to go on, and the page then gets its meeting id.
        extract.release(0, {});
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().meetingId.has_value(); }));
    }
    LivePageRig rig;
    rig.port->on(&ApiPort::getSpeakers)
        .reply({core::SpeakerRecord{0, QStringLiteral("s0"), QStringLiteral("王总")},
                core::SpeakerRecord{1, QStringLiteral("s1"), std::nullopt},
                core::SpeakerRecord{2, QStringLiteral("s2"), std::nullopt}});
    openLive(rig);
    ASSERT_TRUE(rig.port->settle());
    // Both panes show their empty notices first, which also proves that the rows counted later
    // come from the events below.
    EXPECT_TRUE(rig.shows(QStringLiteral("final-empty")));
    EXPECT_TRUE(rig.shows(QStringLiteral("draft-empty")));
    auto& transcript = rig.port->on(&ApiPort::transcriptStream);
    const QStringList texts{QStringLiteral("大家好，我们开始今天的周会。"),
                            QStringLiteral("先看一下上周的进度，接口联调已经完成。"),
                            QStringLiteral("测试环境下周一可以交付，性能还需要再压一轮。"),
                            QStringLiteral("好的，那我们把发布时间定在下周五，大家有问题随时提出来。")};
    // The speakers run 0, 1, 2, 0 and the starts are 0, 7, 14 and 21 seconds, so the picture shows
    // a speaker coming back.
    for (int i = 0; i < texts.size(); ++i) {
        transcript.add(finalEvent(QStringLiteral("f%1").arg(i), texts[i], i % 3, i * 7000));
    }
    transcript.add(core::TranscriptEvent{core::TranscriptKind::draft, QStringLiteral("d9"), 0,
                                         QStringLiteral("那个我补充一下"), 30000, 31000});
    // The stream's events must reach the transcript before the star is set, because segment f1
    // does not exist there until then.
    drainEvents();
    rig.providers->notifier(capture::liveTranscriptProvider).setSegmentKey(QStringLiteral("f1"), true);
    drainEvents();
    // The draft is not among these four rows; it has its own pane, checked on the next line.
    EXPECT_EQ(rig.find<QAbstractItemView>(QStringLiteral("final-list"))->model()->rowCount(), 4);
    EXPECT_TRUE(rig.shows(QStringLiteral("draft-d9")));
    rig.clock->advance(300); // past the new rows' highlight
    drainEvents();
    saveScreen(rig.window.get(), QStringLiteral("meeting-live"));
}

TEST(FinalTranscriptPane, FollowsNewRowsUntilTheUserScrollsAway)
{
    // The pane is tested without a page or a core: finals go straight into the provider that it
    // reads from.
    platform::ScopedProviders providers;
    auto window = themedWindow(800, 400);
    auto* layout = new QVBoxLayout(window.get());
    auto* pane = new capture::FinalTranscriptPane({}, window.get());
    layout->addWidget(pane);
    auto& transcript = providers->notifier(capture::liveTranscriptProvider);
    // Sixty rows are far more than a window 400 pixels high can show, so the list is sure to have
    // something to scroll.
    for (int i = 0; i < 60; ++i) {
        transcript.applyFinalEvent(
            finalEvent(QStringLiteral("f%1").arg(i), QStringLiteral("一行转写文字"), 0, i * 1000));
    }
    ASSERT_TRUE(runUntil([&] {
        QScrollBar* bar = pane->listView()->verticalScrollBar();
        // The maximum must be above zero, because in a list without overflow the value and the
        // maximum are both 0 and the check would pass at once.
        return bar->maximum() > 0 && bar->value() == bar->maximum();
    })) << "the first rows jump to the end";

    // The user drags away by more than 100 px: following stops and the button shows.
    QScrollBar* bar = pane->listView()->verticalScrollBar();
    // Pressing and releasing the slider around the change makes it look like a drag by the user,
    // not like the pane's own scrolling to the end.
    bar->setSliderDown(true);
    bar->setValue(0);
    bar->setSliderDown(false);
    drainEvents();
    EXPECT_FALSE(pane->autoFollow());
    EXPECT_TRUE(findByKey(window.get(), QStringLiteral("final-scroll-to-bottom"))->isVisible());
    transcript.applyFinalEvent(finalEvent(QStringLiteral("late"), QStringLiteral("新的一行"), 1, 99000));
    drainEvents();
    EXPECT_EQ(bar->value(), 0) << "no scrolling while not following";

    findByKey<QPushButton>(window.get(), QStringLiteral("final-scroll-to-bottom"))->click();
    // Following is on again as soon as the button is clicked, while the scrolling itself may take
    // a while and is waited for.
    EXPECT_TRUE(pane->autoFollow());
    ASSERT_TRUE(runUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_FALSE(findByKey(window.get(), QStringLiteral("final-scroll-to-bottom"))->isVisible());
}
