/*
 * Drives future providers through a container with replies that the test settles by hand, then
 * compares the states a watcher saw with what awaiting callers received. The scripted provider
 * stores one completer per run, so a reply's index is its run number and an outdated run can be
 * settled before its successor. The invalidation tests show that a superseded run publishes
 * nothing and that awaiters move on to the next run. In each test the script is declared before
 * the container, so the container goes first and the script's leftover replies are completed after
 * it.
 */
#include "platform/state/provider_container.h"
#include "provider_test_types.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace norvale::platform;
using norvale::test::awaitReply;
using norvale::test::capture;

namespace {

// A future provider whose every run waits for its own reply, so a test decides when and how each
// run ends, in any order.
struct ScriptedFuture {
    // The create function captures this, so the object must stay at its address for as long as the
    // provider can start a run.
    explicit ScriptedFuture(QString name, ProviderScope scope = ProviderScope::app)
        : provider(
              std::move(name),
              [this](Ref) {
                  // Run k, counted from zero, waits on replies[k]. The coroutine gets a copy of
                  // the completer, so the copy and the stored one have to share their state.
                  replies.emplace_back();
                  return awaitReply(replies.back());
              },
              scope)
    {
    }
    // Every run ends, so no coroutine is left waiting when the test is over.
    ~ScriptedFuture()
    {
        // This also reaches replies that a test has already settled, so a second completion has to
        // be harmless.
        for (auto& reply : replies) {
            reply.complete(-1);
        }
    }
    int runs() const { return static_cast<int>(replies.size()); }

    // A deque keeps references to its elements valid when a further run appends one; a vector
    // could move them.
    std::deque<Completer<int>> replies;
    FutureProvider<int> provider;
};

struct Seen {
    std::vector<QString> states;
    void operator()(const AsyncValue<int>& v)
    {
        // The three checks are independent because a reload can be loading and still carry its
        // last outcome: one holding 7 reads "loadingdata 7".
        QString text = v.isLoading() ? QStringLiteral("loading") : QString();
        if (v.hasValue()) {
            text += QStringLiteral("data %1").arg(v.value());
        }
        if (v.hasError()) {
            text += QStringLiteral("error %1").arg(v.errorText());
        }
        states.push_back(text);
    }
};

// The first counter rises when a run starts and the second when it is resumed, so their difference
// is the number of runs that stopped at the await. The pointers must outlive the coroutine.
QCoro::Task<QString> awaitBootThenLoad(Ref ref, const FutureProvider<int>* boot, int* runs, int* pastAwait)
{
    ++*runs;
    const int handle = co_await ref.future(*boot);
    ++*pastAwait;
    co_return QStringLiteral("session on %1").arg(handle);
}

} // namespace

