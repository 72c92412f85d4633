// The shared meetings list (load, the silent reload on live-state events, only the latest request
// applied, overlapping requests and their verdicts) and the live meeting's start time taken from it.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "library/meetings/meeting_day_groups.h"
#include "shared/live/live_meeting_started_at.h"
#include "shared/live/meeting_controller.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "support/fake_api_port.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <variant>

using namespace norvale;
using namespace norvale::library;
using namespace norvale::shared;
using core::ApiPort;
using core::MeetingStateStatus;
using shared::liveMeetingStartedAtProvider;

namespace {

// Sets the id and the start time and nothing else. The other fields keep the defaults of
// MeetingSummary, so tests that use this helper can tell two rows apart by those two values alone.
core::MeetingSummary meeting(const QString& id, qint64 startedAt)
{
    core::MeetingSummary summary;
    summary.id = id;
    summary.startedAt = startedAt;
    return summary;
}

// Two events built here can differ in meeting id and status only, because the remaining three
// fields are fixed. An empty id stands for an event that names no meeting, which the reload rule
// treats differently from a new id.
core::MeetingStateEvent event(std::optional<QString> meetingId, MeetingStateStatus status)
{
    return core::MeetingStateEvent{std::move(meetingId), status, true, std::nullopt, false};
}

// Each test gets its own provider scope with its own fake port, so no list, live meeting or call
// count carries over from one test to the next.
class MeetingsListTest : public ::testing::Test {
protected:
    MeetingsListNotifier& list() { return providers->notifier(meetingsListProvider); }
    MeetingsListState state() { return providers->read(meetingsListProvider); }
    shared::MeetingController& live() { return providers->notifier(shared::meetingControllerProvider); }
    // Counts all list calls made on this fake so far, including failed ones and ones still held.
    // Tests therefore compare it with a running total or take a difference around the step they
    // look at.
    std::size_t listCalls() { return fake->on(&ApiPort::listMeetings).callCount(); }

    // Must stay above the fake, which is built from this scope: members are constructed in
    // declaration order and destroyed in reverse, so the scope exists before the fake and outlives
    // it.
    platform::ScopedProviders providers;
    test::ScopedFakePort fake{providers.get()};
};

} // namespace

// The second load may have been asked for because of a change the first read did not see, so the
// first answer must not be shown. Trace: two loads make one call, "old" arrives and the state
// stays loading, a second call goes out, "new" arrives and is shown. That is two calls for two
// loads, never two at once.
TEST_F(MeetingsListTest, LoadShowsLoadingThenTheListOrTheErrorAndALoadDuringALoadReadsAfterIt)
{
    EXPECT_TRUE(state().isLoading()) << "a new list starts loading, without asking";
    EXPECT_EQ(listCalls(), 0u);

    auto& listing = fake->on(&ApiPort::listMeetings);
    // Holding keeps each call unanswered until the test releases it, so the overlap is set by the
    // test and not by timing.
    listing.hold();
    // watch() lets the task run and hands back an outcome to poll. Awaiting here instead would
    // block, since nothing has released the held call yet.
    auto first = test::watch(list().load());
    auto second = test::watch(list().load());
    EXPECT_EQ(listing.heldCount(), 1u) << "a load made while one runs waits for it";
    // Index 0 is the oldest call still held. Releasing it takes it out of the queue, which is why
    // the follow-up read below is index 0 again.
    listing.release(0, {meeting(QStringLiteral("old"), 1)});
    test::drainEvents();
    EXPECT_TRUE(state().isLoading()) << "the answer of a read that began before the second load";
    ASSERT_EQ(listing.heldCount(), 1u) << "then reads once more";
    listing.release(0, {meeting(QStringLiteral("new"), 2)});
    ASSERT_TRUE(test::runUntil([&] { return first->done && second->done; }));
    ASSERT_TRUE(state().hasValue());
    EXPECT_EQ(state().meetings.front().id, QStringLiteral("new"));
    EXPECT_EQ(listCalls(), 2u);

    // From here calls are answered at once with this error and no longer held. The string code has
    // to come out as the typed networkError in the state.
    listing.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    test::awaitTask(list().load());
    ASSERT_TRUE(state().hasError());
    EXPECT_EQ(state().error->code(), core::QsErrorCode::networkError);
    EXPECT_TRUE(state().meetings.isEmpty()) << "an error carries no older list";
    EXPECT_TRUE(list().lastLoadFailed());
}

