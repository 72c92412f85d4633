// The controller lock over the fake port: locked operations one at a time and in the order asked,
// the cancel flag, a throwing body, the operations on the current meeting, the microphone, and the
// controller discarded while operations hold or wait for the lock.
#include "meeting_controller_test_support.h"
#include "platform/async/completer.h"

#include <stdexcept>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;
using core::QsErrorCode;
using core::Result;
using shared::MeetingController;
using shared::MeetingViewState;

namespace {

// A body that holds the lock until `gate` completes, then gives back `value` or fails.
QCoro::Task<int> gatedBody(platform::Completer<> gate, int value, bool fail)
{
    auto awaiter = gate.wait();
    co_await awaiter;
    if (fail) {
        throw std::runtime_error("body failed");
    }
    co_return value;
}

std::function<QCoro::Task<int>()> gated(platform::Completer<> gate, int value = 0, bool fail = false)
{
    return [gate, value, fail] { return gatedBody(gate, value, fail); };
}

QString errorMessage(const Result<void>& result)
{
    return result.isErr() ? result.error().message() : QStringLiteral("Ok");
}

} // namespace

TEST_F(MeetingControllerTest, TwoEndsNeverRunAtTheSameTime)
{
    auto& endFast = fake->on(&ApiPort::endFast).hold();
    controller().markStarted(kMeetingA);
    auto first = watch(controller().endFast(kMeetingA));
    auto second = watch(controller().endFast(kMeetingA));
    drainEvents();
    EXPECT_EQ(endFast.callCount(), 1u);
    EXPECT_TRUE(controller().isLockHeld());

    endFast.release(0);
    ASSERT_TRUE(runUntil([&] { return first->done; }));
    EXPECT_TRUE(first->value->isOk());
    EXPECT_FALSE(state().isRecording);
    ASSERT_TRUE(runUntil([&] { return endFast.callCount() == 2u; }));
    EXPECT_FALSE(second->done);
    endFast.release(0);
    ASSERT_TRUE(runUntil([&] { return second->done; }));
    EXPECT_FALSE(controller().isLockHeld());
}

TEST_F(MeetingControllerTest, WaitersTakeTheLockInTheOrderTheyAskedFromTheEventLoop)
{
    auto& endFast = fake->on(&ApiPort::endFast).hold();
    platform::Completer<> gate;
    auto holder = watch(controller().runExclusive<int>(gated(gate, 7)));
    EXPECT_TRUE(controller().isLockHeld());
    std::vector<std::shared_ptr<TaskOutcome<Result<void>>>> waiters;
    for (const char* id : {"m-1", "m-2", "m-3"}) {
        waiters.push_back(watch(controller().endFast(QString::fromLatin1(id))));
    }

    gate.complete();
    // The holder has let go; the first waiter resumes on a later turn, not inside the release, and
    // a caller that comes now queues behind those already waiting.
    ASSERT_TRUE(runUntil([&] { return holder->done; }));
    EXPECT_EQ(holder->value->value(), 7);
    auto late = watch(controller().endFast(QStringLiteral("m-4")));
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(runUntil([&] { return endFast.heldCount() == 1u; })) << i;
        drainEvents();
        EXPECT_EQ(endFast.callCount(), i + 1) << "two ends in flight at once";
        endFast.release(0);
    }
    ASSERT_TRUE(runUntil([&] { return late->done; }));
    QStringList order;
    for (const auto& call : endFast.calls()) {
        order << std::get<0>(call);
    }
    EXPECT_EQ(order, (QStringList{"m-1", "m-2", "m-3", "m-4"}));
    for (const auto& waiter : waiters) {
        EXPECT_TRUE(waiter->done && waiter->value->isOk());
    }

    // A release wakes the next holder only from the event loop.
    ASSERT_TRUE(run(controller().acquireLock()).isOk());
    bool bodyRan = false;
    platform::Completer<> bodyGate;
    auto next = watch(controller().runExclusive<int>([&bodyRan, bodyGate]() -> QCoro::Task<int> {
        bodyRan = true;
        return gatedBody(bodyGate, 1, false);
    }));
    drainEvents();
    EXPECT_FALSE(bodyRan);
    controller().releaseLock();
    EXPECT_FALSE(bodyRan) << "the next holder ran inside releaseLock";
    ASSERT_TRUE(runUntil([&] { return bodyRan; }));
    bodyGate.complete();
    ASSERT_TRUE(runUntil([&] { return next->done; }));
    EXPECT_FALSE(controller().isLockHeld());
}

TEST_F(MeetingControllerTest, AThrowingBodyReleasesTheLockAndItsFailureReachesTheCaller)
{
    platform::Completer<> gate;
    auto failing = watch(controller().runExclusive<int>(gated(gate, 0, true)));
    auto after = watch(controller().endFast(kMeetingA));
    gate.complete();
    ASSERT_TRUE(runUntil([&] { return failing->done && after->done; }));
    EXPECT_EQ(errorText(failing->error), "body failed");
    EXPECT_TRUE(after->value->isOk());
    EXPECT_FALSE(controller().isLockHeld());
    EXPECT_EQ(fake->on(&ApiPort::endFast).callCount(), 1u);
}

