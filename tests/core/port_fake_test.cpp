// The fake port that feature tests script: answers, their timing, held and abandoned calls, the call
// record and the streams it hands out.
#include "bridge_test_support.h"
#include "platform/async/uncaught.h"
#include "support/fake_api_port.h"

#include <gtest/gtest.h>

using namespace norvale::core;
using namespace norvale::test;
using norvale::platform::Stream;

namespace {

// Runs the event loop until the watched call has finished, then turns its outcome back into
// ordinary control flow: a stored error is rethrown, so EXPECT_THROW works on it, and otherwise
// the value is returned. A void call has no value to read, hence the compile-time branch.
template <typename T> T settled(std::shared_ptr<TaskOutcome<T>> outcome)
{
    EXPECT_TRUE(runUntil([&] { return outcome->done; }));
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return *outcome->value;
    }
}

} // namespace

TEST(FakePort, OneShotAnswersComeFirstThenTheStandingOneThenDefaults)
{
    FakeApiPort fake;
    EXPECT_EQ(settled(watch(fake.configGet(QStringLiteral("a")))), std::nullopt)
        << "unscripted: a default value";
    // One-shot answers are used up in the order they were scripted: "b" gets "first", "c" gets the
    // error, and from "d" on the standing reply takes over and does not run out.
    fake.on(&ApiPort::configGet)
        .replyOnce(QStringLiteral("first"))
        .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))
        .reply(QStringLiteral("always"));
    EXPECT_EQ(settled(watch(fake.configGet(QStringLiteral("b")))), QStringLiteral("first"));
    EXPECT_THROW(settled(watch(fake.configGet(QStringLiteral("c")))), ApiError);
    EXPECT_EQ(settled(watch(fake.configGet(QStringLiteral("d")))), QStringLiteral("always"));
    EXPECT_EQ(settled(watch(fake.configGet(QStringLiteral("e")))), QStringLiteral("always"));

    // Asking for the script again returns the same one with its record intact. The count is 5
    // because the call for "a", made before anything was scripted, is recorded too.
    const auto& script = fake.on(&ApiPort::configGet);
    ASSERT_EQ(script.callCount(), 5u);
    EXPECT_EQ(std::get<0>(script.lastCall()), QStringLiteral("e"));
    EXPECT_EQ(fake.calls().front().text(), QStringLiteral("configGet(a)"));

    // Strict mode turns the default answer into an ApiError. The driver query is used because it
    // has no script here; the message is checked as well, so a plain EXPECT_THROW would not be
    // enough.
    fake.setStrict(true);
    try {
        (void)settled(watch(fake.isDriverAlive()));
        ADD_FAILURE() << "an unscripted call answered in strict mode";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("FakeApiPort: no answer for isDriverAlive"));
    }
}

TEST(FakePort, RepliesArriveOnTheNextTurnUnlessImmediate)
{
    FakeApiPort fake;
    fake.on(&ApiPort::setMicMuted).reply(true);
    auto later = watch(fake.setMicMuted(true));
    // Must be checked before the event loop runs, since settled() on the next line is what lets
    // the reply arrive.
    EXPECT_FALSE(later->done) << "answered inside the call";
    EXPECT_TRUE(settled(later));

    // The timing applies to calls made from here on. The standing reply is reused even though the
    // argument differs, and the outcome is complete without running the event loop.
    fake.setReplyTiming(ReplyTiming::immediate);
    auto now = watch(fake.setMicMuted(false));
    EXPECT_TRUE(now->done);
}

TEST(FakePort, FailuresAtTheCallInTheReplyAndFromAHandler)
{
    FakeApiPort fake;
    // This error leaves the call itself, before there is a task to wait for, so the check needs
    // neither watch() nor settled(). The panic below travels in the reply instead.
    fake.on(&ApiPort::pause).throwAtCall(std::make_exception_ptr(CoreStateError("not ready")));
    EXPECT_THROW((void)fake.pause(QStringLiteral("m-1")), CoreStateError);

    fake.on(&ApiPort::resume).panic(QStringLiteral("worker died"));
    EXPECT_THROW(settled(watch(fake.resume(QStringLiteral("m-1")))), CorePanicError);

    // A handler computes the answer from the arguments, so one script gives 1 for "s-1" and 0 for
    // other segments. An exception thrown inside it reaches the caller as the call's failure.
    fake.on(&ApiPort::updateSegment)
        .handle([](const QString&, const QString& segmentId, const QString& text) -> quint32 {
            if (text.isEmpty()) {
                throw ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("empty"));
            }
            return segmentId == QLatin1String("s-1") ? 1 : 0;
        });
    EXPECT_EQ(
        settled(watch(fake.updateSegment(QStringLiteral("m"), QStringLiteral("s-1"), QStringLiteral("x")))),
        1u);
    EXPECT_EQ(
        settled(watch(fake.updateSegment(QStringLiteral("m"), QStringLiteral("s-2"), QStringLiteral("x")))),
        0u);
    EXPECT_THROW(settled(watch(fake.updateSegment(QStringLiteral("m"), QStringLiteral("s-1"), QString()))),
                 ApiError);
    // Calls that failed are recorded as well, including the pause that threw before returning a
    // task.
    EXPECT_EQ(fake.callNames(),
              (QStringList{QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("updateSegment"),
                           QStringLiteral("updateSegment"), QStringLiteral("updateSegment")}));
}