// Each step is judged against the events before it, so the order of the table matters. The count
// is taken around every single event, because the total keeps growing through the loop.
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
    // An event without an id is judged by its status alone: recording after recording asks
    // nothing, paused after recording reloads. The fifth step keeps the status paused but brings
    // the id m-2, and the sixth keeps m-2 but ends it, so each of them changes one thing and
    // reloads once.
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
        // The reload has to run to its end before the next event. If it were still under way, the
        // next request would wait behind it and the per-step difference would be counted against
        // the wrong step.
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
    // The old rows stay but the failure is remembered. reloadMeetingsOnEnter depends on this flag,
    // since the state itself still looks like good data.
    EXPECT_TRUE(list().lastLoadFailed());
}

// The start time is looked up by the id of the live meeting and not taken from the first row: with
// m-1 live and the list m-0 at 50, m-1 at 100, the result is 100. When either half is absent the
// result is none, not zero.
TEST_F(MeetingsListTest, TheLiveMeetingsStartTimeComesFromTheListWhileItIsListed)
{
    struct Case {
        const char* name;
        std::optional<QString> live;
        std::optional<QList<core::MeetingSummary>> reply; // none: the list stays loading
        // Looked at only when there is no reply. With neither a reply nor a failure no load is
        // made at all, which gives the "list loading" case.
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
        // A scope per case, separate from the one of the fixture. Otherwise the meeting marked
        // live or the list loaded by one case would still be there in the next.
        platform::ScopedProviders scoped;
        test::ScopedFakePort port(scoped.get());
        if (c.live) {
            scoped->notifier(shared::meetingControllerProvider).markStarted(*c.live);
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

// The recorded values trace the whole run: m-1 listed gives 100, the pause gives nothing,
// switching to m-2 gives 200, and the reload without m-2 gives none. Stopping the meeting also
// yields none, so it adds no fourth entry.
TEST_F(MeetingsListTest, TheStartTimeIsRecomputedWhenTheLiveMeetingOrTheListChanges)
{
    std::vector<std::optional<qint64>> heard;
    // Registered before anything is live. The current value is not reported on registering, only
    // later changes, so the first entry heard is the 100 that follows the load.
    const platform::Subscription watching =
        providers->watch(liveMeetingStartedAtProvider,
                         [&](const std::optional<qint64>& startedAt) { heard.push_back(startedAt); });
    EXPECT_FALSE(providers->exists(meetingsListProvider)) << "no live meeting: the list is not needed";

    auto& listing = fake->on(&ApiPort::listMeetings);
    listing.reply({meeting(QStringLiteral("m-1"), 100), meeting(QStringLiteral("m-2"), 200)});
    // The meeting goes live while the list is still loading, so the start time remains none and
    // nobody is told until the load below brings the row.
    live().markStarted(QStringLiteral("m-1"));
    test::awaitTask(list().load());
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{100}));

    live().markPaused(QStringLiteral("m-1")); // another field: the same start time, nobody told
    live().markStarted(QStringLiteral("m-2"));
    // The list now lacks m-2, the meeting that is live at this point, so its start time can no
    // longer be found.
    listing.reply({meeting(QStringLiteral("m-1"), 100)});
    test::awaitTask(list().load());
    live().markStopped();
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{100, 200, std::nullopt}));

    // Drops the state that belongs to the signed-in user. The read after it has to work on newly
    // built providers and find no live meeting.
    providers->invalidateUserScope();
    EXPECT_EQ(providers->read(liveMeetingStartedAtProvider), std::nullopt);
}

