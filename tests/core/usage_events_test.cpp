// Usage events: dropped before the core handle exists, dispatched at once afterwards with their
// properties in the order given, failures never reaching the sender; the start-up and final flush.
#include "core/api/api_providers.h"
#include "core/usage/usage_events.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "usage_fake_core.h"

#include <gtest/gtest.h>

using namespace norvale;
using norvale::test::FakeDirectCore;

namespace {

// Drives the usage event functions against a fake core that records each call as text and answers
// as scripted: at once, with a failure, or held until released. The event functions find the core
// through the stored handle, so a test that expects calls runs storeHandle() first, and the
// recorded texts show which handle, values and order reached the core. The log capture beside it
// shows which failures are reported and which stay silent.
class UsageEventsTest : public ::testing::Test {
protected:
    // Stores a handle as the bootstrap does and forgets the init call in the record.
    core::QuastelApi storeHandle()
    {
        core::QuastelApi api(7, 0, [](const void*) {});
        core::setCoreApiHandle(api);
        return api;
    }

    test::LogCapture log;
    FakeDirectCore core;
};

TEST_F(UsageEventsTest, EventsBeforeTheHandleAreDroppedAndAfterItAreSent)
{
    core::trackEvent(QStringLiteral("transcript_starred"));
    core::trackEventProps(QStringLiteral("exported"), {{QStringLiteral("target"), QStringLiteral("notes")}});
    EXPECT_TRUE(core.calls.isEmpty());

    storeHandle();
    core::trackEvent(QStringLiteral("transcript_starred"));
    // One call in the whole record shows that the two earlier events were dropped, not queued and
    // sent once the handle arrived.
    EXPECT_EQ(core.calls, QStringList({"telemetryTrack(api#7, transcript_starred, [], 1)"}));
}

TEST_F(UsageEventsTest, PropertiesGoOnTheWireInTheOrderGiven)
{
    storeHandle();
    core::trackEventProps(QStringLiteral("exported"), {{QStringLiteral("target"), QStringLiteral("notes")},
                                                       {QStringLiteral("format"), QStringLiteral("md")}});
    // The keys z, a, m are in neither rising nor falling order, so a sorted container on the way
    // would change the text.
    core::trackEventProps(QStringLiteral("x"), {{QStringLiteral("z"), QStringLiteral("1")},
                                                {QStringLiteral("a"), QStringLiteral("2")},
                                                {QStringLiteral("m"), QStringLiteral("3")}});
    EXPECT_EQ(core.calls, QStringList({"telemetryTrack(api#7, exported, [target=notes,format=md], 1)",
                                       "telemetryTrack(api#7, x, [z=1,a=2,m=3], 1)"}));
}

TEST_F(UsageEventsTest, AFailingEventCallNeverReachesTheSenderNorTheLog)
{
    storeHandle();
    for (const auto answer :
         {FakeDirectCore::Answer::fail, FakeDirectCore::Answer::throwAtCall, FakeDirectCore::Answer::hold}) {
        // The three answers fail in different places: in the result, in the call itself before
        // there is a result, and only after the sender has moved on.
        core.script(QStringLiteral("telemetryTrack")).answer = answer;
        EXPECT_NO_THROW(core::trackEvent(QStringLiteral("meeting_archived")));
    }
    // A held call fails later; that failure goes nowhere either.
    core.releaseError(QStringLiteral("telemetryTrack"),
                      std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "x")));
    // Lets the released failure run its course before the log is checked; otherwise a late log
    // line would be missed.
    test::drainEvents();
    EXPECT_EQ(core.count(QStringLiteral("telemetryTrack")), 3);
    EXPECT_TRUE(log.isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(UsageEventsTest, StartUpInitialisesThenSendsAppStartedThenFlushes)
{
    const core::QuastelApi api = storeHandle();
    core.script(QStringLiteral("telemetryFlush")).answer = FakeDirectCore::Answer::hold; // not waited for
    bool done = false;
    // The handle and the flag are passed as parameters because a coroutine copies those into its
    // own frame, while captures would stay in the lambda object.
    auto run = [](core::QuastelApi handle, bool* finished) -> QCoro::Task<void> {
        co_await core::startUsageEvents(handle, QStringLiteral("1.6.3"));
        *finished = true;
    };
    platform::detach(QStringLiteral("test"), run(api, &done));
    // No events are drained before this check, so the start-up must finish inside the detach call
    // although its flush is still held.
    EXPECT_TRUE(done);
    EXPECT_EQ(core.calls,
              QStringList({"telemetryInit(api#7, 1.6.3)", "telemetryTrack(api#7, app_started, [], 1)",
                           "telemetryFlush(api#7, false)"}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(UsageEventsTest, AFailedStartUpIsLoggedOnceAndSkipsTheRest)
{
    const core::QuastelApi api = storeHandle();
    for (const auto answer : {FakeDirectCore::Answer::fail, FakeDirectCore::Answer::throwAtCall}) {
        // Both passes share one fixture and compare whole lists, so the calls and log lines of the
        // first must go.
        core.calls.clear();
        log.clear();
        core.script(QStringLiteral("telemetryInit")) = {answer, core::ApiError("NETWORK_ERROR", "offline")};
        bool done = false;
        auto run = [](core::QuastelApi handle, bool* finished) -> QCoro::Task<void> {
            co_await core::startUsageEvents(handle, QStringLiteral("1.6.3"));
            *finished = true;
        };
        platform::detach(QStringLiteral("test"), run(api, &done));
        // The failure is caught inside startUsageEvents, so the awaiting coroutine carries on and
        // sets the flag. After a failed init neither app_started nor the flush is sent.
        EXPECT_TRUE(done);
        EXPECT_EQ(core.calls, QStringList({"telemetryInit(api#7, 1.6.3)"}));
        EXPECT_EQ(log.lines(),
                  QStringList({"bootstrap: 遥测初始化失败（不影响启动）: NETWORK_ERROR: offline"}));
    }
}

TEST_F(UsageEventsTest, TheFinalFlushWaitsAtMostFourSeconds)
{
    // Replaces the clock, so the time limit passes through advance() and not by waiting.
    platform::ScopedFakeClock clock;
    bool done = false;
    auto run = [](bool* finished) -> QCoro::Task<void> {
        co_await core::flushUsageEventsForExit();
        *finished = true;
    };
    // No handle: nothing to flush.
    platform::detach(QStringLiteral("test"), run(&done));
    EXPECT_TRUE(done);
    EXPECT_TRUE(core.calls.isEmpty());

    storeHandle();
    // The answer is never released, so only the time limit can end the wait.
    core.script(QStringLiteral("telemetryFlush")).answer = FakeDirectCore::Answer::hold;
    done = false;
    platform::detach(QStringLiteral("test"), run(&done));
    EXPECT_EQ(core.calls, QStringList({"telemetryFlush(api#7, true)"}));
    // The limit is exact: at 3999 ms the flush is still awaited, and 1 ms more reaches 4000 and
    // ends it.
    clock->advance(3999);
    EXPECT_FALSE(done);
    clock->advance(1);
    EXPECT_TRUE(done);
}

} // namespace

// The one version of the project (CMake's project version, through the generated header) is the one
// the usage events are started with.
TEST(AppVersion, ComesFromTheProjectVersion)
{
    // Compares the characters, not the pointers. The build number 28 belongs only to the longer
    // macro, so the version the app reports is 1.6.3 without it.
    EXPECT_STREQ(core::kAppVersion, NORVALE_VERSION);
    EXPECT_STREQ(NORVALE_VERSION, "1.6.3");
    EXPECT_STREQ(NORVALE_VERSION_WITH_BUILD, "1.6.3+28");
}
