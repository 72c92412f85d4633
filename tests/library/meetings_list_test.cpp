// The shared meetings list (load, the silent reload on live-state events, only the latest request
// applied) and the live meeting's start time taken from it.
#include "capture/meeting/meeting_controller.h"
#include "core/bridge_test_support.h"
#include "library/meetings/live_meeting_started_at.h"
#include "library/meetings/meetings_list_notifier.h"
#include "support/fake_api_port.h"
#include "support/harness.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::library;
using core::ApiPort;
using core::MeetingStateStatus;

namespace {

core::MeetingSummary meeting(const QString& id, qint64 startedAt)
{
    core::MeetingSummary summary;
    summary.id = id;
    summary.startedAt = startedAt;
    return summary;
}

core::MeetingStateEvent event(std::optional<QString> meetingId, MeetingStateStatus status)
{
    return core::MeetingStateEvent{std::move(meetingId), status, true, std::nullopt, false};
}

class MeetingsListTest : public ::testing::Test {
protected:
    MeetingsListNotifier& list() { return providers->notifier(meetingsListProvider); }
    MeetingsListState state() { return providers->read(meetingsListProvider); }
    capture::MeetingController& live() { return providers->notifier(capture::meetingControllerProvider); }
    std::size_t listCalls() { return fake->on(&ApiPort::listMeetings).callCount(); }

    platform::ScopedProviders providers;
    test::ScopedFakePort fake{providers.get()};
};

} // namespace

TEST_F(MeetingsListTest, LoadShowsLoadingThenTheListOrTheErrorAndOnlyTheLatestRequestCounts)
{
    EXPECT_TRUE(state().isLoading()) << "a new list starts loading, without asking";
    EXPECT_EQ(listCalls(), 0u);

    auto& listing = fake->on(&ApiPort::listMeetings);
    listing.hold();
    auto first = test::watch(list().load());
    auto second = test::watch(list().load());
    listing.release(1, {meeting(QStringLiteral("new"), 2)});
    ASSERT_TRUE(test::runUntil([&] { return second->done; }));
    listing.release(0, {meeting(QStringLiteral("old"), 1)});
    ASSERT_TRUE(test::runUntil([&] { return first->done; })) << "an overtaken load still completes";
    ASSERT_TRUE(state().hasValue());
    EXPECT_EQ(state().meetings.front().id, QStringLiteral("new"));

    listing.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    test::awaitTask(list().load());
    ASSERT_TRUE(state().hasError());
    EXPECT_EQ(state().error->code(), core::QsErrorCode::networkError);
    EXPECT_TRUE(state().meetings.isEmpty()) << "an error carries no older list";
    EXPECT_TRUE(list().lastLoadFailed());
}

TEST_F(MeetingsListTest, ANewMeetingOrStatusOnTheStateStreamReloadsSilentlyKeepingTheListShown)
{
    auto& listing = fake->on(&ApiPort::listMeetings);
    listing.reply({meeting(QStringLiteral("m-1"), 1)});
    test::awaitTask(list().load());
    ASSERT_EQ(listCalls(), 1u);

    auto& states = fake->on(&ApiPort::meetingStateStream);
    struct Step {
        core::MeetingStateEvent event;
        bool reloads;
    };
    const QList<Step> steps{
        {event(QStringLiteral("m-1"), MeetingStateStatus::recording), true}, // nothing known before
        {event(QStringLiteral("m-1"), MeetingStateStatus::recording), false},
        {event(std::nullopt, MeetingStateStatus::recording), false},
        {event(std::nullopt, MeetingStateStatus::paused), true},
        {event(QStringLiteral("m-2"), MeetingStateStatus::paused), true},
        {event(QStringLiteral("m-2"), MeetingStateStatus::ended), true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event.meetingId.value_or(QStringLiteral("none")).toStdString());
        const std::size_t before = listCalls();
        states.add(step.event);
        test::drainEvents();
        EXPECT_EQ(listCalls() - before, step.reloads ? 1u : 0u);
    }

    // A silent reload that fails keeps the list on screen.
    listing.hold();
    states.add(event(QStringLiteral("m-3"), MeetingStateStatus::recording));
    EXPECT_TRUE(state().hasValue()) << "never the loading state";
    listing.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    test::drainEvents();
    EXPECT_TRUE(state().hasValue());
    EXPECT_TRUE(list().lastLoadFailed());
}

TEST_F(MeetingsListTest, TheLiveMeetingsStartTimeComesFromTheListWhileItIsListed)
{
    struct Case {
        const char* name;
        std::optional<QString> live;
        std::optional<QList<core::MeetingSummary>> reply; // none: the list stays loading
        bool fails;
        std::optional<qint64> startedAt;
    };
    const QList<Case> cases{
        {"no live meeting", std::nullopt, QList<core::MeetingSummary>{meeting("m-1", 100)}, false,
         std::nullopt},
        {"list loading", QStringLiteral("m-1"), std::nullopt, false, std::nullopt},
        {"listed", QStringLiteral("m-1"),
         QList<core::MeetingSummary>{meeting("m-0", 50), meeting("m-1", 100)}, false, 100},
        {"not listed", QStringLiteral("m-9"), QList<core::MeetingSummary>{meeting("m-1", 100)}, false,
         std::nullopt},
        {"list failed", QStringLiteral("m-1"), std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedProviders scoped;
        test::ScopedFakePort port(scoped.get());
        if (c.live) {
            scoped->notifier(capture::meetingControllerProvider).markStarted(*c.live);
        }
        if (c.reply) {
            port->on(&ApiPort::listMeetings).reply(*c.reply);
            test::awaitTask(scoped->notifier(meetingsListProvider).load());
        } else if (c.fails) {
            port->on(&ApiPort::listMeetings).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"));
            test::awaitTask(scoped->notifier(meetingsListProvider).load());
        }
        EXPECT_EQ(scoped->read(liveMeetingStartedAtProvider), c.startedAt);
    }
}

TEST_F(MeetingsListTest, TheStartTimeIsRecomputedWhenTheLiveMeetingOrTheListChanges)
{
    std::vector<std::optional<qint64>> heard;
    const platform::Subscription watching =
        providers->watch(liveMeetingStartedAtProvider,
                         [&](const std::optional<qint64>& startedAt) { heard.push_back(startedAt); });
    EXPECT_FALSE(providers->exists(meetingsListProvider)) << "no live meeting: the list is not needed";

    auto& listing = fake->on(&ApiPort::listMeetings);
    listing.reply({meeting(QStringLiteral("m-1"), 100), meeting(QStringLiteral("m-2"), 200)});
    live().markStarted(QStringLiteral("m-1"));
    test::awaitTask(list().load());
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{100}));

    live().markPaused(QStringLiteral("m-1")); // another field: the same start time, nobody told
    live().markStarted(QStringLiteral("m-2"));
    listing.reply({meeting(QStringLiteral("m-1"), 100)});
    test::awaitTask(list().load());
    live().markStopped();
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{100, 200, std::nullopt}));

    providers->invalidateUserScope();
    EXPECT_EQ(providers->read(liveMeetingStartedAtProvider), std::nullopt);
}