namespace {

// One step of an interleaving: start a request, or settle the held call at `held` (its index among
// the calls still held, in call order).
struct StartLoad {};
// Calls loadSilent(), whose bool result is kept and later compared with the verdicts of the case.
struct StartSilent {};
// Answers a held call with a list of one meeting, so the id shown at the end tells which answer
// was applied.
struct Reply {
    // Counted among the calls still waiting, so it shifts as calls are answered. As requests never
    // run side by side, each case here uses 0.
    std::size_t held;
    const char* meetingId;
};
struct Fail {
    std::size_t held;
};
struct ExpectLoading {};
// Checks how many calls are waiting for an answer. One after several requests proves that the
// later ones did not start reads of their own.
struct ExpectHeld {
    std::size_t count;
};
using Step = std::variant<StartLoad, StartSilent, Reply, Fail, ExpectLoading, ExpectHeld>;

// The same code and text as the failure that prepares the error state, so a failed step and a
// failed preparation look alike to the notifier.
core::ApiError listFailure()
{
    return core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

} // namespace

// Plays scripted interleavings against the notifier. The rule under test: a request made while a
// read runs starts nothing, but when that read ends exactly one more is made for all who asked
// meanwhile, and they share its result. The answer of the earlier read is not applied.
TEST_F(MeetingsListTest, RequestsMadeWhileOneRunsShareOneReadAfterItAndItsVerdict)
{
    // With loading no request is made before the steps. With data one load has put the row
    // "before" in the list, and with error one load has failed.
    enum class Before { loading, data, error };
    struct Case {
        const char* name;
        Before before;
        std::vector<Step> steps;
        MeetingsListState::Kind kind;
        const char* shown; // the first listed id, or "" without a list
        bool lastLoadFailed;
        // Loads return nothing, so they add no entry here: a case with one silent reload and one
        // load expects a single verdict.
        std::vector<bool> verdicts; // of the silent reloads, in start order
    };
    // The second case shows whose result counts. Two silent reloads start, the first read succeeds
    // with "first", and the one after it fails. Both report false, even the one whose own read
    // succeeded, and the screen still shows "before", because the answer "first" was passed over
    // in favour of the later read.
    const std::vector<Case> cases{
        {"a second silent reload reads after the first, both say so",
         Before::data,
         {StartSilent{}, StartSilent{}, ExpectHeld{1}, Reply{0, "first"}, ExpectHeld{1}, Reply{0, "second"}},
         MeetingsListState::Kind::data,
         "second",
         false,
         {true, true}},
        {"two silent reloads share the failure of the read after the first",
         Before::data,
         {StartSilent{}, StartSilent{}, Reply{0, "first"}, Fail{0}},
         MeetingsListState::Kind::data,
         "before",
         true,
         {false, false}},
        {"a load during a silent reload: the list stays and the read after it applies",
         Before::data,
         {StartSilent{}, StartLoad{}, ExpectHeld{1}, Reply{0, "silent"}, ExpectHeld{1}, Reply{0, "after"}},
         MeetingsListState::Kind::data,
         "after",
         false,
         {true}},
        {"loads during a load share one read after it",
         Before::loading,
         {StartLoad{}, StartLoad{}, StartLoad{}, ExpectLoading{}, ExpectHeld{1}, Reply{0, "early"},
          ExpectLoading{}, ExpectHeld{1}, Reply{0, "once"}},
         MeetingsListState::Kind::data,
         "once",
         false,
         {}},
        {"a silent reload from the error state runs a load",
         Before::error,
         {StartSilent{}, ExpectLoading{}, Reply{0, "fresh"}},
         MeetingsListState::Kind::data,
         "fresh",
         false,
         {true}},
        {"a silent reload from the error state whose load fails",
         Before::error,
         {StartSilent{}, Fail{0}},
         MeetingsListState::Kind::error,
         "",
         true,
         {false}},
        {"a silent reload during a load reads after it",
         Before::loading,
         {StartLoad{}, StartSilent{}, ExpectHeld{1}, Reply{0, "early"}, ExpectLoading{}, ExpectHeld{1},
          Reply{0, "late"}},
         MeetingsListState::Kind::data,
         "late",
         false,
         {true}},
        {"a failed silent reload keeps the list on screen",
         Before::data,
         {StartSilent{}, Fail{0}},
         MeetingsListState::Kind::data,
         "before",
         true,
         {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedProviders scoped;
        test::ScopedFakePort port(scoped.get());
        auto& listing = port->on(&ApiPort::listMeetings);
        MeetingsListNotifier& notifier = scoped->notifier(meetingsListProvider);
        // The preparing load has to finish before hold() below. Started after it, the load would
        // wait for a release that no step makes.
        if (c.before == Before::data) {
            listing.reply({meeting(QStringLiteral("before"), 1)});
            test::awaitTask(notifier.load());
        } else if (c.before == Before::error) {
            listing.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
            test::awaitTask(notifier.load());
        }
        listing.hold();
        // Outcomes are kept in start order, because the verdicts are compared position by
        // position.
        std::vector<std::shared_ptr<test::TaskOutcome<bool>>> silent;
        std::vector<std::shared_ptr<test::TaskOutcome<void>>> loads;
        std::vector<MeetingsListState::Kind> seen;
        // Subscribed after the preparation, so the loading state of the preparing load is not
        // among the kinds seen. The check for "never shows loading" at the end counts on that.
        const platform::Subscription watching = scoped->watch(
            meetingsListProvider, [&](const MeetingsListState& state) { seen.push_back(state.kind); });
        for (const Step& step : c.steps) {
            if (std::holds_alternative<StartLoad>(step)) {
                loads.push_back(test::watch(notifier.load()));
            } else if (std::holds_alternative<StartSilent>(step)) {
                silent.push_back(test::watch(notifier.loadSilent()));
            } else if (const auto* reply = std::get_if<Reply>(&step)) {
                listing.release(reply->held, {meeting(QString::fromUtf8(reply->meetingId), 2)});
            } else if (const auto* fail = std::get_if<Fail>(&step)) {
                listing.releaseError(fail->held, std::make_exception_ptr(listFailure()));
            } else if (const auto* held = std::get_if<ExpectHeld>(&step)) {
                EXPECT_EQ(listing.heldCount(), held->count) << "one request at a time";
            } else {
                // Every step type without a branch of its own ends up here, so a new alternative
                // in the variant needs its branch added above or it will be run as ExpectLoading.
                EXPECT_TRUE(scoped->read(meetingsListProvider).isLoading());
            }
            // Lets the effects of one step settle before the next. The follow-up read goes out
            // only after the first answer is processed, and the next step expects to find it held.
            test::drainEvents();
        }
        // All requests have to be finished before their values are read below. A request left
        // waiting for ever fails here and not as a wrong verdict.
        ASSERT_TRUE(test::runUntil([&] {
            return std::all_of(silent.begin(), silent.end(), [](const auto& o) { return o->done; }) &&
                   std::all_of(loads.begin(), loads.end(), [](const auto& o) { return o->done; });
        }));
        const MeetingsListState state = scoped->read(meetingsListProvider);
        EXPECT_EQ(state.kind, c.kind);
        // The state is asked for a value first, since front() on the empty list of an error state
        // would be undefined.
        EXPECT_EQ(state.hasValue() ? state.meetings.front().id : QString(), QString::fromUtf8(c.shown));
        EXPECT_EQ(notifier.lastLoadFailed(), c.lastLoadFailed);
        std::vector<bool> verdicts;
        for (const auto& outcome : silent) {
            // A task that ended without a value counts as a failed reload.
            verdicts.push_back(outcome->value.value_or(false));
        }
        EXPECT_EQ(verdicts, c.verdicts);
        // Limited to cases that began with a list. The others start from loading or from an error,
        // where the loading state is expected.
        if (c.before == Before::data) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), MeetingsListState::Kind::loading), 0)
                << "a silent reload over a list never shows loading, nor a load made while it runs";
        }
    }
}