TEST(FutureProvider, GoesFromLoadingToDataOrErrorAndAwaitersGetTheSameOutcome)
{
    struct Case {
        const char* name;
        std::function<void(Completer<int>&)> settle;
        QString state;
        // A case fills either this or awaitError; the other must equal the untouched default in
        // the outcome.
        std::optional<int> awaited;
        QString awaitError;
    };
    const Case cases[] = {
        {"data", [](Completer<int>& r) { r.complete(5); }, QStringLiteral("data 5"), 5, QString()},
        {"error",
         [](Completer<int>& r) { r.fail(std::make_exception_ptr(std::runtime_error("no network"))); },
         QStringLiteral("error no network"), std::nullopt, QStringLiteral("no network")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFuture script(QStringLiteral("profile"));
        ProviderContainer container;
        Seen seen;
        // std::ref keeps the recording in the local object that is read below, even if the
        // callback is stored by value.
        auto sub = container.watch(script.provider, std::ref(seen));
        EXPECT_TRUE(container.read(script.provider).isLoading());
        auto first = capture(container.future(script.provider));
        auto second = capture(container.future(script.provider));

        c.settle(script.replies.front());

        // The watcher is not told about the loading state it started with, so the settled state is
        // the single entry.
        EXPECT_EQ(seen.states, std::vector<QString>{c.state});
        for (const auto& awaited : {first, second}) {
            EXPECT_TRUE(awaited->done);
            EXPECT_EQ(awaited->value, c.awaited);
            EXPECT_EQ(awaited->error, c.awaitError);
        }
        EXPECT_EQ(script.runs(), 1);
    }
}

TEST(FutureProvider, ResultOfAnInvalidatedRunIsDroppedAndAwaitersGetTheNewRun)
{
    ScriptedFuture script(QStringLiteral("minutes"));
    ProviderContainer container;
    Seen seen;
    auto sub = container.watch(script.provider, std::ref(seen));
    auto awaited = capture(container.future(script.provider));

    container.invalidate(script.provider); // watched: the second run starts at once
    ASSERT_EQ(script.runs(), 2);
    script.replies[0].complete(1); // late
    // The awaiter began on the first run, yet the late 1 neither resumes it nor shows up as a
    // value.
    EXPECT_TRUE(container.read(script.provider).isLoading());
    EXPECT_FALSE(container.read(script.provider).hasValue());
    EXPECT_FALSE(awaited->done);

    script.replies[1].complete(2);
    EXPECT_EQ(seen.states, (std::vector<QString>{QStringLiteral("loading"), QStringLiteral("data 2")}));
    EXPECT_EQ(awaited->value, 2);
}

TEST(FutureProvider, AwaitingAnUnwatchedInvalidatedProviderStartsItsNextRun)
{
    ScriptedFuture script(QStringLiteral("bootstrap"));
    ProviderContainer container;
    auto awaited = capture(container.future(script.provider));
    container.invalidate(script.provider); // nobody watches it, but the waiting await reads it again
    ASSERT_EQ(script.runs(), 2);
    script.replies[0].complete(1);
    EXPECT_FALSE(awaited->done);
    script.replies[1].complete(2);
    EXPECT_EQ(awaited->value, 2);
}

TEST(FutureProvider, RefreshKeepsThePreviousOutcomeWhileTheNewRunLoads)
{
    ScriptedFuture script(QStringLiteral("topics"));
    ProviderContainer container;
    Seen seen;
    auto sub = container.watch(script.provider, std::ref(seen));
    script.replies[0].fail(std::make_exception_ptr(std::runtime_error("offline")));
    container.invalidate(script.provider);
    script.replies[1].complete(7);
    // This third run is left pending, and the script's destructor ends it.
    container.invalidate(script.provider);

    EXPECT_EQ(seen.states, (std::vector<QString>{
                               QStringLiteral("error offline"),
                               QStringLiteral("loadingerror offline"),
                               QStringLiteral("data 7"),
                               QStringLiteral("loadingdata 7"),
                           }));
}

TEST(FutureProvider, AwaitingAnotherFutureRerunsOnlyWhenThatOneIsRebuilt)
{
    ScriptedFuture boot(QStringLiteral("bootstrap"));
    int runs = 0, pastAwait = 0;
    const FutureProvider<QString> authInit{
        QStringLiteral("authInit"),
        [&](Ref ref) { return awaitBootThenLoad(ref, &boot.provider, &runs, &pastAwait); }};
    ProviderContainer container;
    std::vector<QString> sessions;
    auto sub = container.watch(authInit, [&](const AsyncValue<QString>& v) {
        if (v.hasValue()) {
            sessions.push_back(v.value());
        }
    });

    boot.replies[0].complete(1);
    EXPECT_EQ(sessions, std::vector<QString>{QStringLiteral("session on 1")});
    EXPECT_EQ(runs, 1); // the bootstrap settling is not a rebuild

    container.invalidate(boot.provider); // a retry: the bootstrap runs again, and so does authInit
    EXPECT_EQ(runs, 2);
    container.invalidate(authInit); // while it waits for the bootstrap
    EXPECT_EQ(runs, 3);
    // Invalidating authInit did not rerun the bootstrap, so its second reply serves the third
    // authInit run.
    boot.replies[1].complete(2);
    EXPECT_EQ(sessions,
              (std::vector<QString>{QStringLiteral("session on 1"), QStringLiteral("session on 2")}));
    // Three runs started and two got past the await: the first with 1 and the third with 2.
    EXPECT_EQ(pastAwait, 2); // the disposed run stopped at its await
}

TEST(FutureProvider, AwaitFailsWhenTheContainerGoesAwayFirst)
{
    ScriptedFuture script(QStringLiteral("bootstrap"));
    // Declared outside the block so that the outcome can be read after the container is gone.
    std::shared_ptr<norvale::test::Outcome<int>> awaited;
    {
        ProviderContainer container;
        awaited = capture(container.future(script.provider));
    }
    EXPECT_TRUE(awaited->done);
    EXPECT_EQ(awaited->error, QStringLiteral("bootstrap was disposed"));
    script.replies[0].complete(3); // late, into nothing
}