TEST_F(MeetingControllerTest, ACancelEndsWithTheOperationThatHoldsTheLock)
{
    auto& resume = fake->on(&ApiPort::resume);

    // Raised while A holds: A's release clears it, and B goes ahead.
    platform::Completer<> gate;
    auto holderA = watch(controller().runExclusive<int>(gated(gate)));
    EXPECT_TRUE(controller().cancelPending());
    EXPECT_TRUE(controller().cancelRequested());
    auto pending = watch(controller().waitPending());
    auto resumeB = watch(controller().resume(kMeetingB));
    gate.complete();
    ASSERT_TRUE(runUntil([&] { return resumeB->done; }));
    EXPECT_TRUE(pending->done && pending->value->isOk());
    EXPECT_TRUE(resumeB->value->isOk()) << errorMessage(*resumeB->value).toStdString();
    EXPECT_EQ(resume.callCount(), 1u);
    EXPECT_EQ(state(), (MeetingViewState{.isRecording = true, .currentRecordingId = kMeetingB}));
    EXPECT_FALSE(controller().cancelRequested());

    // Raised with the lock free: the next resume stops at once, without any native call.
    fake->clearCalls();
    controller().cancelPending();
    const Result<void> cancelled = run(controller().resume(kMeetingA));
    ASSERT_TRUE(cancelled.isErr());
    EXPECT_EQ(cancelled.error().code(), QsErrorCode::internalError);
    EXPECT_EQ(cancelled.error().message(), QStringLiteral("转换已取消"));
    EXPECT_TRUE(fake->callNames().isEmpty()) << fake->callNames().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(controller().cancelRequested());
    EXPECT_FALSE(controller().isLockHeld());
    EXPECT_EQ(state().currentRecordingId, kMeetingB);
}

TEST_F(MeetingControllerTest, OperationsOnTheCurrentMeeting)
{
    // With no meeting: nothing to abort or reconnect, and no call.
    EXPECT_TRUE(run(controller().abortCurrentMeeting()).isOk());
    EXPECT_TRUE(run(controller().reconnectNow()).isOk());
    EXPECT_EQ(fake->callNames(), QStringList{"meetingStateStream"});

    // Resuming B while A is current releases A first, whatever that answers.
    fake->on(&ApiPort::markAborted).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    controller().markStarted(kMeetingA);
    fake->clearCalls();
    EXPECT_TRUE(run(controller().resume(kMeetingB)).isOk());
    EXPECT_EQ(fake->callNames(), (QStringList{"markAborted", "resume"}));
    EXPECT_EQ(fake->calls()[0].text(), QStringLiteral("markAborted(m-a)"));
    EXPECT_EQ(fake->calls()[1].text(), QStringLiteral("resume(m-b)"));
    EXPECT_EQ(state().currentRecordingId, kMeetingB);

    // A failed end or abort leaves the meeting live; a successful one stops it.
    fake->clearCalls();
    fake->on(&ApiPort::endFast).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    const Result<void> failedEnd = run(controller().endFast(kMeetingB));
    ASSERT_TRUE(failedEnd.isErr());
    EXPECT_EQ(failedEnd.error().code(), QsErrorCode::networkError);
    EXPECT_TRUE(state().isRecording);
    fake->on(&ApiPort::reconnectNow).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    EXPECT_TRUE(run(controller().reconnectNow()).isErr());
    fake->on(&ApiPort::markAborted).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    EXPECT_TRUE(run(controller().abortCurrentMeeting()).isErr());
    EXPECT_TRUE(state().isRecording);
    EXPECT_TRUE(run(controller().abortCurrentMeeting()).isOk());
    EXPECT_EQ(state(), MeetingViewState{});
    EXPECT_EQ(fake->callNames(), (QStringList{"endFast", "reconnectNow", "markAborted", "markAborted"}));
    EXPECT_EQ(fake->calls()[1].text(), QStringLiteral("reconnectNow(m-b)"));
    EXPECT_EQ(fake->calls()[3].text(), QStringLiteral("markAborted(m-b)"));
}