// The running total follows the three situations: the first entry makes call 1, the second makes
// none, the failing silent reload makes call 2, and the entry after that makes call 3.
TEST_F(MeetingsListTest, EnteringAPageLoadsUnlessTheListHoldsFreshData)
{
    // No reply is set, and the fake still answers with a list, so the first entry ends in the data
    // state.
    auto& listing = fake->on(&ApiPort::listMeetings);
    reloadMeetingsOnEnter(providers.get());
    EXPECT_TRUE(test::runUntil([&] { return state().hasValue(); })) << "before any load: a load";
    EXPECT_EQ(listCalls(), 1u);

    reloadMeetingsOnEnter(providers.get());
    test::drainEvents();
    EXPECT_EQ(listCalls(), 1u) << "fresh data: nothing";

    listing.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    // Leaves the list in a mixed condition: it has rows to show but they are known to be out of
    // date. Having a value is therefore not enough for an entry to skip the load.
    EXPECT_FALSE(test::awaitTask(list().loadSilent()));
    EXPECT_TRUE(state().hasValue());
    listing.hold();
    reloadMeetingsOnEnter(providers.get());
    // Looked at without draining events, so the loading state has to be set within the call itself
    // and not when the request gets going.
    EXPECT_TRUE(state().isLoading()) << "after a failed silent reload: a full load";
    EXPECT_EQ(listCalls(), 3u);
    // An empty list is still a value. No meetings and no answer yet are different states.
    listing.release(0, {});
    EXPECT_TRUE(test::runUntil([&] { return state().hasValue(); }));
}