TEST(FakePort, HeldCallsAreReleasedInAnyOrderAndWaitingOnesFailWhenTheFakeGoes)
{
    // Held by pointer so that the test can destroy the fake midway while the watched outcomes live
    // on.
    auto fake = std::make_unique<FakeApiPort>();
    fake->on(&ApiPort::markAborted).hold();
    fake->on(&ApiPort::generateMeetingId).never();
    auto first = watch(fake->markAborted(QStringLiteral("m-1")));
    auto second = watch(fake->markAborted(QStringLiteral("m-2")));
    auto third = watch(fake->markAborted(QStringLiteral("m-3")));
    auto forever = watch(fake->generateMeetingId());
    // Gives ordinary next-turn replies a chance to arrive. Without it the calls would be
    // unfinished in any case and the check would not show that they are held.
    drainEvents();
    EXPECT_FALSE(first->done || second->done || third->done || forever->done);

    auto& aborted = fake->on(&ApiPort::markAborted);
    ASSERT_EQ(aborted.heldCount(), 3u);
    // The index counts the calls still held. Of m-1, m-2 and m-3, index 1 is m-2; that leaves m-1
    // and m-3, so index 0 below is m-1 and one call remains. Both releases finish their caller at
    // once, with no event loop in between.
    aborted.release(1);
    EXPECT_TRUE(second->done && !second->error);
    EXPECT_FALSE(first->done);
    aborted.releaseError(0, std::make_exception_ptr(ApiError(QStringLiteral("X"), QStringLiteral("y"))));
    EXPECT_TRUE(first->done && first->error);
    EXPECT_EQ(aborted.heldCount(), 1u);

    // Destroying the fake must finish what still waits, both the held m-3 and the call scripted
    // never to answer. Otherwise their callers would stay suspended for good. The error names the
    // method that was waiting.
    fake.reset();
    ASSERT_TRUE(third->done && forever->done);
    EXPECT_NE(errorText(third->error).find("destroyed before markAborted"), std::string::npos);
    EXPECT_NE(errorText(forever->error).find("destroyed before generateMeetingId"), std::string::npos);
}

namespace {

// A caller that calls again after each answer: the meetings, then an id (held by the test), then a
// setting, whatever the id's outcome.
QCoro::Task<void> callInTurn(FakeApiPort* fake, std::shared_ptr<QStringList> steps)
{
    QCoro::Task<QList<MeetingSummary>> listing = fake->listMeetings();
    co_await std::move(listing);
    steps->append(QStringLiteral("listed"));
    // Only the fake's own "gone" error is caught. Any other failure would end the coroutine and
    // show up as the caller's error in the test.
    try {
        QCoro::Task<QString> generating = fake->generateMeetingId();
        co_await std::move(generating);
        steps->append(QStringLiteral("generated"));
    } catch (const FakeApiPortGone&) {
        steps->append(QStringLiteral("dropped"));
    }
    QCoro::Task<std::optional<QString>> reading = fake->configGet(QStringLiteral("k"));
    co_await std::move(reading);
    steps->append(QStringLiteral("read"));
}

} // namespace

TEST(FakePort, SettlingDeliversWhatIsOnItsWayAndDrainingAlsoDropsWhatWaitsUntilNothingDoes)
{
    FakeApiPort fake;
    fake.on(&ApiPort::generateMeetingId).hold();
    fake.on(&ApiPort::isDriverAlive).never();
    auto steps = std::make_shared<QStringList>();
    auto caller = watch(callInTurn(&fake, steps));
    auto forever = watch(fake.isDriverAlive());
    EXPECT_EQ(fake.waitingCount(), 2u) << "the meetings on their way, and the call that never settles";

    ASSERT_TRUE(fake.settle());
    EXPECT_EQ(*steps, QStringList({"listed"})) << "the reply arrived and its caller called again";
    EXPECT_EQ(fake.on(&ApiPort::generateMeetingId).heldCount(), 1u) << "settling answers nothing held";
    // Still two, but not the same two: the meetings have been answered, and the id request that
    // followed is now held beside the driver query.
    EXPECT_EQ(fake.waitingCount(), 2u);
    EXPECT_FALSE(caller->done || forever->done);

    // Dropping the held id resumes the caller, which then makes a new call for a setting. Draining
    // has to keep going until that reply has been delivered too; a single pass over the calls
    // waiting at the start would leave it behind.
    ASSERT_TRUE(fake.drain());
    EXPECT_EQ(*steps, QStringList({"listed", "dropped", "read"})) << "the call after the drop is answered";
    EXPECT_TRUE(caller->done && !caller->error);
    ASSERT_TRUE(forever->done);
    EXPECT_NE(errorText(forever->error).find("dropped the call before isDriverAlive"), std::string::npos);
    EXPECT_EQ(fake.waitingCount(), 0u);
    EXPECT_EQ(fake.on(&ApiPort::generateMeetingId).heldCount(), 0u);
}