TEST_F(MeetingControllerTest, TheMicrophoneFlipsAtOnceAndBackWhenTheCoreDidNotApplyIt)
{
    struct MicCase {
        const char* name;
        bool recording;
        std::function<void(FakeApiPort&)> answer;
        bool ok;
        bool mutedAfter;
        std::size_t calls;
    };
    const std::vector<MicCase> cases = {
        {"not recording", false, [](FakeApiPort&) {}, false, false, 0},
        {"applied", true, [](FakeApiPort& f) { f.on(&ApiPort::setMicMuted).replyOnce(true); }, true, true, 1},
        {"not applied", true, [](FakeApiPort& f) { f.on(&ApiPort::setMicMuted).replyOnce(false); }, true,
         false, 1},
        {"failed", true,
         [](FakeApiPort& f) {
             f.on(&ApiPort::setMicMuted).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"));
         },
         false, false, 1},
    };
    for (const MicCase& c : cases) {
        SCOPED_TRACE(c.name);
        providers->invalidateUserScope();
        (void)controller(); // a new one, created before the calls are counted
        fake->clearCalls();
        if (c.recording) {
            controller().markStarted(kMeetingA);
        }
        c.answer(*fake);
        auto toggled = watch(controller().toggleMic());
        EXPECT_EQ(state().isMicMuted, c.recording) << "not flipped before the call";
        ASSERT_TRUE(runUntil([&] { return toggled->done; }));
        ASSERT_TRUE(toggled->value.has_value());
        EXPECT_EQ(toggled->value->isOk(), c.ok);
        EXPECT_EQ(state().isMicMuted, c.mutedAfter);
        EXPECT_EQ(fake->callNames().size(), c.calls);
        if (!c.recording) {
            EXPECT_EQ(toggled->value->error().message(), QStringLiteral("会议未开始，无法切换麦克风"));
        } else {
            EXPECT_EQ(std::get<0>(fake->on(&ApiPort::setMicMuted).lastCall()), true);
        }
    }
}

TEST_F(MeetingControllerTest, QuickPressesAndLateAnswersNeverLeaveTheMicrophoneWrong)
{
    auto& mute = fake->on(&ApiPort::setMicMuted).hold();

    // Two quick presses that would both fail: the second is ignored, the first rolls back to what
    // the core has.
    controller().markStarted(kMeetingA);
    auto first = watch(controller().toggleMic());
    auto second = watch(controller().toggleMic());
    ASSERT_TRUE(runUntil([&] { return second->done; }));
    EXPECT_TRUE(second->value->isErr());
    EXPECT_TRUE(state().isMicMuted);
    mute.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    ASSERT_TRUE(runUntil([&] { return first->done; }));
    EXPECT_FALSE(state().isMicMuted);
    EXPECT_EQ(mute.callCount(), 1u);

    // Once answered, the next press goes through.
    auto third = watch(controller().toggleMic());
    EXPECT_EQ(mute.callCount(), 2u);
    mute.release(0, true);
    ASSERT_TRUE(runUntil([&] { return third->done; }));
    EXPECT_TRUE(state().isMicMuted);

    // A late failure for an earlier meeting leaves the new one's microphone alone, and a press
    // for the new meeting is not held up by it.
    auto stale = watch(controller().toggleMic());
    controller().markStopped();
    controller().markStarted(kMeetingB);
    auto fresh = watch(controller().toggleMic());
    EXPECT_EQ(mute.callCount(), 4u);
    EXPECT_TRUE(state().isMicMuted);
    mute.release(1, true);
    mute.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    ASSERT_TRUE(runUntil([&] { return stale->done && fresh->done; }));
    EXPECT_EQ(state(),
              (MeetingViewState{.isRecording = true, .isMicMuted = true, .currentRecordingId = kMeetingB}));
}

TEST_F(MeetingControllerTest, ADiscardedControllerWakesItsWaitersAndTouchesNothingMore)
{
    // A holds the lock with a resume that first releases the earlier meeting; two wait behind it.
    auto& markAborted = fake->on(&ApiPort::markAborted).hold();
    controller().markStarted(kMeetingA);
    auto holder = watch(controller().resume(kMeetingB));
    auto endWaiter = watch(controller().endFast(kMeetingA));
    auto abortWaiter = watch(controller().abortCurrentMeeting());
    auto pending = watch(controller().waitPending());
    ASSERT_TRUE(runUntil([&] { return markAborted.heldCount() == 1u; }));

    // Sign-out.
    providers->invalidateUserScope();
    fake->clearCalls();
    MeetingController& next = controller();
    EXPECT_FALSE(next.isLockHeld()) << "the new controller inherited the old lock";
    ASSERT_TRUE(runUntil([&] { return endWaiter->done && abortWaiter->done && pending->done; }));
    for (const auto* woken : {&endWaiter, &abortWaiter, &pending}) {
        ASSERT_TRUE((*woken)->value.has_value());
        ASSERT_TRUE((*woken)->value->isErr());
        EXPECT_EQ((*woken)->value->error().code(), QsErrorCode::internalError);
    }

    // The holder's late reply: no resume is sent, nothing is published anywhere.
    markAborted.release(0);
    ASSERT_TRUE(runUntil([&] { return holder->done; }));
    drainEvents();
    EXPECT_TRUE(holder->value->isErr());
    EXPECT_TRUE(fake->callNames().isEmpty()) << fake->callNames().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(state(), MeetingViewState{});

    // The new controller's lock works on its own.
    EXPECT_TRUE(run(controller().endFast(kMeetingB)).isOk());
    EXPECT_EQ(fake->callNames(), QStringList{"endFast"});
}