// An event counts as a change when there was none before, when the status differs, or when it
// carries an id other than the previous one. A missing id on the new event is never a change by
// itself.
TEST_F(MeetingsListTest, WhetherAStateEventRefreshesTheList)
{
    struct Case {
        const char* name;
        std::optional<core::MeetingStateEvent> previous;
        core::MeetingStateEvent next;
        bool changed;
    };
    const QString a = QStringLiteral("m-a");
    const QString b = QStringLiteral("m-b");
    // The rule is not symmetric: from m-a to no id with the same status is no change, while from
    // no id to m-a is one. Swapping the two arguments would give wrong answers for exactly these
    // cases.
    const std::vector<Case> cases{
        {"first event", std::nullopt, event(a, MeetingStateStatus::recording), true},
        {"first event without id", std::nullopt, event(std::nullopt, MeetingStateStatus::recording), true},
        {"same id and status", event(a, MeetingStateStatus::recording),
         event(a, MeetingStateStatus::recording), false},
        {"new id", event(a, MeetingStateStatus::recording), event(b, MeetingStateStatus::recording), true},
        {"new status", event(a, MeetingStateStatus::recording), event(a, MeetingStateStatus::paused), true},
        {"id after none", event(std::nullopt, MeetingStateStatus::recording),
         event(a, MeetingStateStatus::recording), true},
        {"no id, same status", event(a, MeetingStateStatus::recording),
         event(std::nullopt, MeetingStateStatus::recording), false},
        {"no id, new status", event(a, MeetingStateStatus::recording),
         event(std::nullopt, MeetingStateStatus::ended), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meetingStateChanged(c.previous, c.next), c.changed);
    }

    // After an error item the next event is compared with none.
    auto& states = fake->on(&ApiPort::meetingStateStream);
    (void)list();
    states.add(event(a, MeetingStateStatus::recording));
    test::drainEvents();
    const std::size_t before = listCalls();
    states.error(QStringLiteral("recogniser lost"));
    // Straight after the recording event of m-a this one would change nothing, as "no id, same
    // status" in the table shows. The one extra call therefore proves that the error made the
    // notifier forget the previous event.
    states.add(event(std::nullopt, MeetingStateStatus::recording));
    test::drainEvents();
    EXPECT_EQ(listCalls(), before + 1);
}