TEST(FakePort, RecordsEveryCallWithItsArguments)
{
    FakeApiPort fake;
    (void)fake.meetingStart(QStringLiteral("m-1"), QStringLiteral("周会"), std::nullopt,
                            QList<Participant>{{QStringLiteral("王总"), std::nullopt}}, std::nullopt,
                            QList<Hotword>{{QStringLiteral("KPI"), 4}});
    (void)fake.labelSpeaker(QStringLiteral("m-1"), 2, std::nullopt);
    ASSERT_EQ(fake.calls().size(), 2u);
    EXPECT_EQ(fake.calls()[0].id, CoreFunctionId::meetingStart);
    // An absent optional is written as null, a list in brackets, and a record in its own text
    // form, so a whole call can be compared as one string.
    EXPECT_EQ(fake.calls()[0].text(),
              QStringLiteral("meetingStart(m-1, 周会, null, [Participant(name: 王总, role: "
                             "null)], null, [Hotword(text: KPI, weight: 4)])"));
    EXPECT_EQ(fake.calls()[1].text(), QStringLiteral("labelSpeaker(m-1, 2, null)"));
    // The record also keeps the arguments with their types, so the label is compared as an empty
    // optional and not as the text "null".
    const auto& [meetingId, speaker, label] = fake.on(&ApiPort::labelSpeaker).lastCall();
    EXPECT_EQ(meetingId, QStringLiteral("m-1"));
    EXPECT_EQ(speaker, 2);
    EXPECT_EQ(label, std::nullopt);
    // Lets the default replies to both calls arrive while the fake still exists.
    drainEvents();
}

TEST(FakePort, StreamsAreOpenedPerCallAndDrivenByTheTest)
{
    FakeApiPort fake;
    auto& asks = fake.on(&ApiPort::ragAsk);
    Stream<QString> first =
        fake.ragAsk(QStringLiteral("s-1"), QStringLiteral("q1"), QStringLiteral("current"), false);
    Stream<QString> second =
        fake.ragAsk(QStringLiteral("s-1"), QStringLiteral("q2"), QStringLiteral("current"), true);
    ASSERT_EQ(asks.openCount(), 2u);
    // Index 3 is the fourth argument, the flag, which differs between the two calls: true shows
    // that the last one is meant.
    EXPECT_TRUE(std::get<3>(asks.lastCall()));

    QStringList seen;
    auto a = first.listen([&](const QString& frame) { seen << QStringLiteral("1:") + frame; });
    auto b =
        second.listen([&](const QString& frame) { seen << QStringLiteral("2:") + frame; },
                      [&](std::exception_ptr e) { seen << QString::fromStdString("2! " + errorText(e)); },
                      [&] { seen << QStringLiteral("2 end"); });
    // Without an index the script drives the stream opened last, so this frame goes to the second
    // listener; at(0) picks the first by order of opening. The error does not close the stream, as
    // the end still arrives after it. All frames are delivered inside these calls, so the order
    // can be checked at once.
    asks.add(QStringLiteral("答"));
    asks.at(0).add(QStringLiteral("旧"));
    asks.error(QStringLiteral("LLM_UPSTREAM_FAIL|down"));
    asks.end();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2:答"), QStringLiteral("1:旧"),
                                 QStringLiteral("2! LLM_UPSTREAM_FAIL|down"), QStringLiteral("2 end")}));

    // Like a native stream, the first ends when its last listener goes.
    a.cancel();
    EXPECT_TRUE(first.isClosed());

    // A failed setup is not reported on the returned stream, which stays open. It arrives at the
    // process-wide hook for uncaught errors with the method as its origin, so the test installs
    // its own hook to see it.
    std::vector<QString> origins;
    auto previous = norvale::platform::setUncaughtErrorHook(
        [&](const QString& origin, std::exception_ptr) { origins.push_back(origin); });
    fake.on(&ApiPort::exportBackup).failSetup(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("bad"));
    Stream<BackupProgress> backup = fake.exportBackup(QStringLiteral("pw"), QStringLiteral("/b"), QString());
    EXPECT_FALSE(backup.isClosed());
    ASSERT_TRUE(runUntil([&] { return !origins.empty(); }));
    norvale::platform::setUncaughtErrorHook(previous);
    EXPECT_EQ(origins.front(), QStringLiteral("core.exportBackup"));

    // The error applies to one opening and is thrown by the call itself; the next call gets an
    // open stream again.
    fake.on(&ApiPort::transcriptStream).throwOnce(std::make_exception_ptr(CoreStateError("not ready")));
    EXPECT_THROW((void)fake.transcriptStream(), CoreStateError);
    EXPECT_FALSE(fake.transcriptStream().isClosed());
}