// The listener hears a single value over three loads and a pause. Going from none to none is not
// told, and neither is a new list in which the live meeting has the same start time.
TEST_F(MeetingsListTest, TheStartTimeIsNoneWhileUnlistedAndToldOnlyWhenItChanges)
{
    std::vector<std::optional<qint64>> heard;
    const platform::Subscription watching =
        providers->watch(liveMeetingStartedAtProvider,
                         [&](const std::optional<qint64>& startedAt) { heard.push_back(startedAt); });
    auto& listing = fake->on(&ApiPort::listMeetings);
    listing.reply({meeting(QStringLiteral("m-0"), 50)});
    live().markStarted(QStringLiteral("m-1"));
    test::awaitTask(list().load());
    EXPECT_EQ(providers->read(liveMeetingStartedAtProvider), std::nullopt) << "live, not yet listed";
    EXPECT_TRUE(heard.empty());

    listing.reply({meeting(QStringLiteral("m-0"), 50), meeting(QStringLiteral("m-1"), 100)});
    EXPECT_TRUE(test::awaitTask(list().loadSilent()));
    // Everything around m-1 changes here: m-0 goes and m-2 comes. Its own start stays at 100, so
    // the value is recomputed but not announced again.
    listing.reply({meeting(QStringLiteral("m-1"), 100), meeting(QStringLiteral("m-2"), 300)});
    EXPECT_TRUE(test::awaitTask(list().loadSilent()));
    live().markPaused(QStringLiteral("m-1"));
    EXPECT_EQ(heard, (std::vector<std::optional<qint64>>{100})) << "other meetings and fields: nobody told";
}

// Two requests belong to the old list when it is thrown away: the silent reload has its read held,
// and the load waits behind it. Neither may write into the list that replaces it, and both tasks
// must still come to an end.
TEST_F(MeetingsListTest, ARequestPendingWhenTheListIsDiscardedChangesNothing)
{
    auto& listing = fake->on(&ApiPort::listMeetings);
    listing.reply({meeting(QStringLiteral("old-user"), 1)});
    test::awaitTask(list().load());
    listing.hold();
    auto silent = test::watch(list().loadSilent());
    auto loading = test::watch(list().load());

    providers->invalidateUserScope(); // sign-out
    // This read builds the new list, which has made no request of its own yet.
    EXPECT_TRUE(state().isLoading()) << "the next user starts from loading";
    listing.release(0, {meeting(QStringLiteral("old-user"), 3)});
    // One release is enough for both. The fake goes on holding calls, so if the waiting load had
    // insisted on its follow-up read it would never finish here.
    ASSERT_TRUE(test::runUntil([&] { return silent->done && loading->done; }));
    test::drainEvents();
    EXPECT_TRUE(state().isLoading()) << "a reply for the previous user is never shown";
    // The flag is that of the new list. The end of the old requests must not mark it as failed.
    EXPECT_FALSE(list().lastLoadFailed());
}

TEST(MeetingDayGroups, LabelsAndGroupsKeepTheListsOrder)
{
    // A fixed local time, so the labels do not depend on the day the test is run.
    const QDateTime now(QDate(2025, 3, 7), QTime(15, 30));
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute)).toMSecsSinceEpoch();
    };
    // Labels go by calendar day and not by 24-hour spans. Midnight on the 6th is 39 hours 30
    // minutes before now and still reads yesterday, while one minute earlier falls on the 5th and
    // reads earlier.
    EXPECT_EQ(dayLabel(at(7, 0, 0), now), QStringLiteral("今天"));
    EXPECT_EQ(dayLabel(at(6, 23, 59), now), QStringLiteral("昨天"));
    EXPECT_EQ(dayLabel(at(6, 0, 0), now), QStringLiteral("昨天"));
    EXPECT_EQ(dayLabel(at(5, 23, 59), now), QStringLiteral("更早"));
    EXPECT_EQ(dayLabel(at(8, 0, 0), now), QStringLiteral("更早")) << "a day after today";

    EXPECT_TRUE(groupMeetingsByDay({}, now).isEmpty());
    const core::MeetingSummary a = meeting(QStringLiteral("a"), at(7, 9, 0));
    const core::MeetingSummary b = meeting(QStringLiteral("b"), at(7, 8, 0));
    const core::MeetingSummary c = meeting(QStringLiteral("c"), at(1, 8, 0));
    // Placed after the meeting of the 1st although it belongs to the 7th, so the input is
    // deliberately out of date order.
    const core::MeetingSummary d = meeting(QStringLiteral("d"), at(7, 7, 0));
    // A header is put in wherever the label differs from that of the row before. The labels of the
    // four meetings run today, today, earlier, today, which gives three headers and seven items.
    const QList<MeetingListItem> items = groupMeetingsByDay({a, b, c, d}, now);
    const QList<MeetingListItem> expected{MeetingListDayHeader{QStringLiteral("今天")},
                                          MeetingListMeeting{a},
                                          MeetingListMeeting{b},
                                          MeetingListDayHeader{QStringLiteral("更早")},
                                          MeetingListMeeting{c},
                                          MeetingListDayHeader{QStringLiteral("今天")},
                                          MeetingListMeeting{d}};
    EXPECT_EQ(items, expected) << "never sorted: a label may come twice";
}

// A delete or a rename made while a list read is held in the stand-in core, followed by the
// caller's reload that finds that read under way: the held answer (taken before the change) never
// shows, and the list ends with the change.
TEST(MeetingsListStandIn, AChangeMadeWhileAReadRunsIsNeverUndoneByThatReadsAnswer)
{
    for (const bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "a delete, then load" : "a rename, then loadSilent");
        // Declared before the providers, so it is destroyed after them and the port they hold does
        // not outlive its core.
        test::StandInCore standIn;
        platform::ScopedProviders providers;
        providers->notifier(core::apiHolderProvider).set(standIn.open());
        const std::shared_ptr<core::ApiPort> port = providers->read(core::apiPortProvider);
        test::standInCommand("seed count=2");
        MeetingsListNotifier& list = providers->notifier(meetingsListProvider);
        test::awaitTask(list.load());
        ASSERT_EQ(providers->read(meetingsListProvider).meetings.size(), 2);
        // A copy, since the reloads below replace the list it comes from.
        const core::MeetingSummary target = providers->read(meetingsListProvider).meetings.front();
        const QString renamed = QStringLiteral("改过的标题");

        test::standInCommand("hold id=53");               // listMeetings
        // Has to be under way before the change is made. A read begun afterwards would already
        // contain the change and prove nothing.
        auto background = test::watch(list.loadSilent()); // as a meeting-state event asks
        test::standInCommand("sync");
        if (deleting) {
            test::awaitTask(port->deleteMeeting(target.id));
        } else {
            test::awaitTask(port->renameMeeting(target.id, renamed));
        }
        std::vector<MeetingsListState> seen;
        // Subscribed after the delete or rename is done, so any state seen from here on that still
        // has the old row or title is an outdated one.
        const platform::Subscription watching = providers->watch(
            meetingsListProvider, [&](const MeetingsListState& state) { seen.push_back(state); });
        // Only one of these two is set in a pass, because load() gives no result and loadSilent()
        // gives a bool. The null one tells the checks below which pass this is.
        std::shared_ptr<test::TaskOutcome<void>> reload;
        std::shared_ptr<test::TaskOutcome<bool>> silent;
        if (deleting) {
            reload = test::watch(list.load());
        } else {
            silent = test::watch(list.loadSilent());
        }
        // The held answer is let go only after the second request has been made, so that request
        // finds the read running and has to ask for another one after it.
        EXPECT_EQ(test::standInCommand("release id=53"), "ok 1");
        ASSERT_TRUE(
            test::runUntil([&] { return background->done && (reload ? reload->done : silent->done); }));

        // For a delete any row with the target's id is outdated. For a rename the row must be
        // there under the new title. A loading state has no rows and so passes.
        const auto stale = [&](const MeetingsListState& state) {
            for (const core::MeetingSummary& meeting : state.meetings) {
                if (meeting.id == target.id && (deleting || meeting.title != renamed)) {
                    return true;
                }
            }
            return false;
        };
        for (const MeetingsListState& state : seen) {
            EXPECT_FALSE(stale(state)) << "the answer of the read that began before the change showed";
        }
        const MeetingsListState now = providers->read(meetingsListProvider);
        ASSERT_TRUE(now.hasValue());
        EXPECT_EQ(now.meetings.size(), deleting ? 1 : 2);
        EXPECT_FALSE(stale(now));
        if (silent) {
            EXPECT_EQ(silent->value, std::optional<bool>(true)) << "the rename may say \"已重命名\"";
        }
    }
}
